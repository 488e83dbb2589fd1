/*
 * Runs the native tiling service against a simulated desktop and checks when it presses an
 * application's own menu item, when it declines, and how many accessibility reads it spends. Tests
 * add applications whose menus count presses, then call `prepare`, which fills a per-process cache
 * of menu items, or `perform`, which presses a cached item and walks the menus when it has none to
 * use. The service and the simulated applications share one desktop with one call log and read
 * counter, so a test that measures a request clears the log or saves the count first. The policy
 * functions are checked apart, as tables that need no desktop.
 */
#include "Core/Windows/NativeWindowMenus.h"
#include "Core/Windows/NativeWindowTilingPolicy.h"
#include "Core/Windows/NativeWindowTilingService.h"
#include "Platform/Sim/SimDesktop.h"

#include <gtest/gtest.h>

using namespace Vorazar;
using Placement = NativeWindowTilingPlacement;
using Platform::AXError;
using Testing::NativeWindowMenus;
namespace AXName = Platform::AXName;

namespace {

// Holds one desktop and one service per test, so the cache starts empty each time and fills only
// through the calls the test makes.
class NativeWindowTilingServiceTest : public ::testing::Test {
protected:
    // Must stay declared before `service`, which is built from its accessibility and workspace
    // objects: members are constructed in declaration order and destroyed in reverse.
    SimDesktop desktop;
    NativeWindowTilingService service{desktop.accessibility(), desktop.workspace()};

    // The two raw pointers refer to objects handed out by `desktop` and own nothing; only the
    // menus belong to this struct, which makes it movable but not copyable.
    struct Editor {
        SimApplication *application;
        SimWindow *window;
        std::unique_ptr<NativeWindowMenus> menus;
    };
    // The counter gives each call its own identifier, "editor1" then "editor2", so one test can
    // hold many processes. The window is focused here because the service declines to arrange one
    // that is not. Passing false leaves the menus without native items, which a test may add
    // later.
    Editor addEditor(bool withTilingItems = true)
    {
        SimApplication &app = desktop.addApplication(QStringLiteral("com.example.editor%1").arg(++m_apps));
        SimWindow &window = app.addWindow({.title = "Doc"});
        app.setFocusedWindow(&window);
        return {&app, &window, std::make_unique<NativeWindowMenus>(app, withTilingItems)};
    }

