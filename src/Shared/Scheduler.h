#pragma once

#include "Shared/Clock.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <compare>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <stop_token>

namespace Vorazar {

// One piece of work handed to Scheduler::after. Ids are never reused; the default id is "none".
struct TimerId {
    std::uint64_t value = 0;

    bool isValid() const { return value != 0; }
    bool operator==(const TimerId &) const = default;
    auto operator<=>(const TimerId &) const = default;
};

// How a sleep ended: its time came, or its stop token was stopped first.
enum class SleepResult {
    completed,
    cancelled,
};
QString toString(SleepResult result);

// Time and deferred work on the main thread. Every wait of a service goes through its Scheduler,
// so tests advance a VirtualScheduler instead of sleeping.
//
// Durations are seconds as doubles (or whole nanoseconds in the *Nanoseconds forms). A NaN or
// negative duration means 0; a duration at or beyond maximumDelaySeconds, +inf included, means
// "never": the work is accepted and keeps its id, but never runs. Work never runs inside the call
// that schedules it, not even for a delay of 0: it runs on a later turn of the scheduler, in
// order of due time, ties in the order it was scheduled.
//
// Not thread-safe: schedule, cancel and stop tokens belong to the scheduler's thread. Timers end
// with the scheduler. A derived scheduler may end the sleeps still waiting as cancelled when it
// goes (endSleeps); the virtual one does, so a test leaves no coroutine behind.
class Scheduler : public Clock {
public:
    // About 31 years: longer waits are treated as never ending.
    static constexpr double maximumDelaySeconds = 1e9;

    // The delay in whole nanoseconds (NaN and negative give 0), or nothing for "never".
    static std::optional<std::int64_t> delayNanoseconds(double seconds);
    static std::optional<std::int64_t> delayFromNanoseconds(std::uint64_t nanoseconds);

    // Seconds on the uptime clock.
    double now() const { return uptime(); }

    // Runs work once after the delay. The returned id stays valid for cancel() until the work ran.
    TimerId after(double seconds, std::function<void()> work);
    TimerId afterNanoseconds(std::uint64_t nanoseconds, std::function<void()> work);
    // Runs work once the continuous clock (which counts time asleep) reads the deadline, in whole
    // nanoseconds. Timers wait on the uptime clock, so the continuous clock is checked again
    // whenever the timer wakes and the wait is re-armed while the deadline is still ahead.
    TimerId atContinuousNanoseconds(std::int64_t deadlineNanoseconds, std::function<void()> work);
    // Drops work that has not run yet. Unknown, spent or invalid ids are ignored.
    virtual void cancel(TimerId id) = 0;

    // Suspends the calling coroutine for the delay. Ends as cancelled at once when the token is
    // (or becomes) stopped; the timer is then dropped. A delay of 0 yields to the next turn.
    QCoro::Task<SleepResult> sleep(double seconds, std::stop_token token = {});
    QCoro::Task<SleepResult> sleepNanoseconds(std::uint64_t nanoseconds, std::stop_token token = {});
    // Suspends until the continuous clock reads the deadline (at once on a later turn when it
    // already has), as atContinuousNanoseconds; cancelled like sleep().
    QCoro::Task<SleepResult> sleepUntilContinuousNanoseconds(std::int64_t deadlineNanoseconds,
                                                             std::stop_token token = {});

    // Sleeps suspended now, waiting for their time or their token.
    std::size_t sleepingCount() const { return m_sleeping.size(); }

protected:
    Scheduler() = default;

    // Ends every waiting sleep as cancelled and every later one at once. A derived scheduler that
    // ends its sleeps calls it first thing in its destructor, while cancel() still works.
    void endSleeps();

    // Queues work due after delay nanoseconds (0 or more, below the "never" limit) under id.
    virtual void schedule(TimerId id, std::int64_t delayNanoseconds, std::function<void()> work) = 0;

private:
    class SleepAwaiter;

    TimerId scheduleDelay(std::optional<std::int64_t> delay, std::function<void()> work);
    void scheduleContinuous(TimerId id, std::int64_t deadlineNanoseconds, std::function<void()> work);
    QCoro::Task<SleepResult> sleepNanosecondsOrNever(std::optional<std::int64_t> delay, std::stop_token token);
    // Sleeps until the work `arm` schedules runs.
    QCoro::Task<SleepResult> sleepFor(std::function<TimerId(std::function<void()>)> arm, std::stop_token token);

    std::uint64_t m_lastTimerId = 0;
    std::uint64_t m_lastSleepId = 0;
    std::map<std::uint64_t, SleepAwaiter *> m_sleeping;
    bool m_endingSleeps = false;
};

} // namespace Vorazar
