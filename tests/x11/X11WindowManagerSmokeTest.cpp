#include "Core/Accessibility/AwaitTask.h"
#include "Core/Windows/ScreenGeometry.h"
#include "Core/Windows/WindowManagerService.h"
#include "Features/Layouts/WindowLayoutDestination.h"
#include "Features/Layouts/WindowTilingArrangement.h"
#include "Shared/QtScheduler.h"
#include "x11/X11WindowServiceFixture.h"

#include <gtest/gtest.h>

#include <xcb/xcb_icccm.h>

namespace Vorazar {
namespace {

// The main layouts on each window manager a user may run: an xclock and a focused xterm on a
// fresh desktop of openbox, xfwm4 (composited), i3 (floating windows) or fluxbox (its toolbar
// kept free by the work area alone). Every frame is checked on the server: the layout's origin,
// its size within the window's size steps, and inside the work area.
class X11WindowManagerSmokeTest : public X11WindowServiceFixture<QtScheduler>,
                                  public ::testing::WithParamInterface<X11WindowManager> {
protected:
    static X11TestDesktopOptions optionsFor(X11WindowManager windowManager)
    {
        X11TestDesktopOptions options;
        options.windowManagerKind = windowManager;
        return options;
    }

    X11WindowManagerSmokeTest() : X11WindowServiceFixture(optionsFor(GetParam())) {}

    void SetUp() override
    {
        X11WindowServiceFixture::SetUp();
        if (HasFatalFailure())
            return;
        auto clock = desktop.startXclock({300, 260, 200, 150});
        ASSERT_TRUE(clock) << clock.error().toStdString();
        auto term = desktop.startXterm({QStringLiteral("-geometry"), QStringLiteral("60x15+500+300")});
        ASSERT_TRUE(term) << term.error().toStdString();
        clients = {*clock, *term};
        ASSERT_TRUE(desktop.waitUntil([&] { return activeWindow() == term->window; }))
            << desktop.describeWindows().toStdString();
    }

    xcb_window_t focused() const { return clients.last().window; }

    // Performs the action on the focused window and waits for its one report.
    std::optional<WindowTransitionReport> place(WindowAction action,
                                                WindowTransitionFallbackMode mode = WindowTransitionFallbackMode::immediateAX)
    {
        reports.clear();
        std::optional<bool> finished;
        if (!service->perform(action, mode,
                              [&finished](bool succeeded) { finished = succeeded; }))
            return std::nullopt;
        if (!TestSupport::spinUntil([&] { return finished.has_value() && !service->isTilingAnimation(); }, 20000)
            || reports.size() != 1)
            return std::nullopt;
        return reports.first();
    }

    Size sizeSteps(xcb_window_t window)
    {
        xcb_size_hints_t hints{};
        xcb_icccm_get_wm_normal_hints_reply(connection().xcb(), xcb_icccm_get_wm_normal_hints(connection().xcb(), window),
                                            &hints, nullptr);
        const bool steps = hints.flags & XCB_ICCCM_SIZE_HINT_P_RESIZE_INC;
        return {steps ? std::max(1.0, double(hints.width_inc)) : 1.0, steps ? std::max(1.0, double(hints.height_inc)) : 1.0};
    }

    // The window's frame on the server is `expected`'s origin, short of its size by less than one
    // size step, and inside `area`.
    ::testing::AssertionResult fills(xcb_window_t window, const Rect &expected, const Rect &area)
    {
        const Rect shown = serverOuterFrame(window);
        const Size step = sizeSteps(window);
        const bool fits = shown.origin == expected.origin && shown.width() <= expected.width()
            && shown.width() > expected.width() - step.width && shown.height() <= expected.height()
            && shown.height() > expected.height() - step.height;
        if (fits && area.contains(shown))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "window 0x" << std::hex << window << std::dec << " shows "
                                             << toString(shown).toStdString() << ", expected "
                                             << toString(expected).toStdString() << " within steps "
                                             << step.width << "x" << step.height << " inside "
                                             << toString(area).toStdString() << "\n"
                                             << desktop.describeWindows().toStdString();
    }

    QList<X11TestClient> clients;
};

TEST_P(X11WindowManagerSmokeTest, LeftHalfThenACorner)
{
    const Rect area = visibleFrame();
    for (const WindowAction action : {WindowAction::leftHalf, WindowAction::bottomRight}) {
        SCOPED_TRACE(rawValue(action).toStdString());
        const Rect expected =
            *WindowLayoutDestination::frame(action, serverOuterFrame(focused()), area, preferences.snapGap.value());
        const auto report = place(action);
        ASSERT_TRUE(report) << "no report for the layout";
        EXPECT_EQ(report->placement, WindowPlacementOutcome::placed) << report->logDescription().toStdString();
        EXPECT_TRUE(fills(focused(), expected, area));
    }
}

TEST_P(X11WindowManagerSmokeTest, TileInColumns)
{
    const Rect area = visibleFrame();
    const QList<Rect> tiles = WindowLayoutDestination::tilingFrames(
        *windowTilingArrangementFromAction(WindowAction::tileColumns), 2, area, preferences.snapGap.value());
    const auto report = place(WindowAction::tileColumns);
    ASSERT_TRUE(report) << "no report for the tiling";
    EXPECT_EQ(report->placement, WindowPlacementOutcome::placed) << report->logDescription().toStdString();
    // Each window fills a column of its own.
    for (const X11TestClient &client : clients) {
        const Rect shown = serverOuterFrame(client.window);
        const Rect &column = shown.midX() < area.midX() ? tiles.value(0) : tiles.value(1);
        EXPECT_TRUE(fills(client.window, column, area));
    }
    EXPECT_NE(serverOuterFrame(clients.first().window).midX() < area.midX(),
              serverOuterFrame(focused()).midX() < area.midX())
        << "both windows in one column";
}

TEST_P(X11WindowManagerSmokeTest, NextMonitorOnTwoMonitors)
{
    ASSERT_TRUE(desktop.splitIntoTwoMonitors());
    ASSERT_TRUE(TestSupport::spinUntil([&] { return backend->displays().screens().size() == 2; }, 10000));
    const ScreenGeometry geometry(backend->displays());
    const Rect right = geometry.accessibilityRect(geometry.placementFrame(geometry.screens().value(1)));
    ASSERT_GE(right.minX(), 720) << toString(right).toStdString();
    preferences.windowAnimationsEnabled = false;
    const auto report = place(WindowAction::nextDisplay, WindowTransitionFallbackMode::sampledAX);
    ASSERT_TRUE(report) << "no report for the move";
    EXPECT_EQ(report->placement, WindowPlacementOutcome::placed) << report->logDescription().toStdString();
    const Rect shown = serverOuterFrame(focused());
    EXPECT_TRUE(right.contains(shown)) << toString(shown).toStdString() << " is not inside "
                                       << toString(right).toStdString() << "\n"
                                       << desktop.describeWindows().toStdString();
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, X11WindowManagerSmokeTest,
                         ::testing::Values(X11WindowManager::openbox, X11WindowManager::xfwm4, X11WindowManager::i3,
                                           X11WindowManager::fluxbox),
                         [](const ::testing::TestParamInfo<X11WindowManager> &info) {
                             return toString(info.param).toStdString();
                         });

} // namespace
} // namespace Vorazar
