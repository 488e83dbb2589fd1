#include "Core/Windows/WindowManagerService.h"
#include "Features/Layouts/WindowLayoutDestination.h"
#include "Core/Windows/Tiling/WindowTilingCoordinator.h"
#include "Features/Layouts/WindowTilingArrangement.h"
#include "Platform/X11/X11WindowState.h"
#include "Shared/QtScheduler.h"
#include "support/AwaitTask.h"
#include "x11/X11ListPadder.h"
#include "x11/X11WindowServiceFixture.h"

#include <gtest/gtest.h>

#include <xcb/xcb_icccm.h>

using namespace Vorazar;

namespace {

using Animation = WindowTransitionAnimationOutcome;
using Reason = WindowAnimationFailureReason;

// Three xterms and an xclock tiled by the window service on a real server: the frames the
// server shows, the status text, the report and the stacking.
class X11WindowTilingTest : public X11WindowServiceFixture<QtScheduler> {
protected:
    void SetUp() override
    {
        X11WindowServiceFixture::SetUp();
        if (HasFatalFailure())
            return;
        // The xclock first: it takes no focus, and the last xterm has it.
        auto clock = desktop.startXclock({300, 260, 200, 150});
        ASSERT_TRUE(clock) << clock.error().toStdString();
        clients << *clock;
        for (int i = 0; i < 3; ++i) {
            auto term = desktop.startXterm(
                {QStringLiteral("-geometry"), QStringLiteral("40x10+%1+%2").arg(80 + 60 * i).arg(80 + 40 * i)});
            ASSERT_TRUE(term) << term.error().toStdString();
            clients << *term;
        }
        ASSERT_TRUE(desktop.waitUntil([&] { return activeWindow() == clients.last().window; }))
            << desktop.describeWindows().toStdString();
    }

    // Performs the action and waits for its report and the run's end.
    void tile(WindowAction action)
    {
        reports.clear();
        ASSERT_TRUE(service->perform(action, WindowTransitionFallbackMode::immediateAX));
        ASSERT_TRUE(
            TestSupport::spinUntil([&] { return !reports.isEmpty() && !service->tiling().isTilingAnimation(); }, 20000))
            << "the tiling did not end";
    }

    QList<Rect> tiles(WindowAction action, int count)
    {
        return WindowLayoutDestination::tilingFrames(*windowTilingArrangementFromAction(action), count, visibleFrame(),
                                                     preferences.snapGap.value());
    }

    // The tile the window's frame fills: at its origin, and short of it by less than one size
    // step (xterm sizes itself in character cells).
    std::optional<qsizetype> tileOf(xcb_window_t window, const QList<Rect> &candidates)
    {
        xcb_size_hints_t hints{};
        xcb_icccm_get_wm_normal_hints_reply(connection().xcb(),
                                            xcb_icccm_get_wm_normal_hints(connection().xcb(), window), &hints, nullptr);
        const double widthStep = std::max(1, int(hints.width_inc));
        const double heightStep = std::max(1, int(hints.height_inc));
        const Rect shown = serverOuterFrame(window);
        for (qsizetype i = 0; i < candidates.size(); ++i) {
            const Rect &tile = candidates[i];
            if (shown.origin == tile.origin && shown.width() <= tile.width() && shown.width() > tile.width() - widthStep
                && shown.height() <= tile.height() && shown.height() > tile.height() - heightStep)
                return i;
        }
        return std::nullopt;
    }

    // Each window fills a tile of its own.
    void expectTiled(const QList<xcb_window_t> &windows, const QList<Rect> &candidates)
    {
        QSet<qsizetype> taken;
        for (xcb_window_t window : windows) {
            const auto tile = tileOf(window, candidates);
            EXPECT_TRUE(tile) << "window " << window << " is not in a tile\n"
                              << desktop.describeWindows().toStdString();
            if (tile) {
                EXPECT_FALSE(taken.contains(*tile)) << "two windows share tile " << *tile;
            }
            if (tile)
                taken.insert(*tile);
        }
    }

