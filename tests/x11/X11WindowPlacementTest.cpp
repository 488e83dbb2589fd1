#include "Core/Windows/ScreenGeometry.h"
#include "Core/Windows/WindowManagerService.h"
#include "Features/Layouts/WindowLayoutDestination.h"
#include "Platform/X11/X11Backend.h"
#include "Platform/X11/X11Elements.h"
#include "Platform/X11/X11WindowState.h"
#include "Preferences/PreferencesStore.h"
#include "Shared/InMemoryUserDefaults.h"
#include "Shared/NotificationCenter.h"
#include "Shared/QtScheduler.h"
#include "support/AwaitTask.h"
#include "x11/X11WindowServiceFixture.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <xcb/xcb_icccm.h>

using namespace Vorazar;

namespace {

// Layouts placed by the window service on a real server, for a window that takes any size
// (xclock) and one that sizes itself in character cells (xterm).
class X11WindowPlacementTest : public X11WindowServiceFixture<QtScheduler> {
protected:
    using X11WindowServiceFixture::X11WindowServiceFixture;

    // Performs the layout on the focused window and waits for its one report.
    std::optional<WindowTransitionReport> place(WindowAction action)
    {
        reports.clear();
        std::optional<bool> finished;
        if (!service->perform(action, WindowTransitionFallbackMode::immediateAX,
                              [&finished](bool succeeded) { finished = succeeded; }))
            return std::nullopt;
        if (!TestSupport::spinUntil([&] { return finished.has_value(); }, 10000) || reports.size() != 1)
            return std::nullopt;
        return reports.first();
    }
};

// Right after the left half, the right half: a window in cells keeps the size it had there.
const WindowAction layouts[] = {WindowAction::leftHalf, WindowAction::rightHalf, WindowAction::rightThird,
                                WindowAction::maximize, WindowAction::center};

TEST_F(X11WindowPlacementTest, XclockLandsOnEachLayoutFrame)
{
    auto clock = desktop.startXclock({300, 200, 200, 150});
    ASSERT_TRUE(clock) << clock.error().toStdString();
    // xclock takes no input focus: it is the window commands act on through the backend's hook.
    WindowManagerService::Collaborators collaborators;
    collaborators.interactionBackend = WindowInteractionBackend::live(
        backend->accessibility(), [] { return false; }, [] { return false; });
    collaborators.interactionBackend->focusedWindow = [window = clock->window] {
        return std::optional(X11Elements::window(window));
    };
    makeService(std::move(collaborators));
    for (WindowAction action : layouts) {
        SCOPED_TRACE(rawValue(action).toStdString());
        const Rect start = serverOuterFrame(clock->window);
        const Rect expected =
            *WindowLayoutDestination::frame(action, start, visibleFrame(), preferences.snapGap.value());
        const std::optional<WindowTransitionReport> report = place(action);
        ASSERT_TRUE(report);
        EXPECT_EQ(report->placement, WindowPlacementOutcome::placed) << report->logDescription().toStdString();
        EXPECT_EQ(serverOuterFrame(clock->window), expected) << desktop.describeWindows().toStdString();
    }
}

// xterm keeps whole character cells: each layout's origin, and a size within one cell below
// the layout's, the size the report adopts.
TEST_F(X11WindowPlacementTest, XtermLandsByItsCellSizes)
{
    auto term = desktop.startXterm({QStringLiteral("-geometry"), QStringLiteral("60x15+500+300")});
    ASSERT_TRUE(term) << term.error().toStdString();
    ASSERT_TRUE(desktop.waitUntil([&] { return activeWindow() == term->window; }))
        << desktop.describeWindows().toStdString();
    xcb_size_hints_t hints{};
    ASSERT_TRUE(xcb_icccm_get_wm_normal_hints_reply(
        connection().xcb(), xcb_icccm_get_wm_normal_hints(connection().xcb(), term->window), &hints, nullptr));
    for (WindowAction action : layouts) {
        SCOPED_TRACE(rawValue(action).toStdString());
        const Rect start = serverOuterFrame(term->window);
        const Rect expected =
            *WindowLayoutDestination::frame(action, start, visibleFrame(), preferences.snapGap.value());
        const std::optional<WindowTransitionReport> report = place(action);
        ASSERT_TRUE(report);
        EXPECT_EQ(report->placement, WindowPlacementOutcome::placed) << report->logDescription().toStdString();
        const Rect landed = serverOuterFrame(term->window);
        EXPECT_EQ(landed.origin, expected.origin) << desktop.describeWindows().toStdString();
        EXPECT_LE(landed.width(), expected.width());
        EXPECT_GT(landed.width(), expected.width() - hints.width_inc);
        EXPECT_LE(landed.height(), expected.height());
        EXPECT_GT(landed.height(), expected.height() - hints.height_inc);
        EXPECT_EQ(report->observedFrame, landed);
    }
}

// i3 as the suite's i3-config has it, except that windows tile (the line that floats every window
// is left out).
class X11I3PlacementTest : public X11WindowPlacementTest {
protected:
    X11I3PlacementTest()
        : X11WindowPlacementTest(options())
    {
    }

