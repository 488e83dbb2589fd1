/*
 * Checks that stopping the one waiter of a shared capture cancels the capture itself, and that the
 * waiter still receives the capture's own last result, here a StillError, instead of being left
 * without one.
 */
#include "Features/Animations/WindowProxyCaptureTask.h"
#include "Shared/VirtualScheduler.h"

#include <gtest/gtest.h>

#include <expected>

using namespace Vorazar;

namespace {

enum class StillError { cancelled };
using Still = std::expected<int, StillError>;

QCoro::Task<Still> still(VirtualScheduler *scheduler, std::stop_token token)
{
    auto sleep = scheduler->sleep(1, std::move(token));
    if (co_await sleep == SleepResult::cancelled)
        co_return std::unexpected(StillError::cancelled);
    co_return 5;
}

QCoro::Task<> wait(SharedTask<Still> task, std::stop_token token, std::optional<Still> *out)
{
    // Named first: GCC 12 destroys the argument temporaries of a co_await expression twice.
    auto waiting = WindowProxyCaptureTask::result(std::move(task), std::move(token));
    *out = co_await waiting;
}

TEST(WindowProxyCaptureTaskTest, StoppedWaiterCancelsTheCaptureAndGetsItsFinalOutcome)
{
    VirtualScheduler scheduler;
    for (const bool stopped : {false, true}) {
        SCOPED_TRACE(stopped);
        auto task = SharedTask<Still>::start([&](std::stop_token token) { return still(&scheduler, token); });
        std::stop_source waiter;
        std::optional<Still> outcome;
        // QCoro tasks start at once, so the waiter is already suspended on the capture when the
        // stop is requested. runUntilIdle() must finish it within this round, because it writes to
        // the local outcome.
        wait(task, waiter.get_token(), &outcome);
        if (stopped)
            waiter.request_stop();
        scheduler.runUntilIdle();
        EXPECT_EQ(task.isCancelled(), stopped);
        EXPECT_EQ(outcome, stopped ? Still(std::unexpected(StillError::cancelled)) : Still(5));
    }
}

} // namespace
