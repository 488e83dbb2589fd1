#include "Core/Windows/WindowTransitionFixture.h"

#include "Core/Windows/WindowManagerServiceProbe.h"
#include "Features/Animations/WindowProxyPreparationTarget.h"
#include "Features/Layouts/WindowLayoutDestination.h"
#include "Platform/AXNames.h"
#include "Shared/Logging.h"
#include "support/CapturedLogMessages.h"

using namespace Vorazar;
using Outcome = WindowPlacementOutcome;
using Animation = WindowTransitionAnimationOutcome;
using Reason = WindowAnimationFailureReason;
using DragRestore = WindowManagerService::DragRestoreInFlight;

namespace {

class WindowPlacementTest : public Testing::WindowTransitionFixture {
protected:
    const Rect start{100, 100, 800, 600};
    static constexpr double intoThePause = 0.01;

    QStringList raisedWindows(const SimWindow &window) const
    {
        QStringList raised;
        for (const SimCallRecord &call : desktop.accessibilityLog())
            if (call.call == SimCall::action && call.element == window.handle())
                raised << call.attributes;
        return raised;
    }

    // A layout that cannot be resolved: its transition is reported failed, nothing is written and
    // the command completes with false.
    void expectLayoutUnresolved(const SimWindow &window)
    {
        CompletionLog done;
        EXPECT_FALSE(
            service().perform(WindowAction::leftHalf, WindowTransitionFallbackMode::sampledAX, completion(done)));
        scheduler.runUntilIdle();
        ASSERT_EQ(reports.size(), 1);
        EXPECT_EQ(reports[0].placement, Outcome::failed);
        EXPECT_EQ(reports[0].animation, Animation::immediate(Reason::layoutUnresolved));
        EXPECT_TRUE(eventNames().contains("layout_requested"));
        EXPECT_FALSE(eventNames().contains("layout_finished"));
        EXPECT_TRUE(frameWriteNames(window).isEmpty());
        EXPECT_EQ(done.calls, 1);
        EXPECT_EQ(done.value, false);
    }