    static X11TestDesktopOptions options()
    {
        static QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("i3-tiling-config"));
        QFile source(QStringLiteral(VORAZAR_X11_TEST_SOURCE_DIR) + QStringLiteral("/i3-config"));
        QFile config(path);
        if (source.open(QIODevice::ReadOnly) && config.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            for (const QByteArray &line : source.readAll().split('\n'))
                if (!line.startsWith("for_window"))
                    config.write(line + '\n');
        }
        X11TestDesktopOptions options;
        options.windowManagerKind = X11WindowManager::i3;
        options.windowManagerConfig = path;
        return options;
    }
};

// A window i3 tiles cannot be moved; once the user floats it while we run, a layout key moves it.
TEST_F(X11I3PlacementTest, AWindowFloatedWhileWeRunIsPlaced)
{
    auto term = desktop.startXterm();
    ASSERT_TRUE(term) << term.error().toStdString();
    ASSERT_TRUE(desktop.waitUntil([&] { return activeWindow() == term->window; }))
        << desktop.describeWindows().toStdString();
    // Refused before anything moves: the report is the answer.
    reports.clear();
    service->perform(WindowAction::leftHalf, WindowTransitionFallbackMode::immediateAX);
    ASSERT_TRUE(TestSupport::spinUntil([&] { return !reports.isEmpty(); }, 10000));
    EXPECT_EQ(reports[0].placement, WindowPlacementOutcome::failed) << reports[0].logDescription().toStdString();
    EXPECT_EQ(reports[0].failureReason(), WindowAnimationFailureReason::frameNotSettable);

    ASSERT_TRUE(desktop.run(QStringLiteral("i3-msg"), {QStringLiteral("[id=%1] floating enable").arg(term->window)}));
    const xcb_atom_t floating = connection().atom("I3_FLOATING_WINDOW");
    ASSERT_TRUE(desktop.waitUntil([&] {
        return connection()
                   .property32(term->window, floating, XCB_ATOM_CARDINAL)
                   .value_or(std::vector<uint32_t>{})
                   .size()
            == 1;
    }));
    const Rect expected = *WindowLayoutDestination::frame(WindowAction::leftHalf, serverOuterFrame(term->window),
                                                          visibleFrame(), preferences.snapGap.value());
    const std::optional<WindowTransitionReport> report = place(WindowAction::leftHalf);
    ASSERT_TRUE(report);
    EXPECT_EQ(report->placement, WindowPlacementOutcome::placed) << report->logDescription().toStdString();
    EXPECT_EQ(serverOuterFrame(term->window).origin, expected.origin) << desktop.describeWindows().toStdString();
}

// marco as installed takes RESIZE out of a maximized window's allowed actions, but lets it be
// un-maximized: a layout key restores the window and places it. Its frame window reaches beyond
// the frame it declares, which is the one placed.
class X11MarcoPlacementTest : public X11WindowPlacementTest {
protected:
    X11MarcoPlacementTest()
        : X11WindowPlacementTest(X11TestDesktopOptions{.windowManagerKind = X11WindowManager::marco})
    {
    }
};

TEST_F(X11MarcoPlacementTest, AMaximizedWindowIsRestoredAndPlaced)
{
    auto term = desktop.startXterm({QStringLiteral("-geometry"), QStringLiteral("60x15+300+200")});
    ASSERT_TRUE(term) << term.error().toStdString();
    ASSERT_TRUE(desktop.waitUntil([&] { return activeWindow() == term->window; }))
        << desktop.describeWindows().toStdString();
    const xcb_ewmh_connection_t &ewmh = *connection().ewmh();
    const auto allows = [&](xcb_atom_t action) {
        const auto actions = connection().property32(term->window, ewmh._NET_WM_ALLOWED_ACTIONS, XCB_ATOM_ATOM);
        return actions && std::find(actions->begin(), actions->end(), action) != actions->end();
    };
    X11Requests::changeState(connection(), term->window, true, ewmh._NET_WM_STATE_MAXIMIZED_VERT,
                             ewmh._NET_WM_STATE_MAXIMIZED_HORZ);
    ASSERT_TRUE(desktop.waitUntil([&] {
        return hasState(term->window, ewmh._NET_WM_STATE_MAXIMIZED_VERT)
            && hasState(term->window, ewmh._NET_WM_STATE_MAXIMIZED_HORZ) && !allows(ewmh._NET_WM_ACTION_RESIZE);
    })) << "marco keeps RESIZE for a maximized window";
    ASSERT_TRUE(allows(ewmh._NET_WM_ACTION_MAXIMIZE_HORZ) && allows(ewmh._NET_WM_ACTION_MAXIMIZE_VERT));

    const Rect expected = *WindowLayoutDestination::frame(WindowAction::leftHalf, serverDeclaredFrame(term->window),
                                                          visibleFrame(), preferences.snapGap.value());
    const std::optional<WindowTransitionReport> report = place(WindowAction::leftHalf);
    ASSERT_TRUE(report);
    EXPECT_EQ(report->placement, WindowPlacementOutcome::placed) << report->logDescription().toStdString();
    EXPECT_FALSE(hasState(term->window, ewmh._NET_WM_STATE_MAXIMIZED_VERT));
    EXPECT_FALSE(hasState(term->window, ewmh._NET_WM_STATE_MAXIMIZED_HORZ));
    const Rect landed = serverDeclaredFrame(term->window);
    EXPECT_EQ(landed.origin, expected.origin) << desktop.describeWindows().toStdString();
    EXPECT_LE(landed.width(), expected.width()) << "the window keeps no maximized size";
}

} // namespace
