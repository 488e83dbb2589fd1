/*
 * Exercises the scheduler interface on virtual time, where the clock moves only when a test calls
 * advance(), advanceToNextEvent(), runUntilIdle() or suspendSystem(). Scheduled work appends to a
 * list or sets a flag, and small coroutines store how their sleep ended in an optional, so an
 * empty optional means the sleep is still waiting. The tests cover delay conversion, run order,
 * cancelling, sleeps that outlast the scheduler, and deadlines on the continuous clock. For those
 * deadlines, a wrapper scheduler can make the continuous clock lag behind the timers that wait for
 * it.
 */
#include "Shared/VirtualScheduler.h"
#include "support/NumericValues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <stop_token>
#include <vector>

using namespace Vorazar;

namespace {

// The defaulted comparison compares `at` exactly, with no tolerance, so an expected time must be
// the very double that now() returns.
struct Ran {
    std::string name;
    double at;
    bool operator==(const Ran &) const = default;
};

void PrintTo(const Ran &ran, std::ostream *os) { *os << ran.name << "@" << ran.at; }

// The tests drop the returned task and still expect the result, so `out` and the scheduler must
// stay alive until the sleep ends. `*out` is written only after the await returns.
QCoro::Task<> sleepInto(Scheduler &scheduler, double seconds, std::stop_token token, std::optional<SleepResult> *out)
{
    *out = co_await scheduler.sleep(seconds, token);
}

QCoro::Task<> sleepNanosecondsInto(Scheduler &scheduler, std::uint64_t nanoseconds, std::stop_token token,
                                   std::optional<SleepResult> *out)
{
    *out = co_await scheduler.sleepNanoseconds(nanoseconds, token);
}

} // namespace

