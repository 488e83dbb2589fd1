/*
 * Drives scheduled work on a clock that moves only when told to. The three advancing methods all
 * go through runNext(), which takes the earliest entry, sets the clock to its due time and runs
 * it; they differ in the limit they pass and in when they stop. The queue and the id map describe
 * the same pending work and must change together. m_running turns away an advance made from inside
 * work.
 */
#include "Shared/VirtualScheduler.h"

#include <QtGlobal>

#include <limits>

namespace Vorazar {

namespace {

// Pins an overflowing sum at the largest value instead of wrapping to a negative time: with b = 10
// and a = max - 5, a exceeds max - 10 and the result is max.
std::int64_t saturatingAdd(std::int64_t a, std::int64_t b)
{
    if (b > 0 && a > std::numeric_limits<std::int64_t>::max() - b)
        return std::numeric_limits<std::int64_t>::max();
    return a + b;
}

// Clears the flag on any way out of the scope, also when work throws.
class RunningGuard {
public:
    explicit RunningGuard(bool &flag)
        : m_flag(flag)
    {
        m_flag = true;
    }
    ~RunningGuard() { m_flag = false; }
    RunningGuard(const RunningGuard &) = delete;
    RunningGuard &operator=(const RunningGuard &) = delete;

private:
    bool &m_flag;
};

} // namespace

VirtualScheduler::VirtualScheduler(double startUptime)
    : m_nowNanoseconds(delayNanoseconds(startUptime).value_or(0))
{
}

// Done here because the queue and the id map are already gone when the base destructor runs.
VirtualScheduler::~VirtualScheduler() { endSleeps(); }

double VirtualScheduler::uptime() const { return double(m_nowNanoseconds) / 1e9; }

double VirtualScheduler::continuousTime() const
{
    return double(saturatingAdd(m_nowNanoseconds, m_suspendedNanoseconds)) / 1e9;
}

std::int64_t VirtualScheduler::continuousNanoseconds() const
{
    return saturatingAdd(m_nowNanoseconds, m_suspendedNanoseconds);
}

double VirtualScheduler::mediaTime() const { return uptime(); }

void VirtualScheduler::schedule(TimerId id, std::int64_t delayNanoseconds, std::function<void()> work)
{
    const std::int64_t due = saturatingAdd(m_nowNanoseconds, delayNanoseconds);
    // An id that is still pending keeps its first due time, and the new work is dropped.
    if (m_dueById.emplace(id.value, due).second)
        m_queue.emplace(std::make_pair(due, id.value), std::move(work));
}

void VirtualScheduler::cancel(TimerId id)
{
    const auto it = m_dueById.find(id.value);
    if (it == m_dueById.end())
        return;
    // The queue is keyed by (due, id), so the remembered due time is needed to find the entry.
    m_queue.erase(std::make_pair(it->second, id.value));
    m_dueById.erase(it);
}

bool VirtualScheduler::runNext(std::int64_t limitNanoseconds)
{
    if (m_queue.empty() || m_queue.begin()->first.first > limitNanoseconds)
        return false;
    // The entry leaves both containers before its work runs, so the work can schedule the same id
    // again or cancel it without touching itself.
    auto node = m_queue.extract(m_queue.begin());
    m_dueById.erase(node.key().second);
    m_nowNanoseconds = std::max(m_nowNanoseconds, node.key().first);
    node.mapped()(); // may schedule or cancel other work
    return true;
}

void VirtualScheduler::advance(double seconds)
{
    if (m_running) {
        qWarning("VirtualScheduler: advance from inside scheduled work ignored");
        return;
    }
    const auto delay = delayNanoseconds(seconds);
    if (!delay) {
        // Must come before the guard below: runUntilIdle() sets its own and would return 0 if
        // m_running were already true.
        runUntilIdle();
        return;
    }
    RunningGuard guard(m_running);
    const std::int64_t target = saturatingAdd(m_nowNanoseconds, *delay);
    // From 1000 s, advance(5) gives the target 1005 s. A timer that reschedules itself every 2 s
    // runs at 1002 and 1004; its entry for 1006 stays queued, and the clock ends at 1005.
    while (runNext(target)) {}
    m_nowNanoseconds = std::max(m_nowNanoseconds, target);
}

bool VirtualScheduler::advanceToNextEvent()
{
    if (m_running) {
        qWarning("VirtualScheduler: advance from inside scheduled work ignored");
        return false;
    }
    if (m_queue.empty())
        return false;
    RunningGuard guard(m_running);
    const std::int64_t instant = std::max(m_nowNanoseconds, m_queue.begin()->first.first);
    // Also runs work that this work schedules with no delay, as it falls due at the same instant.
    while (runNext(instant)) {}
    return true;
}

std::size_t VirtualScheduler::runUntilIdle(std::size_t maximumSteps)
{
    if (m_running) {
        qWarning("VirtualScheduler: advance from inside scheduled work ignored");
        return 0;
    }
    RunningGuard guard(m_running);
    std::size_t steps = 0;
    while (steps < maximumSteps && runNext(std::numeric_limits<std::int64_t>::max()))
        ++steps;
    return steps;
}

void VirtualScheduler::suspendSystem(double seconds)
{
    m_suspendedNanoseconds = saturatingAdd(m_suspendedNanoseconds, delayNanoseconds(seconds).value_or(0));
}

std::optional<double> VirtualScheduler::nextEventTime() const
{
    if (m_queue.empty())
        return std::nullopt;
    return double(std::max(m_nowNanoseconds, m_queue.begin()->first.first)) / 1e9;
}

} // namespace Vorazar