    Testing::WindowManagerServiceProbe probe() { return Testing::WindowManagerServiceProbe(service()); }
};

TEST_F(WindowPlacementTest, AnUnreadableFrameLeavesTheLayoutUnresolved)
{
    SimWindow &window = addApplication("editor").addWindow({.title = "Doc", .frame = start});
    window.addFault({.call = SimCall::any,
                     .attribute = Platform::AXName::position,
                     .error = Platform::AXError::cannotComplete,
                     .times = SimFault::always});
    expectLayoutUnresolved(window);
}

TEST_F(WindowPlacementTest, AWindowOnNoScreenLeavesTheLayoutUnresolved)
{
    SimWindow &window = addApplication("editor").addWindow({.title = "Doc", .frame = start});
    // Without displays no window is focused; the command still gets this one.
    WindowManagerService::Collaborators collaborators;
    collaborators.interactionBackend = WindowInteractionBackend::live(
        desktop.accessibility(), [] { return false; }, [] { return false; });
    collaborators.interactionBackend->focusedWindow = [handle = window.handle()] { return handle; };
    service(std::move(collaborators));
    desktop.removeAllDisplays();
    expectLayoutUnresolved(window);
}

TEST_F(WindowPlacementTest, AGapThatLeavesNoFrameLeavesTheLayoutUnresolved)
{
    SimWindow &window = addApplication("editor").addWindow({.title = "Doc", .frame = start});
    preferences.snapGap = visibleFrame().height();
    expectLayoutUnresolved(window);
}

// A gap that no layout fits: one warning naming it, however often layouts are refused for it,
// and one more once the gap changes.
TEST_F(WindowPlacementTest, AGapThatRefusesLayoutsIsLoggedOncePerValue)
{
    addApplication("editor").addWindow({.title = "Doc", .frame = start});
    Testing::CapturedLogMessages log(lcWindowing());
    preferences.snapGap = 500;
    for (const WindowAction action : {WindowAction::leftHalf, WindowAction::rightHalf, WindowAction::leftHalf})
        EXPECT_FALSE(service().perform(action, WindowTransitionFallbackMode::sampledAX));
    scheduler.runUntilIdle();
    ASSERT_EQ(log.warnings.size(), 1) << log.warnings.join(u'\n').toStdString();
    EXPECT_TRUE(log.warnings[0].contains(QStringLiteral("gap of 500 points (\"snapGap\")")))
        << log.warnings[0].toStdString();

    preferences.snapGap = 600;
    EXPECT_FALSE(service().perform(WindowAction::leftHalf, WindowTransitionFallbackMode::sampledAX));
    scheduler.runUntilIdle();
    ASSERT_EQ(log.warnings.size(), 2);
    EXPECT_TRUE(log.warnings[1].contains(QStringLiteral("gap of 600 points")));
}

// A second request for a window whose proxy is still preparing only redirects the preparation:
// no new animation, "preparation_retargeted" naming the running transition, true at once. With
// animations off, or a display given, it interrupts instead.
TEST_F(WindowPlacementTest, APreparingProxyTakesTheNewTarget)
{
    SimWindow &window = addApplication("editor").addWindow({.title = "Doc", .frame = start});
    WindowManagerService &s = service();
    const WindowTransitionIdentifier running = s.beginTransition(std::nullopt);
    const Rect firstTarget = layoutFrame(WindowAction::leftHalf, start);
    s.becomeCurrentFrameAnimation(running, window.handle(), window.windowNumber(), std::nullopt, firstTarget);
    auto preparation = std::make_shared<WindowProxyPreparationTarget>(start, firstTarget);
    probe().setPreparingProxyTarget(preparation);
    QList<WindowAction> applied;
    s.setOnLayoutApplied([&](WindowAction action) { applied << action; });
    CompletionLog done;

    EXPECT_TRUE(s.perform(WindowAction::rightHalf, WindowTransitionFallbackMode::sampledAX, completion(done)));

    const Rect secondTarget = layoutFrame(WindowAction::rightHalf, start);
    EXPECT_EQ(done.value, true);
    EXPECT_EQ(preparation->target(), secondTarget);
    EXPECT_TRUE(preparation->hasReplacement());
    EXPECT_TRUE(s.isCurrentAnimation(running.id));
    const auto retargeted = eventsNamed(QStringLiteral("preparation_retargeted"));
    ASSERT_EQ(retargeted.size(), 1);
    EXPECT_EQ(retargeted[0].details.value(QStringLiteral("joined_transition_id")), uuidText(running.id));
    EXPECT_EQ(retargeted[0].details.value(QStringLiteral("target_frame")), IssueDemoEvent::describe(secondTarget));
    EXPECT_FALSE(eventNames().contains("transition_selected"));
    EXPECT_EQ(applied, QList<WindowAction>{WindowAction::rightHalf});
    EXPECT_TRUE(frameWriteNames(window).isEmpty());

    // Animations off: the preparation cannot take it; the running transition is superseded.
    preferences.windowAnimationsEnabled = false;
    EXPECT_TRUE(s.perform(WindowAction::maximize, WindowTransitionFallbackMode::sampledAX));
    scheduler.runUntilIdle();
    EXPECT_EQ(eventsNamed(QStringLiteral("preparation_retargeted")).size(), 1);
    EXPECT_EQ(preparation->target(), secondTarget);
    EXPECT_EQ(window.frame(), layoutFrame(WindowAction::maximize, start));
}

// Restores in flight are taken by number, else by element; every match is released, and the
// entries stay for their restores to remove.
TEST_F(WindowPlacementTest, TakingADragRestore)
{
    SimApplication &application = addApplication("editor");
    SimWindow &one = application.addWindow({.title = "One", .frame = start});
    SimWindow &two = application.addWindow({.title = "Two", .frame = start});
    WindowManagerService &s = service();
    const QUuid a = QUuid::createUuid(), b = QUuid::createUuid(), c = QUuid::createUuid();
    const auto reset = [&] {
        probe().addDragRestore(a, {one.windowNumber(), one.handle(), {300, 200}, true});
        probe().addDragRestore(b, {two.windowNumber(), two.handle(), {300, 200}, true});
        // A stale number for the first window's element.
        probe().addDragRestore(c, {9999, one.handle(), {300, 200}, true});
    };
    const auto owned = [&] {
        QStringList keys;
        for (const auto &[key, name] : {std::pair{a, "a"}, std::pair{b, "b"}, std::pair{c, "c"}})
            if (s.dragRestoresInFlight().value(key).owned)
                keys << name;
        return keys;
    };

    struct Case {
        const char *name;
        std::optional<Platform::AXElement> element;
        std::optional<std::uint32_t> windowID;
        QStringList stillOwned;
    };
    const Case cases[] = {
        {"nothing given", std::nullopt, std::nullopt, {"a", "b", "c"}},
        {"the number", std::nullopt, two.windowNumber(), {"a", "c"}},
        {"the element, every entry", one.handle(), std::nullopt, {"b"}},
        {"a number that matches nothing, with the element", one.handle(), 4242, {"b"}},
        {"the number of one, the element of another", two.handle(), one.windowNumber(), {"c"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        s.takeDragRestore(c.element, c.windowID);
        EXPECT_EQ(owned(), c.stillOwned);
        EXPECT_EQ(s.dragRestoresInFlight().size(), 3);
    }

    reset();
    s.cancelAnimations();
    EXPECT_EQ(owned(), QStringList{});
    EXPECT_EQ(s.dragRestoresInFlight().size(), 3);
}

// A placement takes its window from a restore still running and remembers the size that restore
// gives back, not the window's size halfway through it.
TEST_F(WindowPlacementTest, APlacementTakesTheWindowFromItsDragRestore)
{
    SimWindow &window = addApplication("editor").addWindow({.title = "Doc", .frame = start});
    WindowManagerService &s = service();
    const QUuid key = QUuid::createUuid();
    probe().addDragRestore(key, {window.windowNumber(), window.handle(), {500, 400}, true});

    s.perform(WindowAction::leftHalf, WindowTransitionFallbackMode::sampledAX);
    EXPECT_FALSE(s.dragRestoresInFlight().value(key).owned);
    scheduler.runUntilIdle();
    ASSERT_TRUE(s.restoreSizes().entry(window.windowNumber()));
    EXPECT_EQ(s.restoreSizes().entry(window.windowNumber())->originalSize, (Size{500, 400}));
}

TEST_F(WindowPlacementTest, LeftHalfWritesTheGappedHalfRaisesAndReports)
{
    SimWindow &window = addApplication("editor").addWindow({.title = "Doc", .frame = start});
    WindowManagerService &s = service();
    QList<WindowAction> applied;
    s.setOnLayoutApplied([&](WindowAction action) { applied << action; });
    ASSERT_EQ(preferences.snapGap.value(), 8);

    ASSERT_TRUE(s.perform(WindowAction::leftHalf, WindowTransitionFallbackMode::sampledAX));
    scheduler.runUntilIdle();

    const Rect visible = visibleFrame();
    EXPECT_EQ(window.frame(), layoutFrame(WindowAction::leftHalf, start));
    EXPECT_EQ(window.frame().minX(), visible.minX() + 8);
    EXPECT_EQ(window.frame().minY(), visible.minY() + 8);
    EXPECT_EQ(window.frame().height(), visible.height() - 16);
    EXPECT_FALSE(raisedWindows(window).isEmpty());
    EXPECT_EQ(s.lastActionDescription().value(), QStringLiteral("Left Half"));
    EXPECT_EQ(applied, QList<WindowAction>{WindowAction::leftHalf});
    const QStringList names = eventNames();
    ASSERT_TRUE(names.contains("layout_requested") && names.contains("layout_finished"));
    EXPECT_LT(names.indexOf("layout_requested"), names.indexOf("layout_finished"));
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0].placement, Outcome::placed);
}

// Each press reaches its frame before the next: the widths go round from the half.
TEST_F(WindowPlacementTest, SplitCyclesStepThroughTheWidths)
{
    SimWindow &window = addApplication("editor").addWindow({.title = "Doc", .frame = start});
    WindowManagerService &s = service();
    const QList<WindowAction> expected{WindowAction::leftHalf,          WindowAction::leftTwoThirds,
                                       WindowAction::leftThreeQuarters, WindowAction::leftQuarter,
                                       WindowAction::leftThird,         WindowAction::leftHalf};
    for (WindowAction step : expected) {
        ASSERT_TRUE(s.perform(WindowAction::cycleLeftSplit, WindowTransitionFallbackMode::sampledAX));
        scheduler.runUntilIdle();
        EXPECT_EQ(window.frame(), layoutFrame(step, start)) << rawValue(step).toStdString();
        EXPECT_EQ(s.lastActionDescription().value(),
                  QStringLiteral("%1 · %2").arg(title(WindowAction::cycleLeftSplit), title(step)));
    }
}

// A window too wide for the half matches no step: the recorded step continues for 1.0 s after
// it was recorded, and not at 1.01 s.
TEST_F(WindowPlacementTest, TheRecordedStepContinuesForOneSecond)
{
    SimApplication &application = addApplication("editor");
    const Size wide{visibleFrame().width() * 0.55, 200};
    SimWindow &w1 = application.addWindow({.title = "One", .frame = start, .minimumSize = wide});
    SimWindow &w2 = application.addWindow({.title = "Two", .frame = start, .minimumSize = wide});
    WindowManagerService &s = service();
    QList<WindowAction> applied;
    s.setOnLayoutApplied([&](WindowAction action) { applied << action; });

    const struct {
        SimWindow *window;
        double pause;
        WindowAction second;
    } cases[] = {{&w1, 1.0, WindowAction::leftTwoThirds}, {&w2, 1.01, WindowAction::leftHalf}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pause);
        application.setFocusedWindow(c.window);
        applied.clear();
        // An animated step counts as applied when it starts; an immediate one when it is written.
        double recordedAt = 0;
        s.setOnLayoutApplied([&](WindowAction action) {
            applied << action;
            recordedAt = scheduler.uptime();
        });
        s.perform(WindowAction::cycleLeftSplit, WindowTransitionFallbackMode::sampledAX);
        scheduler.runUntilIdle();
        ASSERT_EQ(applied, QList<WindowAction>{WindowAction::leftHalf});
        ASSERT_NE(c.window->frame(), layoutFrame(WindowAction::leftHalf, start));
        scheduler.advance(recordedAt + c.pause - scheduler.uptime());
        s.perform(WindowAction::cycleLeftSplit, WindowTransitionFallbackMode::sampledAX);
        scheduler.runUntilIdle();
        EXPECT_EQ(applied.value(1), c.second);
    }
}