    QList<xcb_window_t> windows() const
    {
        QList<xcb_window_t> list;
        for (const auto &client : clients)
            list << client.window;
        return list;
    }

    QList<X11TestClient> clients;
};

TEST_F(X11WindowTilingTest, FourWindowsInColumnsThenThreeAfterOneIsKilled)
{
    tile(WindowAction::tileColumns);
    expectTiled(windows(), tiles(WindowAction::tileColumns, 4));
    EXPECT_EQ(service->lastActionDescription().value(), QStringLiteral("Tile in Columns · 4 windows"));
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0].placement, WindowPlacementOutcome::placed) << reports[0].logDescription().toStdString();
    EXPECT_EQ(reports[0].animation, Animation::immediate(Reason::screenRecordingDenied));
    // The focused window is participant 0, raised last: in front.
    EXPECT_TRUE(desktop.waitUntil([&] { return topWindow() == clients.last().window; }))
        << desktop.describeWindows().toStdString();

    ASSERT_TRUE(desktop.killClient(clients[2]));
    ASSERT_TRUE(desktop.waitUntil([&] { return !isManaged(clients[2].window); }));
    clients.removeAt(2);
    tile(WindowAction::tileColumns);
    expectTiled(windows(), tiles(WindowAction::tileColumns, 3));
    EXPECT_EQ(service->lastActionDescription().value(), QStringLiteral("Tile in Columns · 3 windows"));
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0].placement, WindowPlacementOutcome::placed) << reports[0].logDescription().toStdString();
}

// A client wrote made-up ids into the client list once, after the real windows, in front of them
// past the bound of ids read, or around them: the stacking list names them, so every window is
// tiled (in columns and rows by turns, so each case moves them).
TEST_F(X11WindowTilingTest, EveryWindowIsTiledWhereverAClientPaddedTheClientList)
{
    std::uint32_t firstMadeUp = X11ListPadder::firstMadeUpId;
    bool columns = true;
    for (const X11PaddingCase &padding : x11PaddingWrittenOnce) {
        if (padding.stackingToo)
            continue; // only the active window is named
        SCOPED_TRACE(padding.name);
        ASSERT_TRUE(x11PadListsOnce(connection(), padding, firstMadeUp));
        firstMadeUp += padding.count;
        const WindowAction action = columns ? WindowAction::tileColumns : WindowAction::tileRows;
        columns = !columns;
        tile(action);
        ASSERT_EQ(reports.size(), 1);
        EXPECT_EQ(reports[0].placement, WindowPlacementOutcome::placed) << reports[0].logDescription().toStdString();
        expectTiled(windows(), tiles(action, 4));
    }
}

// The xterm the user moved into stays active after any tiling, though the last tiling of the same
// windows put another xterm first (and raising activates on openbox); a main layout gives it the
// main tile.
TEST_F(X11WindowTilingTest, TheActiveWindowStaysActiveAndTakesTheMainTile)
{
    tile(WindowAction::tileColumns);
    ASSERT_TRUE(desktop.waitUntil([&] { return activeWindow() == clients.last().window; }))
        << desktop.describeWindows().toStdString();
    const xcb_window_t chosen = clients[1].window;
    X11Requests::activate(connection(), chosen);
    connection().flush();
    ASSERT_TRUE(desktop.waitUntil([&] { return activeWindow() == chosen; })) << desktop.describeWindows().toStdString();

    for (const WindowAction action : {WindowAction::tileColumns, WindowAction::tileMainLeft}) {
        SCOPED_TRACE(rawValue(action).toStdString());
        tile(action);
        ASSERT_EQ(reports.size(), 1);
        EXPECT_EQ(reports[0].placement, WindowPlacementOutcome::placed) << reports[0].logDescription().toStdString();
        EXPECT_TRUE(desktop.waitUntil([&] { return activeWindow() == chosen && topWindow() == chosen; }))
            << desktop.describeWindows().toStdString();
        expectTiled(windows(), tiles(action, 4));
        if (action == WindowAction::tileMainLeft) {
            EXPECT_EQ(tileOf(chosen, tiles(action, 4)), 0);
        }
    }
}

