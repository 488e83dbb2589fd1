/*
 * Runs tiling commands on a simulated desktop and checks where the windows end up, which one is in
 * front, and what the report, status text and events say. A typical test adds windows through the
 * fixture, sends a command to the service, drains the scheduler, and compares the frames with
 * those the layout function gives for the same visible area. Reports pile up in the fixture from
 * one command to the next, so the table tests that count them clear the list before the command
 * being checked. Windows left from an earlier case would be candidates for the next tiling, so
 * tests that need a fresh set close the old one first.
 */
#include "Core/Windows/WindowTransitionFixture.h"

#include "Core/Windows/Tiling/WindowTilingCoordinator.h"
#include "Features/Layouts/WindowLayoutDestination.h"
#include "Features/TilingAnimation/WindowTilingAnimationController.h"
#include "Platform/Sim/SimWorkspace.h"

using namespace Vorazar;
using Reason = WindowAnimationFailureReason;
using Animation = WindowTransitionAnimationOutcome;

namespace {

// Adds two things to the shared fixture: a gap of zero, so that neighbouring tiles meet exactly,
// and a list of the windows it created, so that a table test can get rid of them between cases.
class WindowTilingTest : public Testing::WindowTransitionFixture {
protected:
    // The size-limit test relies on this zero: two columns in an area 160 wide are then exactly 80
    // wide each.
    WindowTilingTest() { preferences.snapGap = 0; }

    // Windows of their own applications, front to back as listed; the first is focused.
    QList<SimWindow *> addWindows(int count, Rect frame = {100, 100, 600, 400})
    {
        // Filled from the last index down because each activation brings its application to the
        // front. With three windows the order is app2, app1, app0, so W0 ends up focused and the
        // returned list reads front to back.
        QList<SimWindow *> windows(count);
        for (int i = count - 1; i >= 0; --i) {
            SimApplication &application = addApplication(QStringLiteral("app%1").arg(i));
            windows[i] = &application.addWindow({.title = QStringLiteral("W%1").arg(i), .frame = frame});
            m_windows << windows[i];
            desktop.activate(application);
        }
        return windows;
    }

    // Closes every window added so far, for the next case of a table.
    void closeWindows()
    {
        // std::as_const keeps the range loop from detaching the implicitly shared list.
        for (SimWindow *window : std::as_const(m_windows))
            window->close();
        // The pointers go once their windows are closed, so a later call does not close the same
        // windows again.
        m_windows.clear();
        // Lets the next case expect exactly one report, its own.
        reports.clear();
    }

    // Returns what perform() answered on submission, not whether the tiling succeeded: it is still
    // true when one of three windows refuses its frame. The scheduler is drained before returning,
    // so callers can read frames and reports straight away.
    bool tile(WindowAction action = WindowAction::tileColumns)
    {
        const bool taken = service().perform(action, WindowTransitionFallbackMode::immediateAX);
        scheduler.runUntilIdle();
        return taken;
    }

