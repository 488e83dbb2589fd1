#pragma once

#include "Shared/Scheduler.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <utility>

namespace Vorazar {

// Another scheduler's time, slowed down `factor` times from the moment this one is made: its
// clocks advance one second for every `factor` seconds of the other's, and its waits last
// `factor` times as long there. Whatever runs on it runs in slow motion as a whole, animations,
// refreshes, sleeps and deadlines alike, so a test that watches the real screen sees a motion of
// a fixed length on the product's clock over as many real seconds as it needs to watch it.
class SlowMotionScheduler final : public Scheduler {
public:
    SlowMotionScheduler(Scheduler &inner, double factor)
        : m_inner(inner)
        , m_factor(std::max(1.0, factor))
        , m_origin(inner.uptime())
        , m_continuousOrigin(inner.continuousNanoseconds())
    {
    }
    ~SlowMotionScheduler() override
    {
        endSleeps();
        for (const auto &[id, timer] : m_timers)
            m_inner.cancel(timer);
    }
    SlowMotionScheduler(const SlowMotionScheduler &) = delete;
    SlowMotionScheduler &operator=(const SlowMotionScheduler &) = delete;

    double factor() const { return m_factor; }

    double uptime() const override { return m_origin + (m_inner.uptime() - m_origin) / m_factor; }
    double continuousTime() const override { return double(continuousNanoseconds()) / 1e9; }
    std::int64_t continuousNanoseconds() const override
    {
        return m_continuousOrigin
            + std::int64_t(double(m_inner.continuousNanoseconds() - m_continuousOrigin) / m_factor);
    }
    double mediaTime() const override { return uptime(); }

    void cancel(TimerId id) override
    {
        const auto found = m_timers.find(id.value);
        if (found == m_timers.end())
            return;
        m_inner.cancel(found->second);
        m_timers.erase(found);
    }

protected:
    void schedule(TimerId id, std::int64_t delayNanoseconds, std::function<void()> work) override
    {
        const auto slowed = std::uint64_t(double(delayNanoseconds) * m_factor);
        m_timers[id.value] = m_inner.afterNanoseconds(slowed, [this, id, work = std::move(work)] {
            m_timers.erase(id.value);
            work();
        });
    }

private:
    Scheduler &m_inner;
    double m_factor;
    double m_origin;
    std::int64_t m_continuousOrigin;
    // Each timer of ours and the other scheduler's timer that runs it.
    std::unordered_map<std::uint64_t, TimerId> m_timers;
};

} // namespace Vorazar
