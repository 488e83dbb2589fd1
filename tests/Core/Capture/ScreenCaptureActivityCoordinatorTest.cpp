/*
 * Checks, on simulated time, how thumbnail captures give way to running animation captures. The
 * runner coroutines start a capture on the coordinator and write what happened into variables of
 * the test, which then moves the scheduler on and looks at them. A thumbnail asked for during an
 * animation capture waits until no such capture is left, about one second has passed, its token is
 * stopped or the coordinator is destroyed. Pointers to test locals are held across suspensions, so
 * those locals must stay alive until the scheduler has finished its work.
 */
#include "Core/Capture/ScreenCaptureActivityCoordinator.h"
#include "Shared/VirtualScheduler.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace Vorazar;

namespace {

constexpr double start = 1000.0;

QCoro::Task<int> animationStill(VirtualScheduler *scheduler, double seconds)
{
    co_await scheduler->sleep(seconds);
    co_return 1;
}

QCoro::Task<int> failingStill(VirtualScheduler *scheduler, double seconds)
{
    co_await scheduler->sleep(seconds);
    throw std::runtime_error("capture failed");
}

// Finishes without suspending, so ranAt holds the moment the coordinator called the operation. It
// stays empty if the operation was never called, and that is how the tests tell a refusal from a
// run.
QCoro::Task<int> thumbnailStill(VirtualScheduler *scheduler, std::optional<double> *ranAt)
{
    *ranAt = scheduler->now() - start;
    co_return 7;
}

// A request that gave up has ended true and value empty, while one still waiting has ended false.
// Both fields are needed to tell the two apart.
struct Outcome {
    bool ended = false;
    std::optional<int> value;
    double endedAt = 0;
};

// The task stays in a local of this coroutine's frame for the whole await. The inner lambda copies
// the pointer and the number, so it does not depend on this frame.
QCoro::Task<> runAnimation(ScreenCaptureActivityCoordinator *coordinator, VirtualScheduler *scheduler, double seconds)
{
    auto capture =
        coordinator->performAnimationCapture([scheduler, seconds] { return animationStill(scheduler, seconds); });
    co_await capture;
}

QCoro::Task<> runThumbnail(ScreenCaptureActivityCoordinator *coordinator, VirtualScheduler *scheduler,
                           std::stop_token token, std::optional<double> *ranAt, Outcome *outcome)
{
    auto capture =
        coordinator->performThumbnailCapture([scheduler, ranAt] { return thumbnailStill(scheduler, ranAt); }, token);
    outcome->value = co_await capture;
    outcome->ended = true;
    outcome->endedAt = scheduler->now() - start;
}

class CoordinatorTest : public ::testing::Test {
protected:
    // Declared before the coordinator, which is built with it and must be destroyed first.
    VirtualScheduler scheduler{start};
    ScreenCaptureActivityCoordinator coordinator{scheduler};