// An xterm killed once the run has begun writing, before its own frame changed: the run proves
// it closed and hands the others over, which are tiled anew in three rows, reported once.
TEST_F(X11WindowTilingTest, AWindowKilledMidRunLeavesTheOthersPlaced)
{
    QHash<xcb_window_t, Rect> starts;
    for (xcb_window_t window : windows())
        starts.insert(window, serverOuterFrame(window));
    const X11TestClient victim = clients[1];
    bool killed = false;
    ASSERT_TRUE(service->perform(WindowAction::tileRows, WindowTransitionFallbackMode::immediateAX));
    ASSERT_TRUE(TestSupport::spinUntil(
        [&] {
            if (!killed && serverOuterFrame(victim.window) == starts.value(victim.window)
                && std::ranges::any_of(windows(),
                                       [&](xcb_window_t w) { return serverOuterFrame(w) != starts.value(w); })) {
                killed = true;
                EXPECT_TRUE(desktop.killClient(victim));
            }
            return !reports.isEmpty() && !service->tiling().isTilingAnimation();
        },
        20000))
        << "the tiling did not end";
    ASSERT_TRUE(killed) << "the run ended before the kill: " << reports.value(0).logDescription().toStdString();
    ASSERT_TRUE(desktop.waitUntil([&] { return !isManaged(victim.window); }));
    clients.removeAt(1);
    expectTiled(windows(), tiles(WindowAction::tileRows, 3));
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0].placement, WindowPlacementOutcome::placed) << reports[0].logDescription().toStdString();
}

// Monitors deleted and set again while the service runs (xrandr --delmonitor, then --setmonitor:
// no RandR event, only the root's ConfigureNotify), their frames the same, the primary flag moved:
// the windows on the left monitor, 900 wide beside a right one of 540, tile there each time,
// reported placed.
TEST_F(X11WindowTilingTest, WindowsTileOnTheirMonitorSetAgainWithThePrimaryFlagMoved)
{
    ASSERT_TRUE(desktop.splitIntoTwoMonitors(900));
    const std::optional<std::uint32_t> left = backend->displays().mainDisplayID();
    ASSERT_TRUE(left);
    const auto setLeftAgain = [&](const QString &name) {
        return desktop.run(QStringLiteral("xrandr"),
                           {QStringLiteral("--delmonitor"), QStringLiteral("left"), QStringLiteral("--setmonitor"),
                            name, QStringLiteral("900/238x900/238+0+0"), QStringLiteral("screen")});
    };
    struct Step {
        const char *what;
        std::function<std::expected<void, QString>()> change;
        bool leftPrimary;
        WindowAction action;
    };
    const Step steps[] = {
        {"as split", {}, true, WindowAction::tileColumns},
        // Listed last now, the left monitor still holds the output.
        {"set again without the flag", [&] { return setLeftAgain(QStringLiteral("left")); }, true,
         WindowAction::tileRows},
        // The origin of the accessibility space moves to the right monitor.
        {"the right one set again as the primary", [&] { return desktop.setRightMonitorPrimary(true); }, false,
         WindowAction::tileColumns},
        {"set again as the primary", [&] { return setLeftAgain(QStringLiteral("*left")); }, true,
         WindowAction::tileRows},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        if (step.change) {
            ASSERT_TRUE(step.change());
            ASSERT_TRUE(
                desktop.waitUntil([&] { return (backend->displays().mainDisplayID() == left) == step.leftPrimary; }));
        }
        tile(step.action);
        ASSERT_EQ(reports.size(), 1);
        EXPECT_EQ(reports[0].placement, WindowPlacementOutcome::placed) << reports[0].logDescription().toStdString();
        // In root coordinates: the left monitor's tiles.
        expectTiled(windows(),
                    WindowLayoutDestination::tilingFrames(*windowTilingArrangementFromAction(step.action), 4,
                                                          Rect(0, 0, 900, 900), preferences.snapGap.value()));
    }
}

} // namespace
