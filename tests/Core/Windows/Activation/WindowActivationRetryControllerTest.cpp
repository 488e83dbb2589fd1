/*
 * Runs the retry controller on virtual time and checks which attempts were made, when, and how
 * often the exhaustion callback fired. A run belongs to a generation: retry() is handed the value
 * of generation(), and cancel() moves that value on, so a caller holding the old one is turned
 * away. Waits are given in nanoseconds while the scheduler counts seconds, and the expected times
 * are running sums of the waits. The last test checks the retry condition itself and needs no
 * scheduler.
 */
#include "Core/Windows/Activation/WindowActivationRetryController.h"
#include "Core/Windows/Activation/WindowActivationRetryPolicy.h"

#include "Shared/VirtualScheduler.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Vorazar;

namespace {

class WindowActivationRetryControllerTest : public ::testing::Test {
protected:
    // Attempts answer from `answers` (false once it runs out); each is recorded with its time.
    WindowActivationRetryController::Attempt recordingAttempt()
    {
        // Attempt numbers start at 1, so attempt 1 reads answers[0]; with {false, true} the second
        // attempt succeeds.
        return [this](int n) {
            attempts << n;
            times << scheduler.uptime() - start;
            return answers.value(n - 1, false);
        };
    }
    std::function<void()> countingExhaust()
    {
        return [this] { ++exhausted; };
    }