// B asked for while A is being written: A's run ends cancelled, B's is placed, one report each.
TEST_F(WindowPlacementTest, ARequestForAnotherWindowCancelsTheFirstRun)
{
    SimApplication &application = addApplication("editor");
    SimWindow &a = application.addWindow({.title = "A", .frame = start});
    SimWindow &b = application.addWindow({.title = "B", .frame = Rect{300, 300, 500, 400}});
    application.setFocusedWindow(&a);
    WindowManagerService &s = service();
    CompletionLog first;
    CompletionLog second;
    ASSERT_TRUE(s.perform(WindowAction::leftHalf, WindowTransitionFallbackMode::sampledAX, completion(first)));
    scheduler.advance(intoThePause);
    application.setFocusedWindow(&b);
    ASSERT_TRUE(s.perform(WindowAction::rightHalf, WindowTransitionFallbackMode::sampledAX, completion(second)));
    scheduler.runUntilIdle();

    ASSERT_EQ(reports.size(), 2);
    EXPECT_NE(reports[0].transition.id, reports[1].transition.id);
    QSet<QUuid> ids{reports[0].transition.id, reports[1].transition.id};
    EXPECT_EQ(ids.size(), 2);
    const WindowTransitionReport &ofB = reports[0].placement == Outcome::placed ? reports[0] : reports[1];
    const WindowTransitionReport &ofA = reports[0].placement == Outcome::placed ? reports[1] : reports[0];
    EXPECT_EQ(ofA.placement, Outcome::cancelled);
    EXPECT_EQ(ofB.placement, Outcome::placed);
    EXPECT_EQ(ofB.transition.supersedes, std::nullopt) << "another window's run is not superseded";
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(second.calls, 1);
    EXPECT_EQ(second.value, true);
    EXPECT_EQ(b.frame(), layoutFrame(WindowAction::rightHalf, b.frame()));
}

