#include "Shared/TaskScope.h"
#include "Shared/VirtualScheduler.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Vorazar;

namespace {

// Sleeps a second at a time until stopped, counting its turns and how it ended.
QCoro::Task<> scopedPoll(VirtualScheduler *scheduler, int *turns, std::vector<SleepResult> *ends, std::stop_token stop)
{
    for (;;) {
        const SleepResult slept = co_await scheduler->sleep(1, stop);
        if (slept == SleepResult::cancelled) {
            ends->push_back(slept);
            co_return;
        }
        ++*turns;
    }
}

QCoro::Task<> scopedGate(Completion<> gate, bool *passed)
{
    co_await gate;
    *passed = true;
}

QCoro::Task<> scopedAwaitFinished(const TaskScope *scope, bool *finished)
{
    co_await scope->finished();
    *finished = true;
}

} // namespace

// A service's polls sleep on its scope's token: stopping the scope ends every one of them inside
// the call, cancelled, with no sleep left on the scheduler; the scheduler goes on without them.
TEST(TaskScopeTest, StopEndsEverySleepingTaskAtOnce)
{
    VirtualScheduler scheduler;
    int turns = 0;
    std::vector<SleepResult> ends;
    TaskScope scope;
    for (int i = 0; i < 3; ++i)
        scope.spawn([&](std::stop_token stop) { return scopedPoll(&scheduler, &turns, &ends, stop); });
    scheduler.advance(2.5);
    EXPECT_EQ(turns, 6);
    EXPECT_EQ(scope.runningCount(), 3u);
    EXPECT_EQ(scheduler.sleepingCount(), 3u);

    scope.stop();
    EXPECT_EQ(ends.size(), 3u) << "every poll ended inside stop()";
    EXPECT_EQ(scope.runningCount(), 0u);
    EXPECT_EQ(scheduler.sleepingCount(), 0u);
    scheduler.advance(10);
    EXPECT_EQ(turns, 6);

    // A task begun after the stop ends at its first wait.
    scope.spawn([&](std::stop_token stop) { return scopedPoll(&scheduler, &turns, &ends, stop); });
    EXPECT_EQ(scope.runningCount(), 0u);
    EXPECT_EQ(ends.size(), 4u);
}

// The scope goes with its owner: the owner's sleeping tasks end with it. A task waiting on
// something that takes no token is still counted after the stop, and finished() waits for it.
TEST(TaskScopeTest, GoingEndsTheSleepsAndFinishedWaitsForTheRest)
{
    VirtualScheduler scheduler;
    int turns = 0;
    std::vector<SleepResult> ends;
    {
        TaskScope scope;
        scope.spawn([&](std::stop_token stop) { return scopedPoll(&scheduler, &turns, &ends, stop); });
        EXPECT_EQ(scheduler.sleepingCount(), 1u);
    }
    EXPECT_EQ(ends.size(), 1u);
    EXPECT_EQ(scheduler.sleepingCount(), 0u);

    TaskScope scope;
    Completion<> gate;
    bool passed = false, finished = false;
    scope.spawn([&](std::stop_token) { return scopedGate(gate, &passed); });
    scope.spawn([&](std::stop_token stop) { return scopedPoll(&scheduler, &turns, &ends, stop); });
    scopedAwaitFinished(&scope, &finished);
    scope.stop();
    EXPECT_EQ(scope.runningCount(), 1u) << "the gate takes no token";
    EXPECT_FALSE(finished);
    gate.resolve();
    EXPECT_TRUE(passed);
    EXPECT_EQ(scope.runningCount(), 0u);
    EXPECT_TRUE(finished);
}
