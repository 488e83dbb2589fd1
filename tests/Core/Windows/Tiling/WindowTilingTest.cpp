#include "Core/Windows/WindowTransitionFixture.h"

#include "Core/Windows/Tiling/WindowTilingCoordinator.h"
#include "Features/Layouts/WindowLayoutDestination.h"
#include "Features/TilingAnimation/WindowTilingAnimationController.h"
#include "Platform/Sim/SimWorkspace.h"

using namespace Vorazar;
using Reason = WindowAnimationFailureReason;
using Animation = WindowTransitionAnimationOutcome;

namespace {

class WindowTilingTest : public Testing::WindowTransitionFixture {
protected:
    WindowTilingTest() { preferences.snapGap = 0; }

    // Windows of their own applications, front to back as listed; the first is focused.
    QList<SimWindow *> addWindows(int count, Rect frame = {100, 100, 600, 400})
    {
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
        for (SimWindow *window : std::as_const(m_windows))
            window->close();
        m_windows.clear();
        reports.clear();
    }

    bool tile(WindowAction action = WindowAction::tileColumns)
    {
        const bool taken = service().perform(action, WindowTransitionFallbackMode::immediateAX);
        scheduler.runUntilIdle();
        return taken;
    }

    QList<Rect> tiles(int count, WindowAction action = WindowAction::tileColumns)
    {
        return WindowLayoutDestination::tilingFrames(*windowTilingArrangementFromAction(action), count, visibleFrame(),
                                                     preferences.snapGap.value());
    }

private:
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
    EXPECT_EQ(
        CGWindowListEntry::windowIDs(desktop.windowServer(), Platform::WindowListOption::onScreenOnly, 0).value(0),
        windows[0]->windowNumber());
    const auto finished = eventsNamed(QStringLiteral("tiling_finished"));
    ASSERT_EQ(finished.size(), 1);
    EXPECT_EQ(finished[0].details.value(QStringLiteral("placed")), QStringLiteral("3"));
    EXPECT_EQ(eventsNamed(QStringLiteral("tiling_window_finished")).size(), 3);
    EXPECT_FALSE(service().tiling().isTilingAnimation());
    EXPECT_FALSE(service().isFrameAnimationActive());
}

// The window manager activates what it raises (as on X11): the window the user is in is raised
// last and stays active, and a main layout gives it the main tile; the others keep their tiles.
TEST_F(WindowTilingTest, TheActiveWindowStaysActiveAndTakesTheMainTile)
{
    desktop.setRaiseActivates(true);
    for (const WindowAction action :
         {WindowAction::tileColumns, WindowAction::tileGrid, WindowAction::tileMainLeft, WindowAction::tileMainRight}) {
        SCOPED_TRACE(rawValue(action).toStdString());
        closeWindows();
        const QList<SimWindow *> windows = addWindows(3);
        ASSERT_TRUE(tile(action));
        QList<Rect> first;
        for (SimWindow *window : windows)
            first << window->frame();

        windows[2]->raise();
        ASSERT_EQ(desktop.frontmostApplication()->focusedWindow(), windows[2]);
        reports.clear();
        ASSERT_TRUE(tile(action));
        ASSERT_EQ(reports.size(), 1);
        EXPECT_EQ(desktop.frontmostApplication()->focusedWindow(), windows[2]);
        EXPECT_EQ(desktop.windowsFrontToBack().value(0), windows[2]);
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
    collaborators.interactionBackend = WindowInteractionBackend::live(
        desktop.accessibility(), [] { return false; }, [] { return false; });
    collaborators.interactionBackend->accessibilityGranted = [&accessibility] { return accessibility; };
    WindowManagerService &s = service(std::move(collaborators));
    addWindows(2);
    const auto group = s.tiling().tileableWindows(ScreenGeometry(desktop.displays()).screens().value(0));
    ASSERT_EQ(group.size(), 2);
    // The retained group as recorded before the second window's number passed to another process.
    auto stale = group;
    stale[1].processIdentifier += 1000;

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
    ASSERT_TRUE(service().tiling().tilingWindowOrder());
    EXPECT_EQ(service().tiling().tilingWindowOrder()->windowIDs, QList<std::uint32_t>{windows[0]->windowNumber()});
}

TEST_F(WindowTilingTest, TilesSmallerThan80By50AreRefused)
{
    struct Case {
        Size display;
        bool accepted;
    };
    const Case cases[] = {{{160, 50}, true}, {{158, 50}, false}, {{160, 49}, false}};
    desktop.dock().size = 0;
    desktop.mainDisplay()->config().menuBarHeight = 0;
    addWindows(2, {0, 0, 80, 50});
    for (const Case &c : cases) {
        SCOPED_TRACE(toString(Rect{{0, 0}, c.display}).toStdString());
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
    desktop.clearAccessibilityLog();
    EXPECT_TRUE(tile());
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0].animation, Animation::immediate(Reason::geometryUnavailable));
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
        for (int i = 0; i < 3; ++i)
            windows[i]->setFrame(expected[i]);
        if (!raises)
            windows[1]->addFault({SimCall::action, QString(), Platform::AXError::failure, SimFault::always});
        tile();
        ASSERT_EQ(reports.size(), 1);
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
    EXPECT_TRUE(tile());
    EXPECT_EQ(service().lastActionDescription().value(), QStringLiteral("Tiled 2 of 3 windows"));
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0].placement, WindowPlacementOutcome::failed);
}

TEST_F(WindowTilingTest, AnimationsOffWriteDirectly)
{
    preferences.windowAnimationsEnabled = false;
    addWindows(2);
    EXPECT_TRUE(tile());
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0].animation, Animation::immediate(Reason::animationsDisabled));
    EXPECT_EQ(reports[0].timings.preparation, std::nullopt);
}

TEST_F(WindowTilingTest, SwitchedOffOrInterruptedMidRun)
{
    for (const bool layoutCommand : {false, true}) {
        SCOPED_TRACE(layoutCommand ? "a layout command" : "the master switch");
        closeWindows();
        preferences.masterEnabled = true;
        addWindows(2);
        ASSERT_TRUE(service().perform(WindowAction::tileColumns, WindowTransitionFallbackMode::immediateAX));
        EXPECT_EQ(service().lastActionDescription().value(), QStringLiteral("Arranging 2 windows"));
        EXPECT_TRUE(service().tiling().isTilingAnimation());
        if (layoutCommand)
            service().perform(WindowAction::leftHalf, WindowTransitionFallbackMode::immediateAX);
        else
            preferences.masterEnabled = false;
        scheduler.runUntilIdle();
        ASSERT_GE(reports.size(), 1);
        EXPECT_EQ(reports[0].placement,
                  layoutCommand ? WindowPlacementOutcome::superseded : WindowPlacementOutcome::cancelled);
        EXPECT_FALSE(service().tiling().isTilingAnimation());
    }
}

} // namespace
