/*
 * Runs a tiling placement against real X clients, once with resize polling and once without, and
 * compares the result with what the server shows. SetUp brings up the executor and the backend
 * before it starts the clients, and the order in which these start fixes the index that tiles,
 * callbacks and assertions share: 0 and 1 are xterms, 2 and 3 are clocks. place() runs the task to
 * its end and leaves the outcome in finished, observed and recoveries for the tests to read. In
 * the grid test each stage builds on the one before, as the publication check uses the frames the
 * placement reported.
 */
#include "Core/Accessibility/WindowAccessibilityExecutor.h"
#include "Core/Windows/WindowImmediatePlacement.h"
#include "Core/Windows/Tiling/WindowTilingPublication.h"
#include "Features/TilingAnimation/WindowTilingPlacement.h"
#include "Features/TilingAnimation/WindowTilingRaiseSequence.h"
#include "Platform/WindowServer.h"
#include "Platform/X11/X11Accessibility.h"
#include "Platform/X11/X11Backend.h"
#include "Platform/X11/X11Elements.h"
#include "Shared/QtScheduler.h"
#include "support/AwaitTask.h"
#include "x11/X11BackendFixture.h"

#include <gtest/gtest.h>

#include <xcb/xcb_icccm.h>

#include <QCoreApplication>

using namespace Vorazar;

namespace {

using Attribute = WindowAccessibilityAttribute;

// Two monitors; two xterms and two xclocks at one spot on the left one, tiled to a grid there
// through the executor's worker, read back and raised; the server is checked on the test's
// own connection.
class X11TilingPlacementTest
    : public X11BackendFixture
    , public testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        X11BackendFixture::SetUp();
        // A fatal failure in the base SetUp returns from that function alone, so it has to be
        // checked here before the desktop is used.
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(desktop.splitIntoTwoMonitors());
        auto opened = X11Accessibility::open(desktop.displayName(), {});
        ASSERT_TRUE(opened) << description(opened.error()).toStdString();
        mainAccessibility = std::move(*opened);
        const QString display = desktop.displayName();
        WindowAccessibilityExecutor::Options options;
        // The worker opens an accessibility object of its own from a copied display name, so the
        // closure needs nothing of the fixture. A failed open is handed over as null, without its
        // error.
        options.workerAccessibility = [display]() -> std::unique_ptr<Platform::Accessibility> {
            auto worker = X11Accessibility::open(display, {});
            return worker ? std::move(*worker) : nullptr;
        };
        executor = std::make_unique<WindowAccessibilityExecutor>(
            *mainAccessibility, std::int32_t(QCoreApplication::applicationPid()), std::move(options));
        executor->start();
        auto created = X11Backend::create(desktop.displayName());
        ASSERT_TRUE(created);
        backend = std::move(*created);
        ASSERT_TRUE(backend->start());