    // Expected frames come from the layout function and not from numbers written here, so the
    // tests check which window gets which tile, not the tile geometry itself. The arrangement is
    // dereferenced unchecked: `action` must be one that maps to a tiling arrangement.
    QList<Rect> tiles(int count, WindowAction action = WindowAction::tileColumns)
    {
        return WindowLayoutDestination::tilingFrames(*windowTilingArrangementFromAction(action), count, visibleFrame(),
                                                     preferences.snapGap.value());
    }

private:
    // Addresses of windows that addWindow() returned by reference; the fixture does not delete
    // them.
    QList<SimWindow *> m_windows;
};

TEST_F(WindowTilingTest, WritesTheWindowsDirectlyIntoTheirTilesAndRaisesTheFirstLast)
{
    const QList<SimWindow *> windows = addWindows(3);
    ASSERT_TRUE(tile());

    const QList<Rect> expected = tiles(3);
    QList<Rect> landed;
    for (SimWindow *window : windows)
        landed << window->frame();
    // Each window took the tile nearest to it; all three came from one spot, so tile order holds.
    EXPECT_EQ(landed, expected);
    ASSERT_EQ(reports.size(), 1);
    // No screen recording by default: no stage.
    EXPECT_EQ(reports[0].animation, Animation::immediate(Reason::screenRecordingDenied));
    EXPECT_EQ(reports[0].placement, WindowPlacementOutcome::placed);
    EXPECT_EQ(service().lastActionDescription().value(), QStringLiteral("Tile in Columns · 3 windows"));
    // The on-screen window list runs front to back, so its first entry shows which window was
    // raised last.
    EXPECT_EQ(
        CGWindowListEntry::windowIDs(desktop.windowServer(), Platform::WindowListOption::onScreenOnly, 0).value(0),
        windows[0]->windowNumber());
    // One tiling writes a single summary event for the group and one event per window: 1 and 3
    // here.
    const auto finished = eventsNamed(QStringLiteral("tiling_finished"));
    ASSERT_EQ(finished.size(), 1);
    EXPECT_EQ(finished[0].details.value(QStringLiteral("placed")), QStringLiteral("3"));
    EXPECT_EQ(eventsNamed(QStringLiteral("tiling_window_finished")).size(), 3);
    // With the scheduler idle, neither the tiling nor a frame animation may still count as
    // running.
    EXPECT_FALSE(service().tiling().isTilingAnimation());
    EXPECT_FALSE(service().isFrameAnimationActive());
}

// The window manager activates what it raises (as on X11): the window the user is in is raised
// last and stays active, and a main layout gives it the main tile; the others keep their tiles.
TEST_F(WindowTilingTest, TheActiveWindowStaysActiveAndTakesTheMainTile)
{
    // From here on a raise also moves the focus, so the last window raised decides which one stays
    // active.
    desktop.setRaiseActivates(true);
    for (const WindowAction action :
         {WindowAction::tileColumns, WindowAction::tileGrid, WindowAction::tileMainLeft, WindowAction::tileMainRight}) {
        SCOPED_TRACE(rawValue(action).toStdString());
        closeWindows();
        const QList<SimWindow *> windows = addWindows(3);
        // This first run only settles the windows in their tiles while W0 is active. The run being
        // checked is the second one, after W2 has been raised.
        ASSERT_TRUE(tile(action));
        QList<Rect> first;
        for (SimWindow *window : windows)
            first << window->frame();

        windows[2]->raise();
        ASSERT_EQ(desktop.frontmostApplication()->focusedWindow(), windows[2]);
        // Drops the first run's report, so that the count below belongs to the second run.
        reports.clear();
        ASSERT_TRUE(tile(action));
        ASSERT_EQ(reports.size(), 1);
        EXPECT_EQ(desktop.frontmostApplication()->focusedWindow(), windows[2]);
        EXPECT_EQ(desktop.windowsFrontToBack().value(0), windows[2]);
        // Frame 0 of both main layouts is the main tile. W2 must hold it after the second run, and
        // W0, active during the first, must be somewhere else. Columns and grid have no such tile,
        // so there each window must keep the frame it had after the first run.
        const bool mainLayout = action == WindowAction::tileMainLeft || action == WindowAction::tileMainRight;
        if (mainLayout) {
            EXPECT_EQ(windows[2]->frame(), tiles(3, action)[0]);
            EXPECT_NE(windows[0]->frame(), tiles(3, action)[0]);
        } else {
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(windows[i]->frame(), first[i]) << "window " << i;
        }
    }
}

// Calls tileWindows() directly because the display binding and the retained group are arguments of
// that call. A refused tiling returns false and still sends one failed report with its reason.
TEST_F(WindowTilingTest, Refusals)
{
    using TilingDisplayBinding = WindowTilingCoordinator::TilingDisplayBinding;
    struct Case {
        const char *name;
        int windows;
        TilingDisplayBinding binding;
        bool retainsGroup;
        bool accessibility;
        QString text;
        Reason reason;
    };
    bool accessibility = true;
    WindowManagerService::Collaborators collaborators;
    // The two lambdas answer for screen recording and reduced motion, both false here. The
    // accessibility answer is then replaced by one that reads a local variable, which the loop
    // changes from case to case.
    collaborators.interactionBackend = WindowInteractionBackend::live(
        desktop.accessibility(), [] { return false; }, [] { return false; });
    collaborators.interactionBackend->accessibilityGranted = [&accessibility] { return accessibility; };
    // The backend is moved in with the collaborators, so its replacement answer has to be set
    // before this call. Later changes to `accessibility` still get through, because the lambda
    // holds a reference.
    WindowManagerService &s = service(std::move(collaborators));
    addWindows(2);
    const auto group = s.tiling().tileableWindows(ScreenGeometry(desktop.displays()).screens().value(0));
    ASSERT_EQ(group.size(), 2);
    // The retained group as recorded before the second window's number passed to another process.
    auto stale = group;
    // The window's number stays the same and only its process differs, so comparing window numbers
    // alone would not reveal the change.
    stale[1].processIdentifier += 1000;

    // Accessibility is denied in the first case only; the other two grant it, so that their
    // refusal comes from the display binding or from the stale group.
    const Case cases[] = {
        {"accessibility", 2, TilingDisplayBinding::focused(), false, false, "Accessibility access needed",
         Reason::accessibilityDenied},
        {"no display", 2, TilingDisplayBinding::unavailable(), false, true, "No display to tile",
         Reason::multiWindowArrangement},
        {"group not verified", 2, TilingDisplayBinding::focused(), true, true, "Could not verify window group",
         Reason::windowIdentityLost},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        reports.clear();
        accessibility = c.accessibility;
        EXPECT_FALSE(s.tiling().tileWindows(WindowAction::tileRows, std::nullopt,
                                            c.retainsGroup ? std::optional(stale) : std::nullopt, c.binding));
        EXPECT_EQ(s.lastActionDescription().value(), c.text);
        ASSERT_EQ(reports.size(), 1);
        EXPECT_EQ(reports[0].placement, WindowPlacementOutcome::failed);
        EXPECT_EQ(reports[0].animation, Animation::immediate(c.reason));
    }
    reports.clear();
    // leftHalf is not a tiling action. The call returns false without sending a report, unlike the
    // refusals above.
    EXPECT_FALSE(s.tiling().tileWindows(WindowAction::leftHalf, std::nullopt));
    EXPECT_TRUE(reports.isEmpty());
}

TEST_F(WindowTilingTest, OneWindowIsRefusedAndItsOrderStored)
{
    const QList<SimWindow *> windows = addWindows(1);
    EXPECT_FALSE(tile());
    EXPECT_EQ(service().lastActionDescription().value(), QStringLiteral("Needs two windows on this display"));
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0].animation, Animation::immediate(Reason::multiWindowArrangement));
    // The assertion guards the dereference below. The order is there although the tiling was
    // refused, and it holds the number of the single window.
    ASSERT_TRUE(service().tiling().tilingWindowOrder());
    EXPECT_EQ(service().tiling().tilingWindowOrder()->windowIDs, QList<std::uint32_t>{windows[0]->windowNumber()});
}

