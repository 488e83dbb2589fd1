/*
 * Covers the separate steps of a tiling run: the order windows are tiled in, which tile goes to
 * which window, the write sessions opened around an operation, and the check that the window
 * server shows the result. The ordering tests call plain functions, with the remembered order
 * passed in and out as an argument. The other two groups run coroutines on a VirtualScheduler over
 * a simulated desktop, so pauses cost no real time and their length can be asserted exactly. Their
 * fixtures record what happened, in a log or a list of snapshots, and the tests compare those
 * records.
 */
#include "Core/Accessibility/WindowAccessibilityExecutor.h"
#include "Core/Windows/Tiling/WindowTilingFrameWriteSessions.h"
#include "Core/Windows/Tiling/WindowTilingPublication.h"
#include "Core/Windows/Tiling/WindowTilingSelection.h"
#include "Platform/Sim/SimApplication.h"
#include "Platform/Sim/SimDesktop.h"
#include "Platform/Sim/SimWindow.h"
#include "Shared/VirtualScheduler.h"
#include "support/AwaitTask.h"

#include <gtest/gtest.h>

#include <limits>

namespace Vorazar {
namespace {

// The calls share one stored order and build on each other, so moving or removing one changes what
// the later ones start from.
TEST(WindowTilingOrder, StableAndRetainedOrders)
{
    using WindowTilingSelection::Order;
    auto descriptor = [](std::uint32_t id, std::int32_t pid) {
        WindowDescriptor d;
        d.windowID = id;
        d.processIdentifier = pid;
        return d;
    };
    auto ids = [](const QList<WindowDescriptor> &windows) {
        QList<std::uint32_t> list;
        for (const auto &w : windows)
            list << w.windowID.value_or(0);
        return list;
    };
    // Empty before the first tiling; stableTilingWindows both reads it and writes it back.
    std::optional<Order> stored;
    const QList<WindowDescriptor> first{descriptor(1, 10), descriptor(2, 10), descriptor(3, 11)};
    EXPECT_EQ(ids(WindowTilingSelection::stableTilingWindows(first, 5u, std::nullopt, stored)),
              (QList<std::uint32_t>{1, 2, 3}));
    // Another window in front the second time: the first tiling's order comes back.
    const QList<WindowDescriptor> again{descriptor(3, 11), descriptor(1, 10), descriptor(2, 10)};
    EXPECT_EQ(ids(WindowTilingSelection::stableTilingWindows(again, 5u, std::nullopt, stored)),
              (QList<std::uint32_t>{1, 2, 3}));
    // Another display, another owner, or a retained order decide otherwise.
    EXPECT_EQ(ids(WindowTilingSelection::stableTilingWindows(again, 6u, std::nullopt, stored)),
              (QList<std::uint32_t>{3, 1, 2}));
    // The new display has replaced the remembered one, so display 5's order is gone from here on.
    EXPECT_EQ(stored->displayID, 6u);
    // Window 3 now belongs to process 99 instead of 11. A window number with another owner does
    // not count as the same window, so the stored 3, 1, 2 is dropped and the given order 1, 3, 2
    // stands.
    const QList<WindowDescriptor> reowned{descriptor(1, 10), descriptor(3, 99), descriptor(2, 10)};
    EXPECT_EQ(ids(WindowTilingSelection::stableTilingWindows(reowned, 6u, std::nullopt, stored)),
              (QList<std::uint32_t>{1, 3, 2}));
    // The retained order beats both the given and the stored one, and it is stored in turn: the
    // next call, led by window 3, finds 2 ahead of 1, which comes from 2, 3, 1.
    EXPECT_EQ(ids(WindowTilingSelection::stableTilingWindows(again, 6u, QList<std::uint32_t>{2, 3, 1}, stored)),
              (QList<std::uint32_t>{2, 3, 1}));
    // The leading window goes first, the others keep the stored order; that order is stored.
    EXPECT_EQ(ids(WindowTilingSelection::stableTilingWindows(again, 6u, std::nullopt, stored, 3u)),
              (QList<std::uint32_t>{3, 2, 1}));
    EXPECT_EQ(stored->windowIDs, (QList<std::uint32_t>{3, 2, 1}));
    // Window 42 is not among the windows, so a leading ID without a match leaves the stored order
    // as it is.
    EXPECT_EQ(ids(WindowTilingSelection::stableTilingWindows(again, 6u, std::nullopt, stored, 42u)),
              (QList<std::uint32_t>{3, 2, 1}));
    // A window without a number cannot be remembered. Both windows are still returned, but the
    // stored order is cleared instead of being kept half filled.
    WindowDescriptor unnumbered;
    EXPECT_EQ(
        WindowTilingSelection::stableTilingWindows({unnumbered, descriptor(1, 10)}, 6u, std::nullopt, stored).size(),
        2);
    EXPECT_FALSE(stored);

    // ID 1 occurs twice, so the IDs cannot tell the windows apart and the given order is kept;
    // following the stored order would have put index 2 first.
    EXPECT_EQ(WindowTilingSelection::stableIndices({1, 1, 2}, QList<std::uint32_t>{2, 1, 1}),
              (QList<qsizetype>{0, 1, 2}));
    // The results are positions in the first list, not window IDs: the entry without an ID is
    // passed over, which leaves 0 and 2.
    EXPECT_EQ(WindowTilingSelection::participantIndices({1u, std::nullopt, 3u}, {1, 2, 3}), (QList<qsizetype>{0, 2}));
    EXPECT_TRUE(WindowTilingSelection::participantIndices({1u, 3u}, {}).isEmpty());

    const WindowTilingSelection::Owners owners{{1, 10}, {2, 11}};
    // The same owners go in for all three owner arguments, so the cases below vary the owners
    // themselves, the windows on screen and the matching ones, not a disagreement between the
    // maps.
    const auto retained = [&](WindowTilingSelection::Owners expectedOwners, QSet<std::uint32_t> onScreen,
                              QSet<std::uint32_t> matching) {
        return WindowTilingSelection::retainedParticipantIndices({1, 2}, expectedOwners, {2u, 1u}, expectedOwners,
                                                                 expectedOwners, onScreen, matching);
    };
    // The two ID lists run in opposite directions, 1, 2 against 2, 1, hence the positions 1, 0.
    EXPECT_EQ(retained(owners, {1, 2}, {1, 2}), (QList<qsizetype>{1, 0}));
    // Owner 0 is refused even though the three maps agree on it.
    EXPECT_EQ(retained({{1, 10}, {2, 0}}, {1, 2}, {1, 2}), std::nullopt);
    // One window off screen gives up the whole set; there is no partial answer with the window
    // that remains.
    EXPECT_EQ(retained(owners, {1}, {1, 2}), std::nullopt);
    EXPECT_EQ(retained(owners, {1, 2}, {1}), std::nullopt); // closed and reopened under a new element
}

TEST(WindowTilingOrder, NearestDestinations)
{
    // A two by two grid of 500 by 400 tiles: a and b on top, c and d below.
    const Rect a{0, 0, 500, 400}, b{500, 0, 500, 400}, c{0, 400, 500, 400}, d{500, 400, 500, 400};
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char *name;
        QList<Rect> sources;
        QList<Rect> destinations;
        std::optional<WindowTilingArrangement> arrangement;
        QList<Rect> expected;
    };
    // In the grid case the source {600, 500, 300, 200} is centred on (750, 600), exactly the
    // centre of d, so d comes first in the result. With equal distances both sources are centred
    // on (500, 200), 250 points from a and from b, so the tile order settles it. With mainLeft the
    // first window lies on the right but still gets the main tile. Infinite sizes and lists of
    // different lengths return the destinations as they came.
    const Case cases[] = {
        {"one window", {{900, 700, 10, 10}}, {a}, std::nullopt, {a}},
        {"windows go to the nearest tiles",
         {{600, 500, 300, 200}, {10, 10, 100, 100}, {600, 10, 100, 100}, {10, 500, 100, 100}},
         {a, b, c, d},
         WindowTilingArrangement::grid,
         {d, a, b, c}},
        {"equal distances keep the tile order", {{450, 0, 100, 400}, {450, 0, 100, 400}}, {a, b}, std::nullopt, {a, b}},
        {"mainLeft keeps the main area first",
         {{600, 0, 400, 800}, {0, 0, 300, 300}, {0, 500, 300, 300}},
         {{0, 0, 500, 800}, b, d},
         WindowTilingArrangement::mainLeft,
         {{0, 0, 500, 800}, b, d}},
        {"nine windows unchanged", QList<Rect>(9, a), QList<Rect>(9, b), std::nullopt, QList<Rect>(9, b)},
        {"infinite size unchanged", {a, b}, {{0, 0, inf, 10}, a}, std::nullopt, {{0, 0, inf, 10}, a}},
        {"lengths differ", {a}, {a, b}, std::nullopt, {a, b}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WindowTilingSelection::nearestDestinations(c.sources, c.destinations, c.arrangement), c.expected);
    }
    // Three windows in the reverse of the tile order get the tiles they are nearest to.
    EXPECT_EQ(WindowTilingSelection::nearestDestinations({d, b, a}, {a, b, d}, WindowTilingArrangement::columns),
              (QList<Rect>{d, b, a}));
}

// An executor without a worker on the Sim desktop; suspending and restoring are logged.
class FrameWriteSessionsFixture : public testing::Test {
protected:
    FrameWriteSessionsFixture()
    {
        WindowAccessibilityExecutor::Options options;
        // Stands in for the real suspend call: it logs the start and hands back the action that
        // logs the end, so the log shows whether a suspended process was restored, and when.
        options.calls.suspendEnhancedUI = [this](Platform::Accessibility &, std::int32_t pid) {
            log << QStringLiteral("begin %1").arg(pid);
            return WindowAccessibilityExecutor::RestoreAction(
                [this, pid] { log << QStringLiteral("end %1").arg(pid); });
        };
        executor = std::make_unique<WindowAccessibilityExecutor>(desktop.accessibility(), ownPid, options);
        executor->start();
    }