// What the memory learns from placements, by how their transitions end.
TEST_F(WindowPlacementTest, PlacementsSettleTheirRestoreRecords)
{
    SimWindow &window = addApplication("editor").addWindow({.title = "Doc", .frame = start});
    WindowManagerService &s = service();
    const std::uint32_t id = window.windowNumber();

    s.perform(WindowAction::leftHalf, WindowTransitionFallbackMode::sampledAX);
    scheduler.runUntilIdle();
    ASSERT_TRUE(s.restoreSizes().entry(id));
    EXPECT_EQ(s.restoreSizes().entry(id)->originalSize, (Size{800, 600}));
    EXPECT_EQ(s.restoreSizes().entry(id)->placedFrame, window.frame());

    // A second layout from the remembered frame keeps the size from before the first.
    s.perform(WindowAction::maximize, WindowTransitionFallbackMode::sampledAX);
    scheduler.runUntilIdle();
    EXPECT_EQ(s.restoreSizes().entry(id)->originalSize, (Size{800, 600}));

    // Centring is no layout to come back from: the window is forgotten once placed.
    s.perform(WindowAction::center, WindowTransitionFallbackMode::sampledAX);
    scheduler.runUntilIdle();
    EXPECT_FALSE(s.restoreSizes().entry(id));
    EXPECT_TRUE(s.restoreSizes().tombstone(id));
}