TEST_F(WindowTilingTest, TilesSmallerThan80By50AreRefused)
{
    struct Case {
        Size display;
        bool accepted;
    };
    // Two columns split the width, so 160 by 50 gives tiles of 80 by 50, exactly the minimum. A
    // width of 158 gives 79 and fails on width alone; a height of 49 fails on height alone.
    const Case cases[] = {{{160, 50}, true}, {{158, 50}, false}, {{160, 49}, false}};
    // With neither Dock nor menu bar taking space, the visible area is the whole display, and the
    // sizes in the table lead directly to the tile sizes.
    desktop.dock().size = 0;
    desktop.mainDisplay()->config().menuBarHeight = 0;
    addWindows(2, {0, 0, 80, 50});
    for (const Case &c : cases) {
        SCOPED_TRACE(toString(Rect{{0, 0}, c.display}).toStdString());
        // The display is resized around the same two windows, so closeWindows() is not called and
        // the reports have to be cleared by hand.
        desktop.mainDisplay()->config().frame = {{0, 0}, c.display};
        reports.clear();
        EXPECT_EQ(tile(), c.accepted);
        if (!c.accepted) {
            EXPECT_EQ(service().lastActionDescription().value(), QStringLiteral("Not enough room for 2 windows"));
            ASSERT_EQ(reports.size(), 1);
            EXPECT_EQ(reports[0].animation, Animation::immediate(Reason::multiWindowArrangement));
        }
    }
}

