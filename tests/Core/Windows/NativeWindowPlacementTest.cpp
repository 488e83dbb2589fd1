/*
 * Checks when a window layout is handed to the application's own Window menu and when the service
 * writes the frame itself. The tests either give the simulated application real menu items or
 * replace the native step with a hook that returns a scripted answer. A request is started first,
 * then the scheduler is run until idle, and only then are events, reports, the status text and the
 * window's frame compared. The last test covers how menu items are cached after an application
 * becomes active.
 */
#include "Core/Windows/Activation/WindowActivationCoordinator.h"
#include "Core/Windows/NativeWindowMenus.h"
#include "Core/Windows/NativeWindowTilingService.h"
#include "Core/Windows/WindowManagerServiceProbe.h"
#include "Core/Windows/WindowTransitionFixture.h"

using namespace Vorazar;
using Outcome = WindowPlacementOutcome;
using Animation = WindowTransitionAnimationOutcome;
using Placement = NativeWindowTilingPlacement;
using Testing::NativeWindowMenus;

namespace {

// A layout placed through the application's own Window-menu item.
class NativeWindowPlacementTest : public Testing::WindowTransitionFixture {
protected:
    // Every editor window starts here, so an unchanged frame shows that nothing was moved.
    const Rect start{100, 100, 800, 600};

    // Each call adds a new application with one focused window. Without menus it has no tiling
    // items to press, which is what the tests with a scripted native step want.
    SimWindow &addEditor(bool withMenus = true)
    {
        SimApplication &app = addApplication(QStringLiteral("editor"));
        SimWindow &window = app.addWindow({.title = "Doc", .frame = start});
        app.setFocusedWindow(&window);
        if (withMenus)
            menus = std::make_unique<NativeWindowMenus>(app);
        return window;
    }

    // A service whose native step answers as scripted and counts its calls.
    WindowManagerService &serviceWithNativeHook()
    {
        WindowManagerService::Collaborators collaborators;
        // Starts from the live backend on the simulated desktop and replaces only the native step,
        // so frame writes still reach the simulated window.
        collaborators.interactionBackend = WindowInteractionBackend::live(
            desktop.accessibility(), [] { return false; }, [] { return false; });
        // The answer is read at the time of the call, so a test can change nativeAnswer between
        // cases and keep using the same service.
        collaborators.interactionBackend->nativeTiling = [this](WindowAction action, Platform::AXElement) {
            nativeCalls << action;
            return nativeAnswer;
        };
        return service(std::move(collaborators));
    }

    // Gives the path that was tried first since the events were last cleared, or an empty string
    // if none was selected. It need not be the path that finished the job: a declined native
    // attempt still shows as "native" here.
    QString firstCandidate() const
    {
        const QList<IssueDemoEvent> selected = eventsNamed(QStringLiteral("transition_selected"));
        return selected.isEmpty() ? QString() : selected.first().details.value(QStringLiteral("candidate"));
    }

    // Held on the heap because the press handlers keep the object's address.
    std::unique_ptr<NativeWindowMenus> menus;
    QList<WindowAction> nativeCalls;
    // Declining is the default, so a test that sets nothing sees the service go on to write
    // frames.
    Placement nativeAnswer = Placement::declined;
};

// The Sim application's own item performs the layout: nothing is written, the status names the
// native path and the report counts the window as placed.
TEST_F(NativeWindowPlacementTest, TheApplicationsItemPlacesTheWindow)
{
    SimWindow &window = addEditor();
    WindowManagerService &s = service();
    CompletionLog done;
    // sampledAX is only the fallback: it has no effect on the window here, since the menu item
    // accepts the press.
    ASSERT_TRUE(s.perform(WindowAction::leftHalf, WindowTransitionFallbackMode::sampledAX, completion(done)));
    scheduler.runUntilIdle();

    EXPECT_EQ(firstCandidate(), QStringLiteral("native"));
    EXPECT_EQ(menus->presses.value(WindowAction::leftHalf), 1);
    EXPECT_EQ(window.frame(), start); // the Sim's item does not move the window itself
    EXPECT_TRUE(frameWriteNames(window).isEmpty());
    EXPECT_EQ(s.lastActionDescription().value(), QStringLiteral("Left Half · system"));
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0].placement, Outcome::placed);
    EXPECT_EQ(reports[0].animation, Animation::native());
    EXPECT_EQ(done.value, true);
}