    VirtualScheduler scheduler;
    // Members are initialised in declaration order, so the scheduler has to stay above this line
    // and the controller, which both use it.
    const double start = scheduler.uptime();
    std::unique_ptr<WindowActivationRetryController> controller =
        std::make_unique<WindowActivationRetryController>(WindowActivationRetryController::sleeping(scheduler));
    QList<int> attempts;
    QList<double> times;
    QList<bool> answers;
    int exhausted = 0;
};

TEST_F(WindowActivationRetryControllerTest, AttemptsAfterEachWaitThenGivesUp)
{
    const auto task = controller->retry(controller->generation(), WindowActivationRetryPolicy::intervals(true, false),
                                        recordingAttempt(), countingExhaust());
    ASSERT_TRUE(task);
    EXPECT_EQ(controller->task(), task);
    scheduler.runUntilIdle();
    EXPECT_EQ(attempts, (QList<int>{1, 2, 3}));
    ASSERT_EQ(times.size(), 3);
    // The waits add up: 0.05, then 0.05 + 0.12 = 0.17, then 0.17 + 0.24 = 0.41 seconds.
    EXPECT_NEAR(times[0], 0.05, 1e-9);
    EXPECT_NEAR(times[1], 0.17, 1e-9);
    EXPECT_NEAR(times[2], 0.41, 1e-9);
    EXPECT_EQ(exhausted, 1);
    EXPECT_TRUE(task->isFinished());
    // The controller lets go of a finished run, while the handle held here can still be asked for
    // its state.
    EXPECT_EQ(controller->task(), nullptr);
}

TEST_F(WindowActivationRetryControllerTest, TheSpaceSwitchListRunsLonger)
{
    controller->retry(controller->generation(), WindowActivationRetryPolicy::intervals(false, false),
                      recordingAttempt(), countingExhaust());
    scheduler.runUntilIdle();
    ASSERT_EQ(times.size(), 5);
    // Running sums of waits of 0.15, 0.25, 0.35, 0.45 and 0.60 seconds.
    const double expected[] = {0.15, 0.40, 0.75, 1.20, 1.80};
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(times[i], expected[i], 1e-9);
    EXPECT_EQ(WindowActivationRetryPolicy::intervals(true, true), WindowActivationRetryPolicy::intervals(false, false));
}

TEST_F(WindowActivationRetryControllerTest, ASuccessfulAttemptEndsTheRun)
{
    answers = {false, true};
    // Three waits allow three attempts; success on the second leaves the third wait unused and
    // skips the exhaustion callback.
    const auto task = controller->retry(controller->generation(), {1'000'000, 1'000'000, 1'000'000}, recordingAttempt(),
                                        countingExhaust());
    scheduler.runUntilIdle();
    EXPECT_EQ(attempts, (QList<int>{1, 2}));
    EXPECT_EQ(exhausted, 0);
    EXPECT_TRUE(task->isFinished());
    EXPECT_EQ(controller->task(), nullptr);
}

TEST_F(WindowActivationRetryControllerTest, CancelEndsTheRunWithoutFurtherCalls)
{
    const std::int64_t generation = controller->generation();
    const auto task = controller->retry(generation, {50'000'000, 50'000'000}, recordingAttempt(), countingExhaust());
    // 0.06 s falls between the first attempt at 0.05 and the second at 0.10, so the cancel meets a
    // pending wait.
    scheduler.advance(0.06);
    controller->cancel();
    EXPECT_EQ(controller->generation(), generation + 1);
    EXPECT_TRUE(task->isCancelled());
    EXPECT_TRUE(task->isFinished());
    EXPECT_EQ(scheduler.pendingCount(), 0u);
    scheduler.runUntilIdle();
    EXPECT_EQ(attempts, (QList<int>{1}));
    EXPECT_EQ(exhausted, 0);

    // A run for the old generation is refused and schedules nothing.
    EXPECT_EQ(controller->retry(generation, {50'000'000}, recordingAttempt(), countingExhaust()), nullptr);
    EXPECT_EQ(scheduler.pendingCount(), 0u);
}

TEST_F(WindowActivationRetryControllerTest, ACancelDuringAnAttemptIsHonouredAtOnce)
{
    const auto task = controller->retry(
        controller->generation(), {1'000'000, 1'000'000},
        [this](int n) {
            attempts << n;
            // The cancel comes from inside the callback, before its false is returned; that false
            // must then lead neither to the second wait nor to exhaustion.
            controller->cancel();
            return false;
        },
        countingExhaust());
    scheduler.runUntilIdle();
    EXPECT_EQ(attempts, (QList<int>{1}));
    EXPECT_EQ(exhausted, 0);
    EXPECT_TRUE(task->isFinished());
}

TEST_F(WindowActivationRetryControllerTest, ANewRunReplacesThePendingOne)
{
    const std::int64_t generation = controller->generation();
    const auto first = controller->retry(
        generation, {100'000'000},
        [this](int) {
            attempts << 1;
            return false;
        },
        countingExhaust());
    // Starting a run does not use up its generation: the same number is accepted again, and the
    // first run is cancelled in favour of this one.
    const auto second = controller->retry(
        generation, {200'000'000},
        [this](int) {
            attempts << 2;
            return false;
        },
        countingExhaust());
    EXPECT_TRUE(first->isCancelled());
    EXPECT_EQ(controller->task(), second);
    scheduler.runUntilIdle();
    EXPECT_EQ(attempts, (QList<int>{2}));
    EXPECT_EQ(exhausted, 1);
}

TEST_F(WindowActivationRetryControllerTest, NoIntervalsExhaustAtOnce)
{
    const auto task = controller->retry(controller->generation(), {}, recordingAttempt(), countingExhaust());
    // Checked without running the scheduler, because with nothing to wait for the callback fires
    // inside retry() itself.
    EXPECT_EQ(exhausted, 1);
    EXPECT_TRUE(task->isFinished());
    EXPECT_EQ(controller->task(), nullptr);
}

TEST_F(WindowActivationRetryControllerTest, AGoneControllerEndsItsRun)
{
    controller->retry(controller->generation(), {50'000'000, 50'000'000}, recordingAttempt(), countingExhaust());
    // Destroyed during the first wait; the callbacks capture the fixture, not the controller, so a
    // stray call would show up in the counts.
    controller.reset();
    scheduler.runUntilIdle();
    EXPECT_EQ(attempts, QList<int>{});
    EXPECT_EQ(exhausted, 0);
}

TEST_F(WindowActivationRetryControllerTest, APauseMayBeInjected)
{
    QList<std::uint64_t> pauses;
    WindowActivationRetryController immediate(
        [&](std::uint64_t nanoseconds, std::stop_token token) -> QCoro::Task<bool> {
            pauses << nanoseconds;
            // This lambda is no coroutine: it records the requested wait and hands on the task of
            // a zero-length sleep, so the attempts still need the scheduler to run.
            return WindowActivationRetryController::sleeping(scheduler)(0, std::move(token));
        });
    immediate.retry(immediate.generation(), {7, 8}, recordingAttempt(), countingExhaust());
    scheduler.runUntilIdle();
    EXPECT_EQ(pauses, (QList<std::uint64_t>{7, 8}));
    EXPECT_EQ(attempts, (QList<int>{1, 2}));
}

TEST(WindowActivationRetryPolicyTest, SuccessNeedsBothChecks)
{
    EXPECT_FALSE(WindowActivationRetryPolicy::shouldRetry(true, true));
    EXPECT_TRUE(WindowActivationRetryPolicy::shouldRetry(true, false));
    EXPECT_TRUE(WindowActivationRetryPolicy::shouldRetry(false, true));
    EXPECT_TRUE(WindowActivationRetryPolicy::shouldRetry(false, false));
}

} // namespace