// Without the number lookup the window is found by its title and frame in the server's list,
// so its remembered size is kept under its own number.
TEST_F(WindowPlacementTest, AWindowWithoutItsOwnNumberIsFoundByTitleAndFrame)
{
    SimWindow &window = addApplication("editor").addWindow({.title = "Doc", .frame = start});
    desktop.setWindowNumberLookupAvailable(false);
    WindowManagerService &s = service();
    s.perform(WindowAction::leftHalf, WindowTransitionFallbackMode::sampledAX);
    scheduler.runUntilIdle();
    ASSERT_TRUE(s.restoreSizes().entry(window.windowNumber()));
    EXPECT_EQ(s.restoreSizes().entry(window.windowNumber())->originalSize, (Size{800, 600}));
}

// A press while the previous step is still being written continues from that step, though the
// window is not there yet; the step is then no longer pending.
TEST_F(WindowPlacementTest, APendingStepContinues)
{
    SimWindow &window = addApplication("editor").addWindow({.title = "Doc", .frame = start});
    WindowManagerService &s = service();
    CompletionLog first;
    ASSERT_TRUE(s.perform(WindowAction::cycleRightSplit, WindowTransitionFallbackMode::immediateAX, completion(first)));
    scheduler.advance(intoThePause);
    ASSERT_EQ(first.calls, 0) << "the first step is still being written";
    ASSERT_TRUE(s.perform(WindowAction::cycleRightSplit, WindowTransitionFallbackMode::immediateAX));
    scheduler.runUntilIdle();
    EXPECT_EQ(window.frame(), layoutFrame(WindowAction::rightTwoThirds, start));
    EXPECT_EQ(s.lastActionDescription().value(),
              QStringLiteral("%1 · %2").arg(title(WindowAction::cycleRightSplit), title(WindowAction::rightTwoThirds)));
}

