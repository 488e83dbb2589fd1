#pragma once

#include "Features/Diagnostics/Monitors/SystemPerformanceReadings.h"

#include <QByteArray>

namespace Vorazar {

// Resource readings from Linux: getrusage, /proc and /sys under a root folder ("/" for the
// running system; tests give a folder of their own files).
class LinuxPerformanceReadings final : public SystemPerformanceReadings {
public:
    explicit LinuxPerformanceReadings(QString root = QStringLiteral("/"));

    std::optional<PerformanceCPUCounters> cpuCounters(double uptime) const override;
    std::optional<std::uint64_t> footprintBytes() const override;
    std::optional<std::uint64_t> systemFreeBytes() const override;
    std::optional<std::uint64_t> systemCompressedBytes() const override;
    std::optional<std::uint64_t> swapUsedBytes() const override;
    QString thermalState() const override;
    bool lowPowerMode() const override;

    // The pure parts, for the files' text.
    struct Ticks {
        std::uint32_t busy = 0;
        std::uint32_t idle = 0;
        bool operator==(const Ticks &) const = default;
    };
    // The "cpu" line of /proc/stat: busy = user+nice+system+irq+softirq, idle = idle+iowait,
    // each cut to 32 bits.
    static std::optional<Ticks> parseStat(const QByteArray &text);
    // A "Name:  123 kB" field of /proc/meminfo or /proc/self/status, in bytes.
    static std::optional<std::uint64_t> parseKilobytes(const QByteArray &text, const QByteArray &name);
    // One zone's state from its temperature and trip points (millidegrees, by type).
    static QString zoneState(long long temperature, const QMap<QString, long long> &trips);

private:
    QByteArray read(const QString &relativePath) const;

    QString m_root;
};

} // namespace Vorazar