TEST_F(WindowTilingTest, TheLimitAndTheFilterChooseTheWindows)
{
    struct Case {
        const char *name;
        int windows;
        double limit;
        int fullScreenAt; // -1: none
        int expected;
    };
    // The limit is held between two and eight: 12 is cut to eight although nine windows exist, and
    // 1 is raised to two. In the last case the limit leaves room for all three, so the drop to two
    // comes from the full-screen window.
    const Case cases[] = {
        {"limit 12 takes eight", 9, 12, -1, 8},
        {"limit 1 takes two", 3, 1, -1, 2},
        {"full screen among three, limit 3", 3, 3, 1, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        closeWindows();
        preferences.maximumTiledWindows = c.limit;
        const QList<SimWindow *> windows = addWindows(c.windows);
        if (c.fullScreenAt >= 0)
            windows[c.fullScreenAt]->state().fullScreen = true;
        // Windows were closed, added and altered on the desktop itself, so both caches are dropped
        // to make the service look again instead of choosing from what it saw in the previous
        // case.
        service().invalidateCachedCGWindowMetadata();
        service().invalidateCachedRunningApplications();
        const auto chosen = service().tiling().tileableWindows(ScreenGeometry(desktop.displays()).screens().value(0));
        EXPECT_EQ(chosen.size(), c.expected);
    }
}

TEST_F(WindowTilingTest, AWindowWithoutElementFailsBeforeAnythingIsRead)
{
    const QList<SimWindow *> windows = addWindows(2);
    WindowManagerService::Collaborators collaborators;
    collaborators.interactionBackend = WindowInteractionBackend::live(
        desktop.accessibility(), [] { return false; }, [] { return false; });
    // Hands the tiling two made-up candidates: a complete one for W0, and a copy of it that
    // carries W1's number but no element.
    collaborators.interactionBackend->tilingCandidates = [&](const Platform::Screen &) {
        WindowDescriptor a;
        a.windowID = windows[0]->windowNumber();
        a.element = windows[0]->handle();
        a.frame = windows[0]->frame();
        WindowDescriptor b = a;
        b.windowID = windows[1]->windowNumber();
        b.element.reset();
        return QList<WindowDescriptor>{a, b};
    };
    service(std::move(collaborators));
    // Cleared after the service is set up, so that frame writes found below come from the tiling.
    desktop.clearAccessibilityLog();
    // The command is accepted all the same; the failure shows in the report.
    EXPECT_TRUE(tile());
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0].animation, Animation::immediate(Reason::geometryUnavailable));
    // W0's descriptor is complete, yet W0 is not written either: one window without an element
    // stops the whole group.
    EXPECT_TRUE(frameWriteNames(*windows[0]).isEmpty());
    EXPECT_TRUE(eventsNamed(QStringLiteral("tiling_window_finished")).isEmpty());
}