// Cancelling stops the run (completed with false; reported where the window stands: placed when
// its frame was written already, as here, else cancelled) and forgets the pending step, so the
// next press starts from the window's frame.
TEST_F(WindowPlacementTest, CancelAnimationsEndsTheRunAndThePendingStep)
{
    SimWindow &window = addApplication("editor").addWindow({.title = "Doc", .frame = start});
    WindowManagerService &s = service();
    CompletionLog first;
    ASSERT_TRUE(s.perform(WindowAction::cycleLeftSplit, WindowTransitionFallbackMode::immediateAX, completion(first)));
    scheduler.advance(intoThePause);
    ASSERT_TRUE(s.isFrameAnimationActive());
    s.cancelAnimations();
    EXPECT_FALSE(s.isFrameAnimationActive());
    EXPECT_EQ(s.activePlacementTarget(), std::nullopt);
    scheduler.runUntilIdle();
    ASSERT_EQ(reports.size(), 1);
    const bool atTarget = reports[0].targetFrame == window.frame();
    EXPECT_EQ(reports[0].placement, atTarget ? Outcome::placed : Outcome::cancelled);
    EXPECT_EQ(reports[0].observedFrame, window.frame());
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(first.value, false);
    EXPECT_FALSE(s.pendingRestoreRecord(reports[0].transition.id)) << "its record left with the report";
    EXPECT_EQ(s.restoreSizes().isEmpty(), !atTarget) << "only a window placed teaches its size";

    const Rect before = window.frame();
    s.perform(WindowAction::cycleLeftSplit, WindowTransitionFallbackMode::immediateAX);
    scheduler.runUntilIdle();
    const std::optional<WindowAction> matched =
        WindowLayoutDestination::matchingLayout(before, visibleFrame(), preferences.snapGap.value(), 2.0);
    EXPECT_EQ(
        window.frame(),
        layoutFrame(matched == WindowAction::leftHalf ? WindowAction::leftTwoThirds : WindowAction::leftHalf, start));
}

// A layout that interrupts another keeps the size from before the first, not the size of the
// half-moved window; a refused transition teaches the memory nothing.
TEST_F(WindowPlacementTest, AnInterruptingPlacementKeepsTheFirstSize)
{
    SimWindow &window = addApplication("editor").addWindow({.title = "Doc", .frame = start});
    WindowManagerService &s = service();
    ASSERT_TRUE(s.perform(WindowAction::leftHalf, WindowTransitionFallbackMode::immediateAX));
    scheduler.advance(intoThePause);
    ASSERT_NE(window.frame(), start) << "the first write has landed";
    ASSERT_TRUE(s.perform(WindowAction::maximize, WindowTransitionFallbackMode::immediateAX));
    scheduler.runUntilIdle();
    ASSERT_EQ(reports.size(), 2);
    EXPECT_EQ(reports[0].placement, Outcome::superseded);
    const std::uint32_t id = window.windowNumber();
    ASSERT_TRUE(s.restoreSizes().entry(id));
    EXPECT_EQ(s.restoreSizes().entry(id)->originalSize, (Size{800, 600}));
    EXPECT_EQ(s.restoreSizes().entry(id)->placedFrame, window.frame());

    const auto remembered = s.restoreSizes().entry(id);
    window.state().positionSettable = false;
    window.state().sizeSettable = false;
    EXPECT_FALSE(s.perform(WindowAction::rightHalf, WindowTransitionFallbackMode::immediateAX));
    scheduler.runUntilIdle();
    EXPECT_EQ(s.restoreSizes().entry(id), remembered);
}

} // namespace
