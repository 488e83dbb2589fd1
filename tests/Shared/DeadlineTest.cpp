/*
 * These tests race an operation against a timeout and a caller's stop token with Deadline::run, on
 * a VirtualScheduler whose time moves only when the test advances it. raceInto starts a race and
 * stores its outcome and end time, while capture plays the operation and logs when it began, when
 * it ended and whether it was told to stop. The race and its operation end separately: a missed
 * operation may run on after the outcome is fixed, so each test also lets the scheduler run dry
 * and checks what is left.
 */
#include "Shared/Deadline.h"
#include "Shared/VirtualScheduler.h"
#include "support/NumericValues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

using namespace Vorazar;

namespace {

// This and the next constant share the value -1 but are compared with different fields, cancelAt
// and the operation's seconds, so they don't clash.
constexpr double never = -1; // a cancelAt that never comes
constexpr double synchronous = -1; // an operation that ends without suspending

enum class CaptureError { failed };

using CaptureOutcome = DeadlineOutcome<int, CaptureError>;

// Written by the operation and read by the test, so it must outlive the operation and not only the
// race.
struct OperationLog {
    bool started = false;
    bool ended = false;
    double endedAt = 0;
    bool sawStop = false;
};

QCoro::Task<std::expected<int, CaptureError>> capture(Scheduler &scheduler, double seconds, bool fails,
                                                      bool observesStop, std::stop_token token, OperationLog *log)
{
    // Set before the first suspension, so it tells whether the operation was called at all.
    log->started = true;
    // Chosen outside the co_await: GCC 12 destroys a ?: temporary inside one twice.
    const std::stop_token sleepToken = observesStop ? token : std::stop_token();
    if (seconds != synchronous)
        co_await scheduler.sleep(seconds, sleepToken);
    // A stopped sleep returns early and execution continues here, so an operation of 0.2 s that
    // observes a stop at 0.1 s records 0.1 as its end.
    log->ended = true;
    log->endedAt = scheduler.now();
    log->sawStop = token.stop_requested();
    if (fails)
        co_return std::unexpected(CaptureError::failed);
    co_return 42;
}

QCoro::Task<> raceInto(Scheduler &scheduler, double timeout, std::stop_token caller, double operationSeconds,
                       bool fails, bool observesStop, OperationLog *log, std::optional<CaptureOutcome> *out,
                       double *endedAt)
{
    auto race = Deadline::run(scheduler, timeout, caller,
                              [&scheduler, operationSeconds, fails, observesStop, log](std::stop_token token) {
                                  return capture(scheduler, operationSeconds, fails, observesStop, token, log);
                              });
    *out = co_await race;
    *endedAt = scheduler.now();
}

QCoro::Task<> pause(Scheduler &scheduler, double seconds) { co_await scheduler.sleep(seconds); }

QCoro::Task<> raceVoidInto(Scheduler &scheduler, std::optional<DeadlineOutcome<void>> *out)
{
    // The operation here takes no stop token and returns nothing; both forms are accepted by run.
    auto race = Deadline::run(scheduler, 1, {}, [&scheduler] { return pause(scheduler, 0.5); });
    *out = co_await race;
}

// A coroutine lambda with captures: the race keeps the lambda alive for as long as its task runs,
// even after the race itself ended.
QCoro::Task<> raceCapturingLambda(Scheduler &scheduler, std::shared_ptr<std::string> text,
                                  std::optional<DeadlineOutcome<std::unique_ptr<std::string>>> *out)
{
    // The timeout is 0.1 s in nanoseconds, half the operation's sleep, so the race ends first.
    auto race = Deadline::runNanoseconds(
        scheduler, 100'000'000, {}, [&scheduler, text](std::stop_token) -> QCoro::Task<std::unique_ptr<std::string>> {
            // A lambda's captures live in the lambda object, not in its coroutine frame, so
            // reading text after this sleep needs that object to still exist.
            co_await scheduler.sleep(0.2);
            co_return std::make_unique<std::string>(*text + " done");
        });
    *out = co_await race;
}

} // namespace