TEST_F(WindowTilingTest, AtTheirTilesAlreadyTheWindowsAreOnlyRaised)
{
    for (const bool raises : {true, false}) {
        SCOPED_TRACE(raises ? "raised" : "raise refused");
        closeWindows();
        const QList<SimWindow *> windows = addWindows(3);
        const QList<Rect> expected = tiles(3);
        // Put in place beforehand, so that no frame is left to write and raising is all that
        // remains.
        for (int i = 0; i < 3; ++i)
            windows[i]->setFrame(expected[i]);
        // Makes accessibility actions on the middle window fail, and raising it is such an action.
        if (!raises)
            windows[1]->addFault({SimCall::action, QString(), Platform::AXError::failure, SimFault::always});
        tile();
        ASSERT_EQ(reports.size(), 1);
        // The animation is a no-op in both cases, since no frame had to change. Placement follows
        // the raises: one refused raise fails it, even with all frames correct.
        EXPECT_EQ(reports[0].animation, Animation::noOp());
        EXPECT_EQ(reports[0].placement, raises ? WindowPlacementOutcome::placed : WindowPlacementOutcome::failed);
        EXPECT_EQ(service().lastActionDescription().value(),
                  raises ? QStringLiteral("Tile in Columns · 3 windows")
                         : QStringLiteral("Could not restore window order"));
        EXPECT_TRUE(frameWriteNames(*windows[0]).isEmpty());
    }
}

TEST_F(WindowTilingTest, OneOfThreeRefusingItsFrame)
{
    const QList<SimWindow *> windows = addWindows(3);
    windows[1]->state().ignoresFrameWrites = true;
    // Submission succeeds although W1 will ignore its write. That shows up later, as "2 of 3" in
    // the status and as a failed placement for the group as a whole.
    EXPECT_TRUE(tile());
    EXPECT_EQ(service().lastActionDescription().value(), QStringLiteral("Tiled 2 of 3 windows"));
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0].placement, WindowPlacementOutcome::failed);
}

// A window the window manager holds in its side tile (asked to release it, it tiles it again) is
// left there and told by its name; the others are laid out in the room beside it, or the tiling
// says it could not. Nothing is written to a held window.
TEST_F(WindowTilingTest, AWindowHeldInTheWindowManagersTileIsLeftOutByName)
{
    const Rect area = visibleFrame();
    // The two halves meet at midX without overlapping, so a window held in one leaves exactly the
    // other as free room.
    const Rect left{area.minX(), area.minY(), area.width() / 2, area.height()};
    const Rect right{area.midX(), area.minY(), area.width() / 2, area.height()};
    struct Held {
        int window;
        Rect tile;
    };
    struct Case {
        const char *name;
        int windows;
        QList<Held> held;
        std::optional<Rect> room; // where the others are tiled; none: refused
        QString status;
    };
    const QString columns = QStringLiteral("Tile in Columns · 2 windows");
    const QString noRoom = QStringLiteral("No room beside the window manager's tile");
    const QString needsTwo = QStringLiteral("Needs two windows on this display");
    // A held window counts neither as tiled nor towards the two that are needed. Three windows
    // with one held leave two for the other half. Four with both halves held leave two but no
    // room, and two with one held leave a single window.
    const Case cases[] = {
        {"the left tile among three", 3, {{0, left}}, right, columns},
        {"the right tile among three", 3, {{1, right}}, left, columns},
        {"both tiles among four", 4, {{0, left}, {2, right}}, std::nullopt, noRoom},
        {"the left tile and one other", 2, {{0, left}}, std::nullopt, needsTwo},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        closeWindows();
        const QList<SimWindow *> windows = addWindows(c.windows);
        QStringList expectedTold;
        for (const Held &held : c.held) {
            windows[held.window]->setFrame(held.tile);
            windows[held.window]->state().heldInTile = true;
            expectedTold << QStringLiteral("The window manager holds \u201cW%1\u201d in its side tile, so it was not "
                                           "tiled: drag it away from the edge, or press the window manager's tile key "
                                           "(Super+Left or Super+Right) again, then tile again")
                                .arg(held.window);
        }
        QStringList told;
        // Declared after `told`, so it is destroyed before the list its lambda writes to.
        const Subscription telling =
            service().placementRefused.connect([&](const PlacementRefusal &refusal) { told << refusal.text; });
        const bool started = tile();

        EXPECT_EQ(told, expectedTold);
        EXPECT_EQ(service().lastActionDescription().value(), c.status);
        EXPECT_EQ(started, c.room.has_value());
        ASSERT_EQ(reports.size(), 1);
        EXPECT_EQ(reports[0].placement, c.room ? WindowPlacementOutcome::placed : WindowPlacementOutcome::failed);
        // The columns expected in the free room number the windows less the held ones: 3 - 1 = 2
        // columns across half the area, with no gap.
        QList<Rect> tiled = c.room ? WindowLayoutDestination::tilingFrames(WindowTilingArrangement::columns,
                                                                           int(c.windows - c.held.size()), *c.room, 0)
                                   : QList<Rect>();
        for (int i = 0; i < c.windows; ++i) {
            SCOPED_TRACE(i);
            const auto held = std::ranges::find(c.held, i, &Held::window);
            if (held != c.held.end()) {
                EXPECT_EQ(windows[i]->frame(), held->tile);
                EXPECT_TRUE(frameWriteNames(*windows[i]).isEmpty());
            } else if (c.room) {
                // Each match uses up its tile. Any order of windows passes, but two windows on the
                // same tile fail.
                EXPECT_TRUE(tiled.removeOne(windows[i]->frame())) << toString(windows[i]->frame()).toStdString();
            } else {
                // Where the tiling is refused, the windows that are not held must still have the
                // frame they were created with.
                EXPECT_EQ(windows[i]->frame(), Rect(100, 100, 600, 400));
            }
        }
    }
}