    QCoro::Task<> operation()
    {
        log << "operation";
        co_return;
    }

    // Runs the operation inside write sessions for the given processes and returns what the call
    // reported. The result starts empty, so a task that has not finished after the advance matches
    // neither true nor false and fails the comparison.
    std::optional<bool> run(QList<std::int32_t> pids, std::function<bool()> isCurrent)
    {
        std::optional<bool> result;
        auto task = into(WindowTilingFrameWriteSessions::withTilingFrameWriteSessions(
                             pids, *executor, std::move(isCurrent), [this] { return operation(); }),
                         &result);
        scheduler.advance(1);
        return result;
    }

    static constexpr std::int32_t ownPid = 4242;
    // Declared before the desktop, which takes its address: members are built in this order and
    // destroyed in reverse.
    VirtualScheduler scheduler;
    SimDesktop desktop{&scheduler};
    // Built in the constructor body from the desktop's accessibility, and destroyed before the
    // desktop because it is declared after it.
    std::unique_ptr<WindowAccessibilityExecutor> executor;
    QStringList log;
};

TEST_F(FrameWriteSessionsFixture, DistinctOwnersAscendingEveryTokenEnded)
{
    // Process 512 is listed twice and begins once; the executor's own process 4242 and the invalid
    // 0 get no session. The remaining two begin in ascending order whatever the input order, and
    // end in that same order after the operation.
    EXPECT_EQ(run({512, 97, 512, ownPid, 0}, [] { return true; }), true);
    EXPECT_EQ(log, (QStringList{"begin 97", "begin 512", "operation", "end 97", "end 512"}));

    log.clear();
    // Without owners there is nothing to suspend, yet the operation still runs and the call
    // reports true.
    EXPECT_EQ(run({}, [] { return true; }), true);
    EXPECT_EQ(log, QStringList{"operation"});
}

TEST_F(FrameWriteSessionsFixture, CurrencyLostAfterTheFirstBeginEndsItsTokenAndRunsNothing)
{
    // The first check passes and lets process 1, the lowest, begin. The second fails, so 2 and 3
    // never begin, the operation is skipped and the session already open is still ended.
    int checks = 0;
    EXPECT_EQ(run({3, 1, 2}, [&] { return ++checks == 1; }), false);
    EXPECT_EQ(log, (QStringList{"begin 1", "end 1"}));
}

// Two windows of one application on the Sim window server.
class PublicationFixture : public testing::Test {
protected:
    PublicationFixture()
    {
        auto &app = desktop.addApplication(QStringLiteral("com.example.editor"));
        // Both windows already stand on their target frames, so a test starts from a published
        // tiling and disturbs what it needs.
        left = &app.addWindow({.title = "left", .frame = {0, 0, 500, 800}});
        right = &app.addWindow({.title = "right", .frame = {500, 0, 500, 800}});
        pid = app.processIdentifier();
        // An item holds the window number, the owner, the source frame and the target frame, in
        // that order; the tests below move windows against the last of these.
        items = {{left->windowNumber(), pid, {100, 100, 300, 300}, {0, 0, 500, 800}},
                 {right->windowNumber(), pid, {200, 200, 300, 300}, {500, 0, 500, 800}}};
    }