TEST(Deadline, EndsInExactlyOneOutcome)
{
    struct Case {
        const char *name;
        double timeout;
        double operationSeconds;
        bool fails;
        bool observesStop;
        double cancelAt;
        DeadlineEnd expected;
        // When the race is decided, as opposed to operationEndsAt, when the operation itself
        // finishes.
        double endsAt;
        bool operationStopped;
        double operationEndsAt;
    };
    // In "caller cancels" the race ends at 0.05, but the operation ignores the stop and finishes
    // at 0.5, having seen it. When both fall on 0.1 the timeout wins. A NaN or negative timeout
    // ends the race at time 0, yet an operation that finishes without suspending still delivers
    // its value first.
    const Case cases[] = {
        {"value first", 0.1, 0.01, false, true, never, DeadlineEnd::value, 0.01, false, 0.01},
        {"error first", 0.1, 0.01, true, true, never, DeadlineEnd::error, 0.01, false, 0.01},
        {"error at once", 0.1, synchronous, true, true, never, DeadlineEnd::error, 0, false, 0},
        {"timeout, late result dropped", 0.1, 0.2, false, false, never, DeadlineEnd::timedOut, 0.1, true, 0.2},
        {"timeout, late error dropped", 0.1, 0.2, true, false, never, DeadlineEnd::timedOut, 0.1, true, 0.2},
        {"timeout stops the operation", 0.1, 0.2, false, true, never, DeadlineEnd::timedOut, 0.1, true, 0.1},
        {"caller cancels", 1, 0.5, false, false, 0.05, DeadlineEnd::cancelled, 0.05, true, 0.5},
        {"tie goes to the timeout", 0.1, 0.1, false, false, never, DeadlineEnd::timedOut, 0.1, true, 0.1},
        {"NaN timeout beats any wait", notANumber, 0.01, false, true, never, DeadlineEnd::timedOut, 0, true, 0},
        {"NaN timeout, synchronous value", notANumber, synchronous, false, true, never, DeadlineEnd::value, 0, false,
         0},
        {"negative timeout", -1, 0.01, false, true, never, DeadlineEnd::timedOut, 0, true, 0},
        {"no timeout", infinite, 5000, false, true, never, DeadlineEnd::value, 5000, false, 5000},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh scheduler starting at 0 makes the times of each case absolute.
        VirtualScheduler scheduler(0);
        std::stop_source caller;
        if (c.cancelAt != never)
            scheduler.after(c.cancelAt, [&caller] { caller.request_stop(); });
        OperationLog log;
        std::optional<CaptureOutcome> outcome;
        double endedAt = -1;
        raceInto(scheduler, c.timeout, caller.get_token(), c.operationSeconds, c.fails, c.observesStop, &log, &outcome,
                 &endedAt);
        EXPECT_TRUE(log.started);

        // Time moves exactly to the expected end, so a race decided later fails the next
        // assertion, and one decided earlier fails the check of endedAt.
        scheduler.advance(c.endsAt);
        ASSERT_TRUE(outcome.has_value());
        EXPECT_EQ(toString(outcome->end()), toString(c.expected));
        EXPECT_DOUBLE_EQ(endedAt, c.endsAt);
        if (c.expected == DeadlineEnd::value) {
            EXPECT_EQ(outcome->value(), 42);
        }
        if (c.expected == DeadlineEnd::error) {
            EXPECT_EQ(outcome->error(), CaptureError::failed);
        }
        EXPECT_EQ(outcome->missed(), !outcome->result().has_value());

        // Whatever still runs ends without touching the finished race.
        const CaptureOutcome decided = *outcome;
        // Late operations finish here; their value or error must not replace the outcome copied
        // above.
        scheduler.runUntilIdle();
        EXPECT_EQ(*outcome, decided);
        EXPECT_TRUE(log.ended);
        EXPECT_DOUBLE_EQ(log.endedAt, c.operationEndsAt);
        EXPECT_EQ(log.sawStop, c.operationStopped);
        EXPECT_EQ(scheduler.pendingCount(), 0u);
    }
}

TEST(Deadline, AlreadyCancelledCallerNeverStartsTheOperation)
{
    VirtualScheduler scheduler(0);
    std::stop_source caller;
    caller.request_stop();
    OperationLog log;
    std::optional<CaptureOutcome> outcome;
    double endedAt = -1;
    raceInto(scheduler, 1, caller.get_token(), 0.5, false, true, &log, &outcome, &endedAt);
    // The outcome is there without advancing time, because a caller that has already stopped is
    // noticed before the operation is called.
    ASSERT_TRUE(outcome.has_value());
    EXPECT_TRUE(outcome->isCancelled());
    EXPECT_FALSE(log.started);
    // Neither a timeout nor a sleep was scheduled.
    EXPECT_EQ(scheduler.pendingCount(), 0u);
}

TEST(Deadline, VoidAndMoveOnlyResults)
{
    VirtualScheduler scheduler(0);
    std::optional<DeadlineOutcome<void>> done;
    raceVoidInto(scheduler, &done);
    scheduler.advance(0.5);
    ASSERT_TRUE(done.has_value());
    EXPECT_TRUE(done->hasValue());

    // The operation outlives its race: its captures must still be there when it ends.
    auto text = std::make_shared<std::string>("capture");
    std::optional<DeadlineOutcome<std::unique_ptr<std::string>>> late;
    raceCapturingLambda(scheduler, text, &late);
    // The test gives up its reference, and the race's coroutine lets go of its own when it ends,
    // which leaves the operation's lambda to keep the string alive.
    text.reset();
    scheduler.advance(0.1);
    ASSERT_TRUE(late.has_value());
    EXPECT_TRUE(late->isTimedOut());
    // Time is now 0.6 and only the sleep due at 0.7 is left. The first race's timeout, due at 1,
    // must have been removed when its operation won, or two would run.
    EXPECT_EQ(scheduler.runUntilIdle(), 1u);
    EXPECT_EQ(scheduler.pendingCount(), 0u);
}