    // Counts the batch reads logged since the last clear. A menu walk reads its elements this way,
    // so zero means the request was answered from the cache alone.
    qsizetype batchReads() const
    {
        return std::ranges::count_if(desktop.accessibilityLog(),
                                     [](const SimCallRecord &call) { return call.call == SimCall::batchRead; });
    }

private:
    int m_apps = 0;
};

TEST(NativeWindowTilingPolicies, Tables)
{
    // Just these two errors let the service ask the window for its own focused state. Success
    // already gave an answer, and the remaining errors say nothing about focus, so they must not
    // open the second route.
    for (AXError error : {AXError::attributeUnsupported, AXError::noValue})
        EXPECT_TRUE(NativeWindowTilingFocusPolicy::canUseWindowFocusedAttribute(error));
    for (AXError error : {AXError::success, AXError::cannotComplete, AXError::invalidUIElement, AXError::apiDisabled})
        EXPECT_FALSE(NativeWindowTilingFocusPolicy::canUseWindowFocusedAttribute(error));

    using NativeWindowTilingRecoveryPolicy::isEligible;
    // The eligible base row; the rows below differ from it by position, so keep the argument order
    // in mind when adding one.
    EXPECT_TRUE(isEligible(true, true, true, false, true, false, false));
    EXPECT_TRUE(isEligible(true, true, true, false, true, true, true)); // the interrupted run had handed over
    // The sixth flag alone blocks recovery; the row above shows that the seventh lifts that block.
    EXPECT_FALSE(isEligible(true, true, true, false, true, true, false));
    // From here each row flips one of the first five flags of the base row, in order, to show that
    // each can refuse on its own. The fourth is the one that must be false.
    EXPECT_FALSE(isEligible(false, true, true, false, true, false, false));
    EXPECT_FALSE(isEligible(true, false, true, false, true, false, false));
    EXPECT_FALSE(isEligible(true, true, false, false, true, false, false));
    EXPECT_FALSE(isEligible(true, true, true, true, true, false, false));
    EXPECT_FALSE(isEligible(true, true, true, false, false, false, false));

    EXPECT_TRUE(WindowActivationPreparationPolicy::shouldPrepareNativeTiling(true, true, true));
    EXPECT_FALSE(WindowActivationPreparationPolicy::shouldPrepareNativeTiling(true, true, false));
    EXPECT_FALSE(WindowActivationPreparationPolicy::shouldPrepareNativeTiling(false, true, true));
    EXPECT_TRUE(WindowActivationPreparationPolicy::shouldPrewarmCapture(true, true));
    EXPECT_FALSE(WindowActivationPreparationPolicy::shouldPrewarmCapture(true, false));

    EXPECT_EQ(nativeWindowTilingPressOutcome(AXError::success), NativeWindowTilingPressOutcome::pressed);
    // Kept apart from `failed` because the application may still have acted on the press; the
    // service turns it into an indeterminate placement.
    EXPECT_EQ(nativeWindowTilingPressOutcome(AXError::cannotComplete), NativeWindowTilingPressOutcome::cannotComplete);
    EXPECT_EQ(nativeWindowTilingPressOutcome(AXError::invalidUIElement),
              NativeWindowTilingPressOutcome::invalidElement);
    // An error without an outcome of its own falls into `failed`.
    EXPECT_EQ(nativeWindowTilingPressOutcome(AXError::actionUnsupported), NativeWindowTilingPressOutcome::failed);
}

TEST_F(NativeWindowTilingServiceTest, AnActionWithoutANativeItemMakesNoAccessibilityCall)
{
    Editor editor = addEditor();
    for (WindowAction action : {WindowAction::leftThird, WindowAction::centerLeftQuarter, WindowAction::tileGrid,
                                WindowAction::cycleLeftSplit}) {
        EXPECT_EQ(service.perform(action, editor.window->handle()), Placement::declined);
    }
    // The log was not cleared after the editor was built, so it also covers the setup. Its being
    // empty shows that the action is refused before the focus check and before any menu is read.
    EXPECT_TRUE(desktop.accessibilityLog().isEmpty());
}

// The first request walks and presses; the next ones press the cached item without reading menus.
TEST_F(NativeWindowTilingServiceTest, TheFirstRequestWalksLaterOnesPressTheCachedItem)
{
    Editor editor = addEditor();
    EXPECT_EQ(service.perform(WindowAction::leftHalf, editor.window->handle()), Placement::performed);
    EXPECT_EQ(editor.menus->presses.value(WindowAction::leftHalf), 1);
    // One walk stores the items of all ten native actions, not just the one requested, which is
    // why the two different actions below need no walk.
    EXPECT_EQ(service.cachedItems().value(editor.application->processIdentifier()).size(), 10);

    // Drops the records of the first walk, so the count at the end covers only the two cached
    // requests.
    desktop.clearAccessibilityLog();
    EXPECT_EQ(service.perform(WindowAction::maximize, editor.window->handle()), Placement::performed);
    EXPECT_EQ(service.perform(WindowAction::bottomRight, editor.window->handle()), Placement::performed);
    EXPECT_EQ(editor.menus->presses.value(WindowAction::maximize), 1);
    EXPECT_EQ(editor.menus->presses.value(WindowAction::bottomRight), 1);
    EXPECT_EQ(batchReads(), 0);
}

TEST_F(NativeWindowTilingServiceTest, OnlyTheFocusedWindowIsArranged)
{
    struct Case {
        const char *name;
        // Empty leaves the attribute readable, so the application itself names its focused window.
        std::optional<AXError> focusedWindowError; // on the application's "AXFocusedWindow"
        bool windowFocused;
        Placement expected;
    };
    const QList<Case> cases = {
        {"focused", std::nullopt, true, Placement::performed},
        {"another window is focused", std::nullopt, false, Placement::declined},
        {"unsupported: the window's own AXFocused", AXError::attributeUnsupported, true, Placement::performed},
        {"no value: the window's own AXFocused", AXError::noValue, true, Placement::performed},
        {"no value, the window not focused", AXError::noValue, false, Placement::declined},
        {"any other error", AXError::cannotComplete, true, Placement::declined},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new application for each row keeps an injected error and the press counts from
        // reaching the next row.
        Editor editor = addEditor();
        SimWindow &other = editor.application->addWindow({.title = "Other"});
        // Moving the focus also changes what the window's own attribute reports, which the "no
        // value, the window not focused" row depends on.
        editor.application->setFocusedWindow(c.windowFocused ? editor.window : &other);
        if (c.focusedWindowError)
            editor.application->failAttribute(AXName::focusedWindow, *c.focusedWindowError);
        EXPECT_EQ(service.perform(WindowAction::rightHalf, editor.window->handle()), c.expected);
        // Checks the effect as well as the answer: a declined request must not have pressed the
        // item.
        EXPECT_EQ(editor.menus->presses.value(WindowAction::rightHalf), c.expected == Placement::performed ? 1 : 0);
    }
}

TEST_F(NativeWindowTilingServiceTest, WhatACachedItemAnswers)
{
    Editor editor = addEditor();
    const std::int32_t pid = editor.application->processIdentifier();
    // Fills the cache up front, so the requests below go straight to the cached item and any batch
    // read would come from an unwanted walk.
    service.prepare(pid);
    SimElement &left = *editor.menus->items.value(WindowAction::leftHalf);

    // Disabled: declined, kept, and no walk.
    left.setAttribute(AXName::enabled, false);
    // Cleared once for the whole test: the later zero counts add up over all three refusals.
    desktop.clearAccessibilityLog();
    EXPECT_EQ(service.perform(WindowAction::leftHalf, editor.window->handle()), Placement::declined);
    EXPECT_TRUE(service.cachedItems().value(pid).contains(WindowAction::leftHalf));
    EXPECT_EQ(batchReads(), 0);
    // Enabled again so that the next requests get as far as the press, where the injected errors
    // act.
    left.setAttribute(AXName::enabled, true);

    // A press the application did not confirm in time: sent, not pressed again.
    left.addFault({.call = SimCall::action, .attribute = AXName::pressAction, .error = AXError::cannotComplete});
    // Neither performed nor declined: a caller that took this for a refusal could place the window
    // a second time.
    EXPECT_EQ(service.perform(WindowAction::leftHalf, editor.window->handle()), Placement::indeterminate);
    EXPECT_EQ(batchReads(), 0);

    // Any other refusal declines without a walk.
    left.addFault({.call = SimCall::action, .attribute = AXName::pressAction, .error = AXError::actionUnsupported});
    EXPECT_EQ(service.perform(WindowAction::leftHalf, editor.window->handle()), Placement::declined);
    EXPECT_EQ(batchReads(), 0);
}

// The application rebuilt its menu: the stale item goes, the menu is walked again in the same
// call and the fresh item is pressed.
TEST_F(NativeWindowTilingServiceTest, AStaleCachedItemIsWalkedAgain)
{
    Editor editor = addEditor();
    const std::int32_t pid = editor.application->processIdentifier();
    service.prepare(pid);
    // Kept as a pointer to the old element, because adding the fresh item below changes what the
    // menus offer for the same action.
    SimElement *stale = editor.menus->items.value(WindowAction::leftHalf);
    stale->setStale(true);
    SimElement &fresh =
        editor.menus->item(*editor.menus->tiling, WindowAction::leftHalf,
                           {.title = "Left", .virtualKey = 123, .modifiers = NativeWindowMenus::control});

    EXPECT_EQ(service.perform(WindowAction::leftHalf, editor.window->handle()), Placement::performed);
    // One press in total: the attempt on the stale item does not count, and the fresh one is
    // pressed once.
    EXPECT_EQ(editor.menus->presses.value(WindowAction::leftHalf), 1);
    // The new handle has replaced the stale one in the cache, so the next request would not need a
    // walk.
    EXPECT_EQ(service.cachedItems().value(pid).value(WindowAction::leftHalf), fresh.handle());

    // Stale again right after a fresh walk: declined.
    fresh.setStale(true);
    EXPECT_EQ(service.perform(WindowAction::leftHalf, editor.window->handle()), Placement::declined);
    // Although the request failed, the dead handle is not left behind for the next one to try.
    EXPECT_FALSE(service.cachedItems().value(pid).contains(WindowAction::leftHalf));
}

TEST_F(NativeWindowTilingServiceTest, TheCacheKeepsTwentyFourProcessesAndDropsQuitOnes)
{
    std::vector<Editor> editors;
    // One process more than the cache holds, so the last one prepared forces an eviction.
    for (int i = 0; i < 25; ++i)
        editors.push_back(addEditor());
    const auto pid = [&](int i) { return editors[i].application->processIdentifier(); };
    for (int i = 0; i < 24; ++i)
        service.prepare(pid(i));
    ASSERT_EQ(service.cachedItems().size(), 24);

    // Using the oldest makes the second the least recently used.
    EXPECT_EQ(service.perform(WindowAction::center, editors[0].window->handle()), Placement::performed);
    // After the 24 preparations and the use of 0, the order runs 1, 2, ... 23, 0. Adding 24 evicts
    // 1, at the front, and leaves 2 to 23, 0 and 24: again 24 entries.
    service.prepare(pid(24));
    EXPECT_EQ(service.cachedItems().size(), 24);
    EXPECT_FALSE(service.cachedItems().contains(pid(1)));
    EXPECT_TRUE(service.cachedItems().contains(pid(0)));
    EXPECT_TRUE(service.cachedItems().contains(pid(24)));
    EXPECT_EQ(service.cachedProcessAccessOrder().last(), pid(24));

    // A quit process leaves at the next prune.
    editors[2].application->terminate();
    // This request for another process triggers the prune: 24 entries less the quit one makes 23.
    EXPECT_EQ(service.perform(WindowAction::center, editors[0].window->handle()), Placement::performed);
    EXPECT_FALSE(service.cachedItems().contains(pid(2)));
    EXPECT_EQ(service.cachedItems().size(), 23);
    // The access order has to shrink together with the cache, or a later eviction could choose a
    // process that is no longer cached.
    EXPECT_EQ(service.cachedProcessAccessOrder().size(), 23);
}

TEST_F(NativeWindowTilingServiceTest, PreparingAnApplicationWithoutItemsWalksOnce)
{
    Editor editor = addEditor(false);
    const std::int32_t pid = editor.application->processIdentifier();
    service.prepare(pid);
    const qsizetype reads = desktop.readCount();
    EXPECT_GT(reads, 0);
    // An entry with no items in it records that the menus were walked and held nothing native; a
    // missing entry would mean not walked yet.
    ASSERT_TRUE(service.cachedItems().contains(pid));
    EXPECT_TRUE(service.cachedItems().value(pid).isEmpty());

    service.prepare(pid);
    EXPECT_EQ(desktop.readCount(), reads);

    // A request still walks: the empty marker only stops preparation.
    EXPECT_EQ(service.perform(WindowAction::leftHalf, editor.window->handle()), Placement::declined);
    // The margin of two leaves room for reads outside the walk, such as the focus check.
    EXPECT_GT(desktop.readCount(), reads + 2);
}

// The walk starts at the end of the bar and stops at the first menu with native items.
TEST_F(NativeWindowTilingServiceTest, TheWalkStopsAtTheWindowMenu)
{
    Editor editor = addEditor();
    service.prepare(editor.application->processIdentifier());
    // Help stands after Window in the bar, so the walk passes through it first and finds nothing
    // native there.
    EXPECT_GT(desktop.readCount(SimMenus::menuBarItem(*editor.menus->help).handle()), 0);
    EXPECT_GT(desktop.readCount(SimMenus::menuBarItem(*editor.menus->window).handle()), 0);
    EXPECT_EQ(desktop.readCount(SimMenus::menuBarItem(*editor.menus->file).handle()), 0);
    // The bar item and the menu below it are separate elements; a read of either would mean the
    // walk went on past the Window menu.
    EXPECT_EQ(desktop.readCount(editor.menus->file->handle()), 0);
}

// 300 element reads per top-level menu: items beyond them are never found.
TEST_F(NativeWindowTilingServiceTest, ItemsBeyondTheBudgetAreNotFound)
{
    // With 200 fillers the ten native items still fit into the budget of 300; with 300 fillers it
    // is spent before the walk reaches them.
    for (const int fillers : {200, 300}) {
        SCOPED_TRACE(fillers);
        // Built without native items so that they can be appended after the fillers and come last
        // in the menu.
        Editor editor = addEditor(false);
        for (int i = 0; i < fillers; ++i)
            SimMenus::addItem(*editor.menus->window, {.title = QStringLiteral("Document %1").arg(i)});
        editor.menus->addTilingItems();
        desktop.clearAccessibilityLog();
        const Placement expected = fillers == 200 ? Placement::performed : Placement::declined;
        EXPECT_EQ(service.perform(WindowAction::leftHalf, editor.window->handle()), expected);
        // Bounds the cost of the whole request, found or not: 2 * (300 + 10) = 620 reads.
        EXPECT_LE(desktop.readCount(), 2 * (NativeWindowTilingService::menuElementBudget + 10));
    }
}

TEST_F(NativeWindowTilingServiceTest, ABatchReadFailurePrunesOnlyThatSubtree)
{
    Editor editor = addEditor();
    // The Help menu's element fails; the walk goes on to the Window menu.
    editor.menus->help->failNext(SimCall::batchRead, AXError::cannotComplete);
    EXPECT_EQ(service.perform(WindowAction::topHalf, editor.window->handle()), Placement::performed);

    // The menu bar's own read failing leaves the cache as it was.
    Editor other = addEditor();
    other.menus->bar->failNext(SimCall::batchRead, AXError::cannotComplete);
    service.prepare(other.application->processIdentifier());
    // Unlike an application without native items, which gets an empty entry, a failed bar read
    // stores none, so a later preparation can try again.
    EXPECT_FALSE(service.cachedItems().contains(other.application->processIdentifier()));
}

} // namespace
