/*
 * Checks when a preparation may wait for a warm-up that is already running, which window is worth
 * warming up, and what a cancellation has to spare. Those are pure decisions read from tables. The
 * last test runs a coroutine against a deadline on virtual time, where the time spent before the
 * step and the step itself draw on the same budget.
 */
#include "Features/Animations/WindowProxyPreparationDeadline.h"
#include "Features/Animations/WindowProxyWarmupPolicies.h"
#include "Shared/VirtualScheduler.h"
#include "support/AwaitTask.h"

#include <gtest/gtest.h>

#include <limits>

using namespace Vorazar;

namespace {

TEST(WindowProxyWarmupPoliciesTest, WaitDecision)
{
    using WindowProxyWarmupWaitPolicy::Decision;
    struct Case {
        std::optional<std::uint32_t> warmupWindow;
        bool promoted;
        bool capturing;
        Decision expected;
    };
    // The window asked for is 7. A warm-up of 8 is cancelled whatever the flags say, while an
    // unknown window is not held against it. For the rest, a promoted warm-up is waited for, a
    // capture that is not promoted is kept, and with neither flag it is cancelled.
    const Case cases[] = {
        {std::nullopt, true, false, Decision::wait},
        {7, true, true, Decision::wait},
        {7, false, true, Decision::keep},
        {std::nullopt, false, true, Decision::keep},
        {7, false, false, Decision::cancel},
        {8, true, true, Decision::cancel},
        {8, false, true, Decision::cancel},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.warmupWindow.value_or(0) << " " << c.promoted << " " << c.capturing);
        EXPECT_EQ(WindowProxyWarmupWaitPolicy::decision(c.warmupWindow, true, 7, c.promoted, c.capturing), c.expected);
    }
    // The middle value moves the result: 0.1 gives 0.22, which is 0.12 later. At 0 the answer is
    // 0.16 and not 0.12, and 0.5, already past the 0.4, comes back as it is.
    EXPECT_NEAR(WindowProxyWarmupWaitPolicy::boundedDeadline(0.4, 0, 0.4), 0.16, 1e-12);
    EXPECT_NEAR(WindowProxyWarmupWaitPolicy::boundedDeadline(0.4, 0.1, 0.4), 0.22, 1e-12);
    EXPECT_NEAR(WindowProxyWarmupWaitPolicy::boundedDeadline(0.4, 0.5, 0.4), 0.5, 1e-12);
}

TEST(WindowProxyWarmupPoliciesTest, TargetAndCancellation)
{
    const Rect large{0, 0, 800, 600};
    struct Case {
        const char *name;
        std::optional<std::int32_t> owner;
        std::optional<std::int32_t> frontmost;
        std::int64_t layer;
        Rect frame;
        bool expected;
    };
    // The owner must be the frontmost process but not process 1, which stands for this
    // application. The layer may not be negative. Both sides of the frame count: 64 by 64 passes,
    // while 40 wide fails despite a height of 600, and NaN fails as well.
    const Case cases[] = {
        {"front window", 20, 20, 0, large, true},
        {"raised layer", 20, 20, 3, large, true},
        {"exactly 64", 20, 20, 0, Rect(0, 0, 64, 64), true},
        {"40 wide", 20, 20, 0, Rect(0, 0, 40, 600), false},
        {"negative layer", 20, 20, -1, large, false},
        {"other owner", 21, 20, 0, large, false},
        {"no frontmost", 20, std::nullopt, 0, large, false},
        {"we are frontmost", 1, 1, 0, large, false},
        {"not a number", 20, 20, 0, Rect(0, 0, std::numeric_limits<double>::quiet_NaN(), 600), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WindowProxyWarmupTargetPolicy::canUseWindow(c.owner, c.frontmost, 1, c.layer, c.frame), c.expected);
    }
    EXPECT_TRUE(WindowProxyWarmupCancellationPolicy::canStartWarmCompositor(5, true));
    EXPECT_FALSE(WindowProxyWarmupCancellationPolicy::canStartWarmCompositor(std::nullopt, true));
    EXPECT_FALSE(WindowProxyWarmupCancellationPolicy::canStartWarmCompositor(5, false));
    EXPECT_TRUE(WindowProxyWarmupCancellationPolicy::shouldPreservePromotedCapture(true, 5, 5));
    EXPECT_FALSE(WindowProxyWarmupCancellationPolicy::shouldPreservePromotedCapture(false, 5, 5));
    EXPECT_FALSE(WindowProxyWarmupCancellationPolicy::shouldPreservePromotedCapture(true, 5, 6));
    // Two missing windows do not count as the same one, although two empty optionals compare
    // equal.
    EXPECT_FALSE(WindowProxyWarmupCancellationPolicy::shouldPreservePromotedCapture(true, std::nullopt, std::nullopt));
}

QCoro::Task<int> valueAfter(Scheduler *scheduler, double seconds, int *started)
{
    // Counted before the first suspension, so a start shows even when the sleep outlasts the
    // deadline. The counter and the scheduler must outlive the task.
    ++*started;
    co_await scheduler->sleep(seconds);
    co_return 42;
}

TEST(WindowProxyWarmupPoliciesTest, PreparationDeadlineSharesOneBudget)
{
    struct Case {
        double elapsedBefore;
        double operationTakes;
        std::optional<int> expected;
        int started;
    };
    const Case cases[] = {
        {0.0, 0.1, 42, 1},
        {0.1, 0.35, std::nullopt, 1}, // 0.3 left after 0.1 of 0.4
        {0.5, 0.0, std::nullopt, 0}, // spent: never started
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.elapsedBefore);
        VirtualScheduler scheduler;
        // Taken before the clock moves, so the elapsed time comes out of the 0.4. In the second
        // row the operation would end at 0.45.
        const double startedAt = scheduler.now();
        scheduler.advance(c.elapsedBefore);
        int started = 0;
        using Result = PreparationStepResult<std::function<QCoro::Task<int>()>>;
        std::optional<Result> result;
        into(runBeforePreparationDeadline(scheduler, startedAt, 0.4,
                                          std::function<QCoro::Task<int>()>([&scheduler, &started, c] {
                                              return valueAfter(&scheduler, c.operationTakes, &started);
                                          })),
             &result);
        // Runs the operation and the deadline on the virtual clock, so the test itself does not
        // wait.
        scheduler.runUntilIdle();
        ASSERT_TRUE(result);
        EXPECT_EQ(started, c.started);
        if (c.expected) {
            // The outermost optional says that the step reported back at all, the next is empty
            // when the deadline won, and the inner one must hold a value before it can be read.
            ASSERT_TRUE(*result);
            ASSERT_TRUE(**result);
            EXPECT_EQ(***result, *c.expected);
        } else {
            EXPECT_FALSE(*result);
        }
    }
}

} // namespace
