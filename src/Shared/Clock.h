#pragma once

#include <cstdint>

namespace Vorazar {

// Seconds on the system's clocks. Services read time through a Clock (usually their Scheduler)
// so that tests run on virtual time.
class Clock {
public:
    virtual ~Clock() = default;

    // Seconds since boot, not counting time the system spent asleep (CLOCK_MONOTONIC).
    // Transition times and cache ages are measured on this clock.
    virtual double uptime() const = 0;
    // Seconds since boot, counting time asleep (CLOCK_BOOTTIME).
    virtual double continuousTime() const = 0;
    // The continuous clock in whole nanoseconds, for deadlines that must add up exactly.
    virtual std::int64_t continuousNanoseconds() const;
    // The animation clock. On Linux it is the uptime clock.
    virtual double mediaTime() const = 0;

protected:
    Clock() = default;
    Clock(const Clock &) = default;
    Clock &operator=(const Clock &) = default;
};

// The real clocks, read with clock_gettime.
class SystemClock final : public Clock {
public:
    double uptime() const override;
    double continuousTime() const override;
    std::int64_t continuousNanoseconds() const override;
    double mediaTime() const override;

    static std::int64_t monotonicNanoseconds();
    static std::int64_t bootNanoseconds();
};

} // namespace Vorazar
