#pragma once

#include "Features/Diagnostics/Monitors/SystemPerformanceEvent.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace Vorazar {

// The process's and the machine's resource readings; a reading the system cannot give is
// nothing. Main thread only.
class SystemPerformanceReadings {
public:
    virtual ~SystemPerformanceReadings() = default;
    virtual std::optional<PerformanceCPUCounters> cpuCounters(double uptime) const = 0;
    virtual std::optional<std::uint64_t> footprintBytes() const = 0;
    virtual std::optional<std::uint64_t> systemFreeBytes() const = 0;
    virtual std::optional<std::uint64_t> systemCompressedBytes() const = 0;
    virtual std::optional<std::uint64_t> swapUsedBytes() const = 0;
    // "nominal", "fair", "serious", "critical" or "unknown".
    virtual QString thermalState() const = 0;
    virtual bool lowPowerMode() const = 0;
};

} // namespace Vorazar