    // Runs the verification to its end and returns its verdict, leaving the snapshots and the
    // start time for the test to inspect. The current flag is read through a lambda, so a
    // scheduled change to it is seen while the verification is under way.
    std::optional<bool> verify(qsizetype expectedCount, bool withSnapshot = true)
    {
        std::optional<bool> result;
        std::function<void(WindowTilingPublication::Snapshot)> collect;
        // Otherwise the function stays empty, which shows that collecting snapshots is optional.
        if (withSnapshot)
            collect = [this](WindowTilingPublication::Snapshot s) { snapshots << s; };
        start = scheduler.now();
        auto task =
            into(WindowTilingPublication::verifyTilingPublication(
                     scheduler, desktop.windowServer(), items, expectedCount, [this] { return current; }, collect),
                 &result);
        // Steps from event to event, which lets the pauses between reads pass and fires changes a
        // test has scheduled; it stops as soon as there is a verdict or no event is left.
        while (!result && scheduler.advanceToNextEvent()) {}
        return result;
    }

    VirtualScheduler scheduler;
    SimDesktop desktop{&scheduler};
    SimWindow *left = nullptr;
    SimWindow *right = nullptr;
    std::int32_t pid = 0;
    QList<WindowTilingAnimationController::Item> items;
    QList<WindowTilingPublication::Snapshot> snapshots;
    bool current = true;
    double start = 0;
};

TEST_F(PublicationFixture, FramesWithinFourPointsPublishAtOnce)
{
    // Three points wider than the target, inside the tolerance of four.
    right->setFrame({500, 0, 503, 800});
    EXPECT_EQ(verify(2), true);
    // The first read already agrees, so no pause is taken and the virtual clock stands still.
    EXPECT_EQ(scheduler.now(), start);
    ASSERT_EQ(snapshots.size(), 1);
    EXPECT_EQ(snapshots[0].value("publication_reason"), "published");
    // The snapshot carries the observed frames, here the width 503, not the target width 500.
    EXPECT_EQ(snapshots[0].value("published_frames"), "x=0.0,y=0.0,w=500.0,h=800.0;x=500.0,y=0.0,w=503.0,h=800.0");
    // A single arg(pid) fills both %2 markers, since QString::arg replaces each occurrence of the
    // lowest marker.
    EXPECT_EQ(snapshots[0].value("published_owners"),
              QStringLiteral("%1:%2,%3:%2").arg(left->windowNumber()).arg(pid).arg(right->windowNumber()));
}

TEST_F(PublicationFixture, LateNeverAndMismatchedFrames)
{
    // Five points too wide, just beyond the tolerance, and it never changes during this
    // verification.
    right->setFrame({500, 0, 505, 800});
    EXPECT_EQ(verify(2), false);
    EXPECT_EQ(snapshots.size(), 5);
    // Five reads have four pauses between them, of a sixtieth of a second each: about 0.067 s in
    // total.
    EXPECT_NEAR(scheduler.now() - start, 4 * 0.016666667, 1e-6);
    EXPECT_EQ(snapshots.last().value("publication_reason"), "published_frame_mismatch");

    snapshots.clear();
    // Reads fall at about 0, 0.017, 0.033 and 0.050 s. The frame is corrected at 0.040 s, so the
    // fourth read is the first to see it and four snapshots are collected.
    scheduler.after(0.040, [this] { right->setFrame({500, 0, 500, 800}); });
    EXPECT_EQ(verify(2), true);
    EXPECT_EQ(snapshots.size(), 4);

    right->setFrame({500, 0, 0, 800});
    EXPECT_EQ(verify(2, false), false);
}

TEST_F(PublicationFixture, CountMismatchAndMissingOrReownedWindows)
{
    // Two items against an expected three cannot be mended by waiting, so there is one snapshot
    // and no retry.
    EXPECT_EQ(verify(3), false);
    ASSERT_EQ(snapshots.size(), 1);
    EXPECT_EQ(snapshots[0],
              (WindowTilingPublication::Snapshot{
                  {"publication_reason", "item_count_mismatch"}, {"expected_count", "3"}, {"observed_count", "2"}}));

    snapshots.clear();
    // The window still belongs to pid; it is the item that now names another owner.
    items[1].ownerProcessIdentifier = pid + 1;
    EXPECT_EQ(verify(2), false);
    EXPECT_EQ(snapshots.last().value("publication_reason"), "published_owner_changed");

    snapshots.clear();
    // The right owner is put back before the window closes, so that the next reason comes from the
    // missing window alone.
    items[1].ownerProcessIdentifier = pid;
    right->close();
    EXPECT_EQ(verify(2), false);
    EXPECT_EQ(snapshots.last().value("publication_reason"), "published_owner_missing");
    // The right window is the second item, so its missing frame ends the list.
    EXPECT_TRUE(snapshots.last().value("published_frames").endsWith("missing"));

    // A newer command during a pause: false at the next read.
    snapshots.clear();
    // The right window is still closed, so the first read fails and a pause follows. The flag
    // drops after 1 ms, inside that pause of about 17 ms, and the second read never adds a
    // snapshot.
    scheduler.after(0.001, [this] { current = false; });
    EXPECT_EQ(verify(2), false);
    EXPECT_EQ(snapshots.size(), 1);
}

} // namespace
} // namespace Vorazar