TEST_F(NativeWindowPlacementTest, WhatTheNativeAnswerLeadsTo)
{
    struct Case {
        const char *name;
        Placement answer;
        Outcome placement;
        QString description;
        bool framesWritten;
    };
    // Only a clear refusal leads to frame writes. An indeterminate answer may mean the application
    // is already moving the window, so nothing is written; the status still names the system, but
    // the placement is reported as unverified.
    const QList<Case> cases = {
        {"performed", Placement::performed, Outcome::placed, "Right Half · system", false},
        {"indeterminate: unverified", Placement::indeterminate, Outcome::unverified, "Right Half · system", false},
        {"declined: frame writes", Placement::declined, Outcome::placed, "Right Half", true},
    };
    WindowManagerService &s = serviceWithNativeHook();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SimWindow &window = addEditor(false);
        // Applications from earlier cases stay on the desktop, so the new one has to be made
        // active for the request to reach its window.
        desktop.activate(*window.application());
        // The service and the logs are shared by all cases. Without clearing them, the single
        // report, the single native call and the first event would include those of the case
        // before.
        reports.clear();
        events.clear();
        nativeCalls.clear();
        nativeAnswer = c.answer;

        ASSERT_TRUE(s.perform(WindowAction::rightHalf, WindowTransitionFallbackMode::sampledAX));
        scheduler.runUntilIdle();
        EXPECT_EQ(nativeCalls, QList<WindowAction>{WindowAction::rightHalf});
        EXPECT_EQ(firstCandidate(), QStringLiteral("native"));
        EXPECT_EQ(s.lastActionDescription().value(), c.description);
        ASSERT_EQ(reports.size(), 1);
        EXPECT_EQ(reports[0].placement, c.placement);
        EXPECT_EQ(!frameWriteNames(window).isEmpty(), c.framesWritten);
        // When the native answer is accepted the frame stays at start, as the hook itself moves
        // nothing.
        EXPECT_EQ(window.frame(), c.framesWritten ? layoutFrame(WindowAction::rightHalf, start) : start);
    }
}

// Without menus (as on X11) the service declines and the frame is written: the status is the
// plain title.
TEST_F(NativeWindowPlacementTest, AnApplicationWithoutItemsIsPlacedByFrameWrites)
{
    SimWindow &window = addEditor(false);
    WindowManagerService &s = service();
    ASSERT_TRUE(s.perform(WindowAction::leftHalf, WindowTransitionFallbackMode::sampledAX));
    scheduler.runUntilIdle();
    // The native path is still chosen first; that no item exists turns up only when it is tried,
    // and then the frame is written.
    EXPECT_EQ(firstCandidate(), QStringLiteral("native"));
    EXPECT_EQ(window.frame(), layoutFrame(WindowAction::leftHalf, start));
    EXPECT_EQ(s.lastActionDescription().value(), QStringLiteral("Left Half"));
}

