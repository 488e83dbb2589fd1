#include "Shared/Scheduler.h"

#include <cmath>
#include <coroutine>
#include <utility>

namespace Vorazar {

QString toString(SleepResult result)
{
    switch (result) {
    case SleepResult::completed:
        return QStringLiteral("completed");
    case SleepResult::cancelled:
        return QStringLiteral("cancelled");
    }
    return QString();
}

std::optional<std::int64_t> Scheduler::delayNanoseconds(double seconds)
{
    // Checked before any conversion: NaN, negative and huge values must never reach an integer cast.
    if (std::isnan(seconds) || seconds <= 0)
        return 0;
    if (!(seconds < maximumDelaySeconds))
        return std::nullopt;
    return std::int64_t(std::llround(seconds * 1e9));
}

std::optional<std::int64_t> Scheduler::delayFromNanoseconds(std::uint64_t nanoseconds)
{
    constexpr auto limit = std::uint64_t(maximumDelaySeconds * 1e9);
    if (nanoseconds >= limit)
        return std::nullopt;
    return std::int64_t(nanoseconds);
}

TimerId Scheduler::after(double seconds, std::function<void()> work)
{
    return scheduleDelay(delayNanoseconds(seconds), std::move(work));
}

TimerId Scheduler::afterNanoseconds(std::uint64_t nanoseconds, std::function<void()> work)
{
    return scheduleDelay(delayFromNanoseconds(nanoseconds), std::move(work));
}

TimerId Scheduler::atContinuousNanoseconds(std::int64_t deadlineNanoseconds, std::function<void()> work)
{
    const TimerId id{++m_lastTimerId};
    if (work)
        scheduleContinuous(id, deadlineNanoseconds, std::move(work));
    return id;
}

void Scheduler::scheduleContinuous(TimerId id, std::int64_t deadlineNanoseconds, std::function<void()> work)
{
    const std::int64_t now = continuousNanoseconds();
    const std::int64_t remaining = deadlineNanoseconds > now ? deadlineNanoseconds - now : 0;
    const std::optional<std::int64_t> delay = delayFromNanoseconds(std::uint64_t(remaining));
    if (!delay)
        return;
    // The same id throughout, so cancel() finds the wait however often it was re-armed.
    schedule(id, *delay, [this, id, deadlineNanoseconds, work = std::move(work)]() mutable {
        if (continuousNanoseconds() < deadlineNanoseconds)
            scheduleContinuous(id, deadlineNanoseconds, std::move(work));
        else
            work();
    });
}

TimerId Scheduler::scheduleDelay(std::optional<std::int64_t> delay, std::function<void()> work)
{
    const TimerId id{++m_lastTimerId};
    if (delay && work)
        schedule(id, *delay, std::move(work));
    return id;
}

QCoro::Task<SleepResult> Scheduler::sleep(double seconds, std::stop_token token)
{
    return sleepNanosecondsOrNever(delayNanoseconds(seconds), std::move(token));
}

QCoro::Task<SleepResult> Scheduler::sleepNanoseconds(std::uint64_t nanoseconds, std::stop_token token)
{
    return sleepNanosecondsOrNever(delayFromNanoseconds(nanoseconds), std::move(token));
}

QCoro::Task<SleepResult> Scheduler::sleepNanosecondsOrNever(std::optional<std::int64_t> delay, std::stop_token token)
{
    return sleepFor([this, delay](std::function<void()> wake) { return scheduleDelay(delay, std::move(wake)); },
                    std::move(token));
}

QCoro::Task<SleepResult> Scheduler::sleepUntilContinuousNanoseconds(std::int64_t deadlineNanoseconds,
                                                                    std::stop_token token)
{
    return sleepFor(
        [this, deadlineNanoseconds](std::function<void()> wake) {
            return atContinuousNanoseconds(deadlineNanoseconds, std::move(wake));
        },
        std::move(token));
}

// Lives in the sleeping coroutine's frame. Exactly one of the timer and the stop callback ends
// the sleep; the other is disarmed before the coroutine resumes.
class Scheduler::SleepAwaiter {
public:
    using Arm = std::function<TimerId(std::function<void()>)>;

    SleepAwaiter(Scheduler &scheduler, Arm arm, std::stop_token token)
        : m_scheduler(scheduler)
        , m_arm(std::move(arm))
        , m_token(std::move(token))
    {
    }
    // GCC 12 copies an awaiter into the coroutine frame before using it: copies are only ever
    // made before the wait starts, so only the request is copied.
    SleepAwaiter(const SleepAwaiter &other)
        : m_scheduler(other.m_scheduler)
        , m_arm(other.m_arm)
        , m_token(other.m_token)
    {
    }
    SleepAwaiter &operator=(const SleepAwaiter &) = delete;

    ~SleepAwaiter()
    {
        unregister();
        if (!m_done)
            m_scheduler.cancel(m_timer);
    }

    bool await_ready() const noexcept { return m_token.stop_requested() || m_scheduler.m_endingSleeps; }

    bool await_suspend(std::coroutine_handle<> handle)
    {
        m_handle = handle;
        m_timer = m_arm([this] { end(SleepResult::completed); });
        if (m_token.stop_possible())
            m_stop.emplace(m_token, OnStop{this}); // runs at once if stopped meanwhile
        m_suspended = !m_done;
        if (m_suspended) {
            m_sleepId = ++m_scheduler.m_lastSleepId;
            m_scheduler.m_sleeping.emplace(m_sleepId, this);
        }
        return m_suspended;
    }

    // Not done means await_ready saw the token already stopped.
    SleepResult await_resume() const noexcept { return m_done ? m_result : SleepResult::cancelled; }

    void end(SleepResult result)
    {
        if (m_done)
            return;
        m_done = true;
        m_result = result;
        unregister();
        if (result == SleepResult::cancelled)
            m_scheduler.cancel(m_timer);
        // Resuming may destroy this awaiter (and the stop callback running us): touch nothing after.
        if (m_suspended)
            m_handle.resume();
    }

private:
    struct OnStop {
        SleepAwaiter *self;
        void operator()() const { self->end(SleepResult::cancelled); }
    };

    void unregister()
    {
        if (m_sleepId != 0)
            m_scheduler.m_sleeping.erase(std::exchange(m_sleepId, 0));
    }

    Scheduler &m_scheduler;
    Arm m_arm;
    std::stop_token m_token;
    std::coroutine_handle<> m_handle;
    TimerId m_timer;
    std::optional<std::stop_callback<OnStop>> m_stop;
    SleepResult m_result = SleepResult::completed;
    bool m_done = false;
    bool m_suspended = false;
    std::uint64_t m_sleepId = 0;
};

void Scheduler::endSleeps()
{
    m_endingSleeps = true;
    // Each resumed coroutine may end or begin other sleeps: take them one at a time.
    while (!m_sleeping.empty())
        m_sleeping.begin()->second->end(SleepResult::cancelled);
}

QCoro::Task<SleepResult> Scheduler::sleepFor(std::function<TimerId(std::function<void()>)> arm, std::stop_token token)
{
    co_return co_await SleepAwaiter(*this, std::move(arm), std::move(token));
}

} // namespace Vorazar