// Converting a NaN or an out-of-range double to an integer is undefined in C++, so these cases
// must be sorted out before the cast. NaN and negatives become 0, and a delay at or above the
// limit becomes no value at all, which callers treat as never due.
TEST(Scheduler, DelaysNeverReachAnIntegerConversionUnchecked)
{
    struct Case {
        double seconds;
        std::optional<std::int64_t> expected;
    };
    const Case cases[] = {
        {notANumber, 0},
        {-notANumber, 0},
        {-1, 0},
        {-infinite, 0},
        {0, 0},
        {1e-9, 1},
        {0.25, 250'000'000},
        {999'999'999.0, 999'999'999'000'000'000},
        {Scheduler::maximumDelaySeconds, std::nullopt},
        {1e300, std::nullopt},
        {infinite, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(Scheduler::delayNanoseconds(c.seconds), c.expected);
    }
    // The unsigned maximum does not fit a signed 64-bit count, so it must give no value rather
    // than wrap to a negative delay.
    EXPECT_EQ(Scheduler::delayFromNanoseconds(16'666'667), 16'666'667);
    EXPECT_EQ(Scheduler::delayFromNanoseconds(std::numeric_limits<std::uint64_t>::max()), std::nullopt);
}

// Ten items are scheduled from time 10. Three start at once (NaN, negative, zero) and keep their
// scheduling order, as do the two ties at 10.2. Infinite and 2e9 second delays still get valid ids
// but never enter the queue.
TEST(VirtualScheduler, RunsWorkInTimeOrderWithTiesInSchedulingOrder)
{
    VirtualScheduler scheduler(10.0);
    std::vector<Ran> ran;
    struct Item {
        const char *name;
        double delay;
    };
    const Item items[] = {
        {"later", 0.3},   {"first", 0.1}, {"tie1", 0.2},       {"tie2", 0.2}, {"NaN", notANumber},
        {"negative", -5}, {"zero", 0},    {"never", infinite}, {"huge", 2e9}, {"cancelled", 0.15},
    };
    std::map<std::string, TimerId> ids;
    for (const auto &item : items) {
        const std::string name = item.name;
        // The name is captured by value because the loop's string is gone when the work runs. The
        // time is read inside the work, so it records when the item ran and not when it was
        // scheduled.
        ids[name] = scheduler.after(item.delay, [&ran, &scheduler, name] { ran.push_back({name, scheduler.now()}); });
        EXPECT_TRUE(ids[name].isValid());
    }
    EXPECT_EQ(ids.size(), std::size(items));
    EXPECT_TRUE(ran.empty()) << "work never runs inside after()";

    scheduler.cancel(ids["cancelled"]);
    scheduler.cancel(ids["never"]); // accepted, harmless
    scheduler.cancel(TimerId{});
    // The end of an advance is inclusive: work due at exactly 10.2 runs in this call, while
    // "later" at 10.3 waits.
    scheduler.advance(0.2);
    const std::vector<Ran> firstPart{{"NaN", 10},     {"negative", 10}, {"zero", 10},
                                     {"first", 10.1}, {"tie1", 10.2},   {"tie2", 10.2}};
    EXPECT_EQ(ran, firstPart);
    EXPECT_DOUBLE_EQ(scheduler.now(), 10.2);

    scheduler.advance(1000);
    // Ten items less "never", "huge" and "cancelled" leave seven. The assertion stops the test
    // here on a mismatch, before back() could be called on an empty list.
    ASSERT_EQ(ran.size(), 7u);
    EXPECT_EQ(ran.back(), (Ran{"later", 10.3}));
    EXPECT_DOUBLE_EQ(scheduler.now(), 1010.2);
    EXPECT_EQ(scheduler.pendingCount(), 0u) << "never-ending work is not queued";
}

// Traced: "a" runs at 0.1, queues "c" for 0.1 and "b" for 0.2, and cancels the item due at 0.15.
// "b" then queues "d" at 0.2 + 0.5 = 0.7. A delay counts from the time of the running event, not
// from the 0.25 where the advance ends, so "d" is the one item left.
TEST(VirtualScheduler, WorkScheduledDuringAnAdvanceRunsWhenDueInIt)
{
    VirtualScheduler scheduler(0);
    std::vector<Ran> ran;
    auto record = [&](std::string name) {
        return [&ran, &scheduler, name] { ran.push_back({name, scheduler.now()}); };
    };
    const TimerId dropped = scheduler.after(0.15, record("dropped"));
    scheduler.after(0.1, [&] {
        record("a")();
        scheduler.after(0.1, [&] {
            record("b")();
            scheduler.after(0.5, record("d"));
        });
        scheduler.after(0, record("c"));
        scheduler.cancel(dropped);
        scheduler.advance(100); // refused: time would jump inside an advance
    });

    scheduler.advance(0.25);
    const std::vector<Ran> expected{{"a", 0.1}, {"c", 0.1}, {"b", 0.2}};
    EXPECT_EQ(ran, expected);
    EXPECT_DOUBLE_EQ(scheduler.now(), 0.25);
    EXPECT_EQ(scheduler.pendingCount(), 1u);
    EXPECT_DOUBLE_EQ(scheduler.nextEventTime().value(), 0.7);
}

TEST(VirtualScheduler, StepsToEventsAndRunsUntilIdle)
{
    VirtualScheduler scheduler(0);
    std::vector<Ran> ran;
    auto record = [&](std::string name) {
        return [&ran, &scheduler, name] { ran.push_back({name, scheduler.now()}); };
    };
    scheduler.after(0.5, record("x"));
    scheduler.after(2, record("z"));
    scheduler.after(0.5, record("y"));

    // One call runs everything due at the next event time, so both items at 0.5 run, in scheduling
    // order, while "z" at 2 stays queued.
    EXPECT_TRUE(scheduler.advanceToNextEvent());
    EXPECT_EQ(ran, (std::vector<Ran>{{"x", 0.5}, {"y", 0.5}}));
    EXPECT_EQ(scheduler.runUntilIdle(), 1u);
    EXPECT_EQ(ran.back(), (Ran{"z", 2}));
    EXPECT_FALSE(scheduler.advanceToNextEvent());

    // Work that keeps rescheduling itself stops at the step limit instead of hanging the test.
    std::function<void()> tick;
    int ticks = 0;
    // The lambda schedules itself, so it captures the already declared `tick` by reference;
    // after() is then given whatever `tick` holds at that moment.
    tick = [&] {
        ++ticks;
        scheduler.after(1, tick);
    };
    scheduler.after(1, tick);
    EXPECT_EQ(scheduler.runUntilIdle(10), 10u);
    EXPECT_EQ(ticks, 10);
    // The clock stood at 2 after "z", so ten ticks one second apart run at 3 to 12, and the
    // eleventh is left queued.
    EXPECT_DOUBLE_EQ(scheduler.now(), 12);
}

// Each case starts a sleep, checks that it has not ended inside the call, even for zero seconds,
// and then advances. A sleep still waiting after that is cancelled through its token, which must
// resume the coroutine without any further advance.
TEST(VirtualScheduler, SleepsEndWhenDueAndNeverInsideTheCall)
{
    struct Case {
        const char *name;
        double seconds;
        double advanceBy;
        std::optional<SleepResult> expected;
    };
    const Case cases[] = {
        {"due", 0.25, 0.25, SleepResult::completed},
        {"not yet due", 0.25, 0.249, std::nullopt},
        {"zero yields to the next turn", 0, 0, SleepResult::completed},
        {"NaN means zero", notANumber, 0, SleepResult::completed},
        {"negative means zero", -3, 0, SleepResult::completed},
        {"infinite never ends", infinite, 1e8, std::nullopt},
        {"beyond the limit never ends", 1e12, 1e8, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        VirtualScheduler scheduler(5);
        std::stop_source stop;
        std::optional<SleepResult> result;
        sleepInto(scheduler, c.seconds, stop.get_token(), &result);
        EXPECT_EQ(result, std::nullopt);
        scheduler.advance(c.advanceBy);
        EXPECT_EQ(result, c.expected);
        if (!result) {
            // A sleep that is still pending ends at once when its token stops, and drops its timer.
            stop.request_stop();
            EXPECT_EQ(result, SleepResult::cancelled);
            EXPECT_EQ(scheduler.pendingCount(), 0u);
        }
    }
}

TEST(VirtualScheduler, CancelledSleepFailsAsCancelled)
{
    VirtualScheduler scheduler(0);
    std::stop_source stopped;
    stopped.request_stop();
    std::optional<SleepResult> early;
    sleepInto(scheduler, 1, stopped.get_token(), &early);
    EXPECT_EQ(early, SleepResult::cancelled) << "an already stopped token ends the sleep at once";
    EXPECT_EQ(scheduler.pendingCount(), 0u);

    std::stop_source stop;
    std::optional<SleepResult> midway;
    std::optional<SleepResult> other;
    sleepInto(scheduler, 1, stop.get_token(), &midway);
    // A default token has no stop source and so can never cancel. This sleep shows that stopping
    // the other one leaves its neighbour with the same due time alone.
    sleepInto(scheduler, 1, {}, &other);
    scheduler.advance(0.5);
    stop.request_stop();
    EXPECT_EQ(midway, SleepResult::cancelled);
    EXPECT_EQ(other, std::nullopt);
    // Time reaches the original due time of both sleeps. The cancelled one must not be resumed a
    // second time or change its result.
    scheduler.advance(0.5);
    EXPECT_EQ(midway, SleepResult::cancelled);
    EXPECT_EQ(other, SleepResult::completed);
}

namespace {

// Sleeps once, then again after its first sleep ends, as a loop of a service does.
QCoro::Task<> sleepTwiceInto(Scheduler &scheduler, std::vector<SleepResult> *out)
{
    out->push_back(co_await scheduler.sleep(1));
    out->push_back(co_await scheduler.sleep(1));
}

} // namespace

TEST(VirtualScheduler, SleepsStillWaitingWhenItGoesEndCancelled)
{
    // The results live outside the inner block because the coroutines write to them while the
    // scheduler is being destroyed.
    std::optional<SleepResult> never;
    std::optional<SleepResult> later;
    std::vector<SleepResult> loop;
    {
        VirtualScheduler scheduler(0);
        sleepInto(scheduler, infinite, {}, &never);
        sleepInto(scheduler, 5, {}, &later);
        sleepTwiceInto(scheduler, &loop);
        scheduler.advance(0);
        // sleepingCount() includes the infinite sleep, although work that never comes due is not
        // queued as a timer.
        EXPECT_EQ(scheduler.sleepingCount(), 3u);
    }
    // Every coroutine ran to its end (its frame is gone, which the sanitized run checks); the loop's
    // second sleep, begun while the scheduler was going, ended at once.
    EXPECT_EQ(never, SleepResult::cancelled);
    EXPECT_EQ(later, SleepResult::cancelled);
    EXPECT_EQ(loop, (std::vector<SleepResult>{SleepResult::cancelled, SleepResult::cancelled}));
}

// The first advance is 16,666,666 ns, one short of the 16,666,667 requested, and the second adds
// the missing nanosecond. The unsigned maximum is an endless sleep: it leaves nothing for
// runUntilIdle() to run, yet its token can still end it.
TEST(VirtualScheduler, NanosecondSleepsAreExact)
{
    VirtualScheduler scheduler(0);
    std::optional<SleepResult> frame;
    std::optional<SleepResult> endless;
    std::stop_source stop;
    sleepNanosecondsInto(scheduler, 16'666'667, {}, &frame);
    sleepNanosecondsInto(scheduler, std::numeric_limits<std::uint64_t>::max(), stop.get_token(), &endless);
    scheduler.advance(0.016666666);
    EXPECT_EQ(frame, std::nullopt);
    scheduler.advance(1e-9);
    EXPECT_EQ(frame, SleepResult::completed);
    EXPECT_EQ(scheduler.runUntilIdle(), 0u);
    EXPECT_EQ(endless, std::nullopt);
    stop.request_stop();
    EXPECT_EQ(endless, SleepResult::cancelled);
}

TEST(VirtualScheduler, ContinuousTimeRunsThroughSystemSleep)
{
    VirtualScheduler scheduler(100);
    bool ran = false;
    scheduler.after(1, [&] { ran = true; });
    // System sleep moves only the continuous clock, from 100 to 130. Uptime stays at 100, and so
    // does the timer due at uptime 101; the following advance moves both clocks by one second.
    scheduler.suspendSystem(30);
    EXPECT_FALSE(ran);
    EXPECT_DOUBLE_EQ(scheduler.uptime(), 100);
    EXPECT_DOUBLE_EQ(scheduler.continuousTime(), 130);
    scheduler.advance(1);
    EXPECT_TRUE(ran);
    EXPECT_DOUBLE_EQ(scheduler.mediaTime(), 101);
    EXPECT_DOUBLE_EQ(scheduler.continuousTime(), 131);
    // A NaN start time falls back to 0, so it cannot spread into every later reading.
    EXPECT_DOUBLE_EQ(VirtualScheduler(notANumber).now(), 0);
}

namespace {

QCoro::Task<> sleepUntilContinuousInto(Scheduler &scheduler, std::int64_t deadline, std::stop_token token,
                                       std::optional<SleepResult> *out)
{
    *out = co_await scheduler.sleepUntilContinuousNanoseconds(deadline, token);
}

// Virtual time whose continuous clock can be set back, so a timer wakes before the deadline.
class LaggingScheduler final : public Scheduler {
public:
    // Only a reference is kept, so the inner scheduler must outlive this one.
    explicit LaggingScheduler(VirtualScheduler &inner)
        : m_inner(inner)
    {
    }

    double uptime() const override { return m_inner.uptime(); }
    double continuousTime() const override { return double(continuousNanoseconds()) / 1e9; }
    // A positive lag sets the clock back. The reading in seconds is derived from this value, so
    // the two always agree.
    std::int64_t continuousNanoseconds() const override { return m_inner.continuousNanoseconds() - lag; }
    double mediaTime() const override { return m_inner.mediaTime(); }
    // Callers hold this scheduler's ids while the timers belong to the inner one, so the id is
    // looked up first. An unknown or already fired id does nothing.
    void cancel(TimerId id) override
    {
        if (const auto it = m_timers.find(id.value); it != m_timers.end()) {
            m_inner.cancel(it->second);
            m_timers.erase(it);
        }
    }

    std::int64_t lag = 0;

protected:
    // Maps the given id to the inner timer that currently serves it. Scheduling the same id again
    // replaces the entry, so the caller's id stays valid across a re-arm.
    void schedule(TimerId id, std::int64_t delayNanoseconds, std::function<void()> work) override
    {
        m_timers[id.value] = m_inner.afterNanoseconds(std::uint64_t(delayNanoseconds), [this, id, work] {
            // The entry goes before the work runs because the work may schedule the same id again.
            // Erasing afterwards would remove the new entry and leave that timer impossible to
            // cancel.
            m_timers.erase(id.value);
            work();
        });
    }

private:
    VirtualScheduler &m_inner;
    std::map<std::uint64_t, TimerId> m_timers;
};

} // namespace

TEST(VirtualScheduler, ContinuousSleepsEndAtTheirDeadline)
{
    struct Case {
        const char *name;
        std::int64_t deadlineFromNow;
        double advanceBy;
        std::optional<SleepResult> expected;
    };
    const Case cases[] = {
        {"one nanosecond short", 33'333'333, 0.033333332, std::nullopt},
        {"due", 33'333'333, 0.033333333, SleepResult::completed},
        {"passed: the next turn", -5'000'000, 0, SleepResult::completed},
        {"beyond the limit never ends", std::int64_t(2e18), 1e8, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        VirtualScheduler scheduler(5);
        // Uptime stays at 5 while continuous time becomes 105; a deadline measured against uptime
        // would come about 100 seconds late.
        scheduler.suspendSystem(100); // the clocks differ, so a deadline on the wrong one shows
        std::stop_source stop;
        std::optional<SleepResult> result;
        sleepUntilContinuousInto(scheduler, scheduler.continuousNanoseconds() + c.deadlineFromNow, stop.get_token(),
                                 &result);
        EXPECT_EQ(result, std::nullopt) << "never inside the call";
        scheduler.advance(c.advanceBy);
        EXPECT_EQ(result, c.expected);
        if (!result) {
            stop.request_stop();
            EXPECT_EQ(result, SleepResult::cancelled);
            EXPECT_EQ(scheduler.pendingCount(), 0u);
        }
    }
}

// Timers wait on the uptime clock: one that wakes while the continuous clock is still short of
// the deadline waits again for the rest, under the same id, and stays cancellable.
TEST(VirtualScheduler, AContinuousWaitIsCheckedAgainWhenItsTimerWakes)
{
    VirtualScheduler inner(10);
    LaggingScheduler scheduler(inner);
    bool ran = false;
    const TimerId id =
        scheduler.atContinuousNanoseconds(scheduler.continuousNanoseconds() + 1'000'000'000, [&] { ran = true; });
    // The deadline is 11 s. After one second the timer wakes, but the lagging clock reads 10.8, so
    // it waits 0.2 s more: 0.199 is still short, and the last millisecond completes it.
    scheduler.lag = 200'000'000;
    inner.advance(1);
    EXPECT_FALSE(ran);
    inner.advance(0.199);
    EXPECT_FALSE(ran);
    inner.advance(0.001);
    EXPECT_TRUE(ran);

    ran = false;
    const TimerId dropped =
        scheduler.atContinuousNanoseconds(scheduler.continuousNanoseconds() + 1'000'000'000, [&] { ran = true; });
    // The lag is now 0.7 s, so the timer wakes 0.5 s early and is armed again. Cancelling with the
    // id from the first call must then stop the second timer too.
    scheduler.lag += 500'000'000;
    inner.advance(1); // re-armed
    scheduler.cancel(dropped);
    inner.runUntilIdle();
    EXPECT_FALSE(ran);
    EXPECT_NE(id, dropped);
}
