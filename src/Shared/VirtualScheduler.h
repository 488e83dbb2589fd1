#pragma once

#include "Shared/Scheduler.h"

#include <map>
#include <unordered_map>
#include <utility>

namespace Vorazar {

// A scheduler on virtual time for tests and the simulated desktop. Time moves only when the
// owner advances it; it is kept in whole nanoseconds so that sums of delays are exact.
// Work runs in order of due time, ties in the order it was scheduled; while work runs, now()
// is its due time, and work it schedules runs in the same advance when it falls due in it.
// Advancing moves the uptime and the continuous clock alike; suspendSystem() moves only the
// continuous one.
class VirtualScheduler final : public Scheduler {
public:
    // Uptime at the start, in seconds (NaN and negative give 0).
    explicit VirtualScheduler(double startUptime = 1000.0);
    ~VirtualScheduler() override;

    double uptime() const override;
    double continuousTime() const override;
    std::int64_t continuousNanoseconds() const override;
    double mediaTime() const override;

    void cancel(TimerId id) override;

    // Moves time forward by the duration, running all work due until then. NaN and negative run
    // only the work already due; "never" (+inf) runs until idle. Ignored when called from work.
    void advance(double seconds);
    // Runs the work already due, without moving time.
    void runDue() { advance(0); }
    // Moves time to the next due work and runs everything due at that instant. False when idle.
    bool advanceToNextEvent();
    // Runs work until none is left (never-ending timers aside), moving time with it. Stops after
    // maximumSteps runs (work that keeps rescheduling itself) and returns how many ran.
    std::size_t runUntilIdle(std::size_t maximumSteps = 100'000);
    // The system sleeps: continuous time moves on, uptime does not, and no work runs.
    void suspendSystem(double seconds);

    std::size_t pendingCount() const { return m_queue.size(); }
    bool isPending(TimerId id) const { return m_dueById.contains(id.value); }
    // Uptime at which the next work is due, if any.
    std::optional<double> nextEventTime() const;

protected:
    void schedule(TimerId id, std::int64_t delayNanoseconds, std::function<void()> work) override;

private:
    bool runNext(std::int64_t limitNanoseconds);

    std::int64_t m_nowNanoseconds = 0;
    std::int64_t m_suspendedNanoseconds = 0;
    // Keyed by (due, id): ids grow, so ties keep their scheduling order.
    std::map<std::pair<std::int64_t, std::uint64_t>, std::function<void()>> m_queue;
    std::unordered_map<std::uint64_t, std::int64_t> m_dueById;
    bool m_running = false;
};

} // namespace Vorazar
