/*
 * Reads two kernel clocks as integer nanoseconds and derives the seconds values by division.
 */
#include "Shared/Clock.h"

#include <cmath>
#include <ctime>

namespace Vorazar {

namespace {

std::int64_t readNanoseconds(clockid_t clock)
{
    timespec ts{};
    clock_gettime(clock, &ts);
    // Widened first, so the multiplication runs in 64 bits even where time_t is narrower.
    return std::int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

} // namespace

// Rounds a double, 1.5 s giving 1500000000; SystemClock overrides this to keep exact integers.
std::int64_t Clock::continuousNanoseconds() const { return std::int64_t(std::llround(continuousTime() * 1e9)); }

std::int64_t SystemClock::monotonicNanoseconds() { return readNanoseconds(CLOCK_MONOTONIC); }

std::int64_t SystemClock::bootNanoseconds() { return readNanoseconds(CLOCK_BOOTTIME); }

double SystemClock::uptime() const { return double(monotonicNanoseconds()) / 1e9; }

double SystemClock::continuousTime() const { return double(bootNanoseconds()) / 1e9; }

std::int64_t SystemClock::continuousNanoseconds() const { return bootNanoseconds(); }

double SystemClock::mediaTime() const { return uptime(); }

} // namespace Vorazar