TEST_F(WindowTilingTest, AnimationsOffWriteDirectly)
{
    preferences.windowAnimationsEnabled = false;
    addWindows(2);
    EXPECT_TRUE(tile());
    ASSERT_EQ(reports.size(), 1);
    // This fixture also denies screen recording by default, but the report gives the preference as
    // the reason.
    EXPECT_EQ(reports[0].animation, Animation::immediate(Reason::animationsDisabled));
    EXPECT_EQ(reports[0].timings.preparation, std::nullopt);
}

TEST_F(WindowTilingTest, SwitchedOffOrInterruptedMidRun)
{
    for (const bool layoutCommand : {false, true}) {
        SCOPED_TRACE(layoutCommand ? "a layout command" : "the master switch");
        closeWindows();
        // The first case leaves the master switch off, so it has to be turned on again for the
        // second.
        preferences.masterEnabled = true;
        addWindows(2);
        // Calls perform() rather than tile(), which would drain the scheduler and finish the run
        // before anything could interrupt it.
        ASSERT_TRUE(service().perform(WindowAction::tileColumns, WindowTransitionFallbackMode::immediateAX));
        EXPECT_EQ(service().lastActionDescription().value(), QStringLiteral("Arranging 2 windows"));
        EXPECT_TRUE(service().tiling().isTilingAnimation());
        if (layoutCommand)
            service().perform(WindowAction::leftHalf, WindowTransitionFallbackMode::immediateAX);
        else
            preferences.masterEnabled = false;
        scheduler.runUntilIdle();
        // The layout command may add a report of its own, so the count is a minimum; the first
        // report is the tiling's.
        ASSERT_GE(reports.size(), 1);
        // A newer command supersedes the run, while turning the master switch off cancels it.
        // Either way the tiling must no longer count as active.
        EXPECT_EQ(reports[0].placement,
                  layoutCommand ? WindowPlacementOutcome::superseded : WindowPlacementOutcome::cancelled);
        EXPECT_FALSE(service().tiling().isTilingAnimation());
    }
}

} // namespace