    void at(double seconds, std::function<void()> work) { scheduler.after(seconds, std::move(work)); }
};

// Times are seconds after the start; each animation capture is {begins, lasts}.
struct TimingCase {
    const char *name;
    std::vector<std::pair<double, double>> animations;
    double thumbnailAt;
    std::optional<double> cancelAt;
    // Where the thumbnail operation ran (nothing: never) and when the request ended.
    std::optional<double> ranAt;
    double endedAt;
};

TEST_F(CoordinatorTest, ThumbnailsWaitForAnimationCapturesOrGiveUp)
{
    // Worked example, the overlapping row: captures run from 0 to 0.5 and from 0.2 to 0.8. The end
    // at 0.5 leaves one active, so the thumbnail asked for at 0.1 runs at 0.8. In the row before
    // it, the 0.3 s is the length of the wait, from 0.1 to 0.4.
    const TimingCase cases[] = {
        {"idle: runs at once", {}, 0.1, {}, 0.1, 0.1},
        {"3 s capture: gives up about 1 s later", {{0, 3}}, 0.1, {}, {}, 1.1},
        {"released when the capture ends at 0.3 s", {{0, 0.4}}, 0.1, {}, 0.4, 0.4},
        {"overlapping captures: released at the last end", {{0, 0.5}, {0.2, 0.6}}, 0.1, {}, 0.8, 0.8},
        {"cancelled waiter leaves at once", {{0, 3}}, 0.1, 0.3, {}, 0.3},
        {"cancelled before asking: nothing, even idle", {}, 0.2, 0.1, {}, 0.2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // These hide the fixture's members, so each row starts with its own clock at 1000 and a
        // coordinator with no history.
        VirtualScheduler scheduler{start};
        ScreenCaptureActivityCoordinator coordinator{scheduler};
        std::stop_source stop;
        std::optional<double> ranAt;
        Outcome outcome;
        // The lambda copies lasts, because the loop variable is gone by the time the scheduler
        // runs the work. The objects taken by reference live until the end of the row.
        for (const auto &[begins, lasts] : c.animations)
            scheduler.after(begins, [&, lasts] { runAnimation(&coordinator, &scheduler, lasts); });
        scheduler.after(c.thumbnailAt,
                        [&] { runThumbnail(&coordinator, &scheduler, stop.get_token(), &ranAt, &outcome); });
        if (c.cancelAt)
            scheduler.after(*c.cancelAt, [&] { stop.request_stop(); });
        scheduler.runUntilIdle();

        ASSERT_TRUE(outcome.ended);
        EXPECT_NEAR(outcome.endedAt, c.endedAt, 1e-9);
        EXPECT_EQ(ranAt.has_value(), c.ranAt.has_value());
        // The check above does not stop the test on a mismatch, so both values are tested before
        // either is read.
        if (c.ranAt && ranAt) {
            EXPECT_NEAR(*ranAt, *c.ranAt, 1e-9);
        }
        EXPECT_EQ(outcome.value, c.ranAt ? std::optional<int>(7) : std::nullopt);
        EXPECT_EQ(coordinator.thumbnailWaiterCount(), 0u);
        EXPECT_EQ(coordinator.activeAnimationCaptures(), 0);
        EXPECT_EQ(scheduler.pendingCount(), 0u); // no time-out left behind
    }
}

TEST_F(CoordinatorTest, ReleasedWaiterCancelsItsTimeOut)
{
    std::optional<double> ranAt;
    Outcome outcome;
    // The coroutines run up to their first suspension as soon as they are called, which is why a
    // waiter is already counted before any time passes.
    runAnimation(&coordinator, &scheduler, 0.3);
    runThumbnail(&coordinator, &scheduler, {}, &ranAt, &outcome);
    EXPECT_EQ(coordinator.thumbnailWaiterCount(), 1u);
    scheduler.advance(0.3);
    EXPECT_TRUE(outcome.ended);
    EXPECT_EQ(outcome.value, 7);
    // Only 0.3 s has passed, so a time-out of about one second would still be queued here had the
    // release not cancelled it.
    EXPECT_FALSE(scheduler.nextEventTime().has_value());
}

TEST_F(CoordinatorTest, IdleCheckNeverWaits)
{
    std::optional<double> ranAt;
    // The outer optional tells whether the coroutine finished, the inner one what the coordinator
    // answered. A busy coordinator must give a filled outer and an empty inner value.
    std::optional<std::optional<int>> busy;
    runAnimation(&coordinator, &scheduler, 1);
    // The lambda captures nothing and takes pointers as parameters. Parameters are copied into the
    // coroutine frame, while captures would stay in the temporary lambda, which dies at the end of
    // this statement.
    [](ScreenCaptureActivityCoordinator *c, VirtualScheduler *s, std::optional<double> *r,
       std::optional<std::optional<int>> *out) -> QCoro::Task<> {
        auto capture = c->performThumbnailCaptureIfIdle([s, r] { return thumbnailStill(s, r); });
        *out = co_await capture;
    }(&coordinator, &scheduler, &ranAt, &busy);
    ASSERT_TRUE(busy.has_value());
    EXPECT_EQ(*busy, std::nullopt);
    EXPECT_FALSE(ranAt);

    scheduler.runUntilIdle();
    std::optional<std::optional<int>> idle;
    [](ScreenCaptureActivityCoordinator *c, VirtualScheduler *s, std::optional<double> *r,
       std::optional<std::optional<int>> *out) -> QCoro::Task<> {
        auto capture = c->performThumbnailCaptureIfIdle([s, r] { return thumbnailStill(s, r); });
        *out = co_await capture;
    }(&coordinator, &scheduler, &ranAt, &idle);
    EXPECT_EQ(idle, std::optional<std::optional<int>>(7));
}

QCoro::Task<> runFailingAnimation(ScreenCaptureActivityCoordinator *coordinator, VirtualScheduler *scheduler,
                                  std::string *error)
{
    try {
        auto capture = coordinator->performAnimationCapture([scheduler] { return failingStill(scheduler, 0.2); });
        co_await capture;
    } catch (const std::runtime_error &e) {
        *error = e.what();
    }
}

TEST_F(CoordinatorTest, ThrowingAnimationCaptureStillReleasesWaiters)
{
    std::string error;
    std::optional<double> ranAt;
    Outcome outcome;
    // The exception leaves the operation at 0.2 s and must still reach the caller through the
    // coordinator. The active count has to drop on that path too, or the thumbnail would wait for
    // its time-out instead of running at 0.2.
    runFailingAnimation(&coordinator, &scheduler, &error);
    runThumbnail(&coordinator, &scheduler, {}, &ranAt, &outcome);
    EXPECT_EQ(coordinator.activeAnimationCaptures(), 1);
    scheduler.runUntilIdle();
    EXPECT_EQ(error, "capture failed");
    EXPECT_EQ(coordinator.activeAnimationCaptures(), 0);
    EXPECT_EQ(outcome.value, 7);
    EXPECT_NEAR(*ranAt, 0.2, 1e-9);
}

TEST_F(CoordinatorTest, WaitersOfADestroyedCoordinatorGiveUp)
{
    auto owned = std::make_unique<ScreenCaptureActivityCoordinator>(scheduler);
    std::optional<double> ranAt;
    Outcome outcome;
    runAnimation(owned.get(), &scheduler, 3);
    runThumbnail(owned.get(), &scheduler, {}, &ranAt, &outcome);
    // The animation's frame holds the shared state, not the coordinator.
    owned.reset();
    // Checked before the scheduler moves, so destroying the coordinator must itself resume the
    // waiter with an empty result. The animation then ends at 3 s with no coordinator left.
    EXPECT_TRUE(outcome.ended);
    EXPECT_EQ(outcome.value, std::nullopt);
    scheduler.runUntilIdle();
}

} // namespace