        for (int i = 0; i < 2; ++i) {
            auto term = desktop.startXterm({QStringLiteral("-geometry"), QStringLiteral("40x10+100+100")});
            ASSERT_TRUE(term) << term.error().toStdString();
            clients << *term;
        }
        for (int i = 0; i < 2; ++i) {
            auto clock = desktop.startXclock({150, 150, 200, 150});
            ASSERT_TRUE(clock) << clock.error().toStdString();
            clients << *clock;
        }
        // Keeps the start order, so windows[i] and clients[i] are the same client.
        for (const auto &client : clients)
            windows << client.window;
    }

    void TearDown() override
    {
        // googletest calls TearDown even when SetUp failed half way, so either pointer may still
        // be null.
        if (executor)
            executor->stop();
        if (backend)
            backend->stop();
    }

    WindowAccessibilityTarget target(xcb_window_t window)
    {
        return executor->target(X11Elements::window(window), window);
    }

    QList<Rect> gridTiles() const
    {
        // Row by row over the 720 by 900 left monitor: half of each side is 360 by 450, so index 1
        // starts at (360, 0) and index 2 at (0, 450).
        return {{0, 0, 360, 450}, {360, 0, 360, 450}, {0, 450, 360, 450}, {360, 450, 360, 450}};
    }

    // Connects a run to the fixture: each callback gets a window index, which is turned into an
    // executor target here, and the outcome is recorded in the members below.
    WindowTilingPlacement::RunClosures closures()
    {
        WindowTilingPlacement::RunClosures c;
        c.isCurrent = [] { return true; };
        c.ledger = std::make_shared<WindowFrameWriteLedger>();
        c.window = [](qsizetype) { return Platform::AXElement(); };
        c.verifyResizeBeforePosition = [] { return GetParam(); };
        c.read = [this](qsizetype i) { return executor->frame(target(windows[i])); };
        c.write = [this](qsizetype i, Attribute a) {
            // Runs before every write of a window, so a hook that should act once has to remember
            // that it did.
            if (beforeWrite)
                beforeWrite(i);
            return executor->write(a, target(windows[i]));
        };
        c.didSubmit = [](qsizetype, Rect) {};
        c.didSettleWrites = [] {};
        c.didObserve = [this](qsizetype, Rect) { ++observed; };
        c.willCorrect = [](qsizetype, Rect, Rect) {};
        c.recoverUnverifiedResize = [this](qsizetype, Rect, std::optional<Rect>) {
            ++recoveries;
            return true;
        };
        c.roundedSize = [this](qsizetype i, Size requested) {
            return WindowImmediatePlacement::platformRoundedSize(executor.get(), X11Elements::window(windows[i]),
                                                                 requested);
        };
        c.didFinish = [this](qsizetype i, std::optional<Rect> frame, bool verified,
                             std::optional<WindowAccessibilityWriteErrors>) {
            // A later report for the same index replaces the earlier one.
            finished.insert(i, {frame, verified});
        };
        return c;
    }

    // Gives the number the run returns, or nothing when it has not ended within 20 seconds. That
    // timeout is an EXPECT because the ASSERT macros cannot be used in a function that returns a
    // value.
    std::optional<int> place()
    {
        WindowTilingPlacement::RunGeometry geometry;
        geometry.destinations = gridTiles();
        geometry.displayFrame = {0, 0, 720, 900};
        geometry.visibleFrame = geometry.displayFrame;
        // The right monitor, which begins where the left one ends at x = 720.
        geometry.otherDisplayFrames = {{720, 0, 720, 900}};
        std::optional<int> placed;
        TestSupport::start(WindowTilingPlacement::run(scheduler, geometry, closures()), &placed);
        EXPECT_TRUE(TestSupport::spinUntil([&] { return placed.has_value(); }, 20000)) << "the placement did not end";
        return placed;
    }

    // Returns 0 when the list cannot be had, is empty or names no owner, so callers need to check
    // for a positive value.
    std::int32_t ownerOf(xcb_window_t window)
    {
        const auto list = backend->windowServer().copyWindowList(
            Platform::WindowListOption::includingWindow | Platform::WindowListOption::excludeDesktopElements, window);
        if (!list || list->isEmpty() || !list->first().ownerProcessIdentifier)
            return 0;
        return std::int32_t(*list->first().ownerProcessIdentifier);
    }

    QtScheduler scheduler;
    // Declared before the executor that is built on it: members are destroyed in reverse order, so
    // the executor goes first.
    std::unique_ptr<Platform::Accessibility> mainAccessibility;
    std::unique_ptr<WindowAccessibilityExecutor> executor;
    std::unique_ptr<X11Backend> backend;
    QList<X11TestClient> clients;
    QList<xcb_window_t> windows;
    // By window index: the frame reported at the end, if there was one, and whether it was
    // verified.
    QHash<qsizetype, std::pair<std::optional<Rect>, bool>> finished;
    // Empty unless a test sets it.
    std::function<void(qsizetype)> beforeWrite;
    int observed = 0;
    int recoveries = 0; // resizes not verified in time
};