TEST_F(NativeWindowPlacementTest, TheNativePathIsOfferedOnlyWhenEligible)
{
    struct Case {
        const char *name;
        WindowAction action;
        bool preference = true;
        bool animations = true;
        bool offered;
    };
    // Each row after the first two changes one condition: either setting being off is enough to
    // rule the native path out, and so is an action without a matching menu item. The request
    // itself is accepted in every row.
    const QList<Case> cases = {
        {"a half", WindowAction::leftHalf, true, true, true},
        {"maximize is fill", WindowAction::maximize, true, true, true},
        {"preference off", WindowAction::leftHalf, false, true, false},
        {"animations off", WindowAction::leftHalf, true, false, false},
        {"a split cycle", WindowAction::cycleLeftSplit, true, true, false},
        {"a third has no item", WindowAction::leftThird, true, true, false},
    };
    WindowManagerService &s = serviceWithNativeHook();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SimWindow &window = addEditor(false);
        desktop.activate(*window.application());
        // The preferences are changed after the service was created, so it has to consult them for
        // each request rather than once at the start.
        preferences.preferNativeWindowTiling = c.preference;
        preferences.windowAnimationsEnabled = c.animations;
        nativeCalls.clear();
        events.clear();
        ASSERT_TRUE(s.perform(c.action, WindowTransitionFallbackMode::sampledAX));
        scheduler.runUntilIdle();
        // Offered is checked from two sides: the hook was called once, and the first selected path
        // was the native one. The hook declines here, so offered layouts end in frame writes as
        // well.
        EXPECT_EQ(nativeCalls.size(), c.offered ? 1 : 0);
        EXPECT_EQ(firstCandidate() == QStringLiteral("native"), c.offered);
    }
}

// Onto the window's own display (within 4 points) the native path is offered; a drop onto
// another display writes frames.
TEST_F(NativeWindowPlacementTest, NeverForAnotherDisplay)
{
    // The displays sit side by side, the second starting at x = 1440 where the first ends, so a
    // target on the second can't be taken for the window's own.
    desktop.addDisplay({.frame = {0, 0, 1440, 900}});
    SimDisplay &right = desktop.addDisplay({.frame = {1440, 0, 1280, 800}});
    SimWindow &window = addEditor(false);
    WindowManagerService &s = serviceWithNativeHook();
    Testing::WindowManagerServiceProbe probe(s);
    const ScreenGeometry geometry(desktop.displays());
    // Converts a display's placement area to accessibility coordinates, the space in which window
    // frames are compared here.
    const auto visibleFrameOf = [&](std::uint32_t id) {
        return geometry.accessibilityRect(geometry.placementFrame(*geometry.screen(id)));
    };

    Rect own = visibleFrame();
    // 3 points narrower is inside the tolerance of 4, so this still counts as the window's own
    // display.
    own.size.width -= 3;
    EXPECT_TRUE(probe.placeOnto(WindowAction::rightHalf, window.handle(), own));
    scheduler.runUntilIdle();
    EXPECT_EQ(nativeCalls, QList<WindowAction>{WindowAction::rightHalf});

    nativeCalls.clear();
    EXPECT_TRUE(probe.placeOnto(WindowAction::leftHalf, window.handle(), visibleFrameOf(right.id())));
    scheduler.runUntilIdle();
    EXPECT_TRUE(nativeCalls.isEmpty());
    // The left edge lies one snap gap inside the second display, which shows that the window was
    // really moved there by frame writes.
    EXPECT_EQ(window.frame().minX(), visibleFrameOf(right.id()).minX() + preferences.snapGap.value());
}

TEST_F(NativeWindowPlacementTest, AnActivationPreparesTheMenusOnALaterTurn)
{
    const std::int32_t pid = addEditor().application()->processIdentifier();
    SimApplication &plain = addApplication(QStringLiteral("plain"));
    WindowManagerService &s = service();

    s.activation().noteApplicationActivation(pid);
    // Nothing may be cached yet: the activation only schedules the menu scan, so the notification
    // returns without waiting for it.
    EXPECT_TRUE(s.nativeWindowTiling().cachedItems().isEmpty());
    scheduler.runUntilIdle();
    // Ten is the number of items that stand for an action: fill, center, four halves and four
    // quarters. Headings and arrangements are not cached.
    EXPECT_EQ(s.nativeWindowTiling().cachedItems().value(pid).size(), 10);

    // With the preference off an activation prepares nothing, so the process gets no entry at all,
    // not even an empty one.
    preferences.preferNativeWindowTiling = false;
    s.activation().noteApplicationActivation(plain.processIdentifier());
    scheduler.runUntilIdle();
    EXPECT_FALSE(s.nativeWindowTiling().cachedItems().contains(plain.processIdentifier()));
}

} // namespace
