/*
 * Runs shared work on a virtual clock: `work` sleeps under the token it is handed, while detached
 * coroutines wait on copies of one handle and store what they get in the test's optionals. The
 * sleep completes only once the scheduler runs, so checks before that see the work pending.
 */
#include "Shared/SharedTask.h"
#include "Shared/VirtualScheduler.h"

#include <gtest/gtest.h>

using namespace Vorazar;

namespace {

QCoro::Task<int> work(VirtualScheduler *scheduler, int *runs, std::stop_token token)
{
    // Counted before the first suspension, so a second run for another waiter would show.
    ++*runs;
    const SleepResult slept = co_await scheduler->sleep(1, token);
    co_return slept == SleepResult::completed ? 42 : -1;
}

QCoro::Task<> await(SharedTask<int> task, std::optional<int> *out) { *out = co_await task; }

// The outer optional says the wait ended, the inner one whether it brought a result.
QCoro::Task<> awaitUntil(SharedTask<int> task, std::stop_token token, std::optional<std::optional<int>> *out)
{
    *out = co_await task.wait(token);
}

TEST(SharedTaskTest, OneRunManyWaitersAndItsOwnStop)
{
    VirtualScheduler scheduler;
    int runs = 0;
    auto task = SharedTask<int>::start([&](std::stop_token token) { return work(&scheduler, &runs, token); });
    std::optional<int> first, second;
    // The dropped QCoro task starts at once and runs on, so `first` must outlive it.
    await(task, &first);
    await(task, &second);
    std::stop_source waiterStop;
    std::optional<std::optional<int>> leaving;
    awaitUntil(task, waiterStop.get_token(), &leaving);
    waiterStop.request_stop();
    ASSERT_TRUE(leaving.has_value()) << "a waiter leaves at once";
    EXPECT_EQ(*leaving, std::nullopt) << "with nothing; the task runs on";
    EXPECT_FALSE(task.isFinished());

    scheduler.runUntilIdle();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(first, 42);
    EXPECT_EQ(second, 42);
    std::optional<int> late;
    await(task, &late);
    EXPECT_EQ(late, 42);

    auto stopped = SharedTask<int>::start([&](std::stop_token token) { return work(&scheduler, &runs, token); });
    std::optional<int> outcome;
    await(stopped, &outcome);
    // No scheduler turn follows: the cancelled sleep resumes `work` within this call, giving -1.
    stopped.cancel();
    EXPECT_TRUE(stopped.isCancelled());
    EXPECT_EQ(outcome, -1) << "the task decides what a stop means and still ends with a result";
    EXPECT_EQ(SharedTask<int>::finished(3).result(), 3);
}

TEST(SharedTaskTest, OutlivesEveryHandle)
{
    VirtualScheduler scheduler;
    int runs = 0;
    {
        // The scheduler and `runs` live outside this block because the coroutine still uses them
        // afterwards.
        auto task = SharedTask<int>::start([&](std::stop_token token) { return work(&scheduler, &runs, token); });
    }
    scheduler.runUntilIdle(); // the running coroutine resolves a completion nobody holds
    EXPECT_EQ(runs, 1);
}

} // namespace