TEST_P(X11TilingPlacementTest, TilesRaisesAndPublishesAGrid)
{
    EXPECT_EQ(place(), 4);
    const QList<Rect> tiles = gridTiles();
    // The clocks are to fill their tiles, give or take less than a few points: index 2 may start
    // at y 446 to 454 for a tile at 450.
    for (qsizetype i = 2; i < 4; ++i) {
        SCOPED_TRACE(i);
        const Rect shown = serverOuterFrame(windows[i]);
        EXPECT_NEAR(shown.minX(), tiles[i].minX(), 4);
        EXPECT_NEAR(shown.minY(), tiles[i].minY(), 4);
        EXPECT_NEAR(shown.width(), tiles[i].width(), 4);
        EXPECT_NEAR(shown.height(), tiles[i].height(), 4);
    }
    // An xterm keeps whole character cells, so it starts exactly at the tile and falls short of
    // its size by less than one increment. With an increment of 6, a 360 wide tile allows widths
    // from 355 to 360.
    for (qsizetype i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        xcb_size_hints_t hints{};
        ASSERT_TRUE(xcb_icccm_get_wm_normal_hints_reply(
            connection().xcb(), xcb_icccm_get_wm_normal_hints(connection().xcb(), windows[i]), &hints, nullptr));
        const Rect shown = serverOuterFrame(windows[i]);
        EXPECT_EQ(shown.origin, tiles[i].origin);
        EXPECT_LE(shown.width(), tiles[i].width());
        EXPECT_LE(shown.height(), tiles[i].height());
        EXPECT_GT(shown.width(), tiles[i].width() - hints.width_inc);
        EXPECT_GT(shown.height(), tiles[i].height() - hints.height_inc);
    }
    if (GetParam()) {
        // One observation for each of the four windows would make 4, so a higher count means that
        // some window was observed more than once.
        EXPECT_GT(observed, 4) << "resize polls read the windows before their positions";
    }
    EXPECT_EQ(recoveries, 0) << "the xterms land at their rounding of the tile";

    // Raised back to front: index 0 ends in front.
    std::optional<bool> raised;
    TestSupport::start(WindowTilingRaiseSequence::raiseBackToFront(
                           scheduler, windows.size(), [] { return true; }, [] {},
                           [this](qsizetype i) { return executor->raise(target(windows[i])); }),
                       &raised);
    ASSERT_TRUE(TestSupport::spinUntil([&] { return raised.has_value(); }, 10000));
    EXPECT_EQ(raised, true);
    const auto stackingAtom = connection().ewmh()->_NET_CLIENT_LIST_STACKING;
    // The window manager updates this list in its own time, so the order is awaited instead of
    // read once.
    ASSERT_TRUE(desktop.waitUntil([&] {
        const auto stacking = rootProperty(stackingAtom, XCB_ATOM_WINDOW);
        // Also keeps the end() - 4 below inside the list.
        if (stacking.size() < 4)
            return false;
        // Bottom to top: the last four are the participants, last index lowest.
        const std::vector<uint32_t> top(stacking.end() - 4, stacking.end());
        return top == std::vector<uint32_t>{windows[3], windows[2], windows[1], windows[0]};
    })) << desktop.describeWindows().toStdString();

    // Published at the frames the windows landed at, at once; 5 points off is refused.
    QList<WindowTilingAnimationController::Item> items;
    for (qsizetype i = 0; i < windows.size(); ++i) {
        // Checked before the frame is dereferenced in the next line.
        ASSERT_TRUE(finished.value(i).first);
        items << WindowTilingAnimationController::Item{windows[i], ownerOf(windows[i]), {}, *finished.value(i).first};
        EXPECT_GT(items.last().ownerProcessIdentifier, 0);
    }
    int reads = 0;
    const auto verify = [&](QList<WindowTilingAnimationController::Item> list) {
        // Reset on each call, so the count belongs to one verification.
        reads = 0;
        std::optional<bool> published;
        TestSupport::start(WindowTilingPublication::verifyTilingPublication(
                               scheduler, backend->windowServer(), list, list.size(), [] { return true; },
                               [&](WindowTilingPublication::Snapshot) { ++reads; }),
                           &published);
        EXPECT_TRUE(TestSupport::spinUntil([&] { return published.has_value(); }));
        return published;
    };
    EXPECT_EQ(verify(items), true);
    // Frames that match are accepted from the first snapshot.
    EXPECT_EQ(reads, 1);
    items[2].destination = items[2].destination.offsetBy(5, 0);
    EXPECT_EQ(verify(items), false);
    // A mismatch is not refused at once: five snapshots are taken before the answer is false.
    EXPECT_EQ(reads, 5);
}

// Kills clock 2 right before its first write and waits until the server has no frame for it, so
// that write goes to a window already gone.
TEST_P(X11TilingPlacementTest, AClientKilledMidRunEndsWithoutACrash)
{
    bool killed = false;
    beforeWrite = [&](qsizetype i) {
        // More writes may follow for this index, and the client can be killed just once.
        if (i == 2 && !killed) {
            killed = true;
            ASSERT_TRUE(desktop.killClient(clients[2]));
            desktop.waitUntil([&] { return serverOuterFrame(windows[2]).isNull(); });
        }
    };
    const auto placed = place();
    ASSERT_TRUE(placed);
    EXPECT_LE(*placed, 3);
    // A missing entry reads as no frame and false, so this holds too if no end was reported for
    // the window.
    EXPECT_FALSE(finished.value(2).second);
    // The window after the lost one is still placed and verified.
    EXPECT_TRUE(finished.value(3).second);
    // The one-window list of a window that is gone is empty, not a failure.
    const auto gone = backend->windowServer().copyWindowList(
        Platform::WindowListOption::includingWindow | Platform::WindowListOption::excludeDesktopElements, windows[2]);
    ASSERT_TRUE(gone);
    EXPECT_TRUE(gone->isEmpty());
}

INSTANTIATE_TEST_SUITE_P(ResizeVerification, X11TilingPlacementTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool> &info) {
                             // Becomes the last part of the test's name, so a failure tells which
                             // mode it ran in.
                             return info.param ? "resizePolls" : "noResizePolls";
                         });

} // namespace
