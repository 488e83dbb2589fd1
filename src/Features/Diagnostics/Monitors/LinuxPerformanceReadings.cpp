/*
 * Reads processor, memory, swap, temperature and power-profile figures from the kernel's text
 * files. The methods fetch a file through read() and leave most of the parsing to static functions
 * that take plain text and touch no disk. A file that can't be opened reads as empty, which the
 * callers turn into nothing, "unknown" or false. The processor figures are running totals, so a
 * load takes the difference of two readings.
 */
#include "Features/Diagnostics/Monitors/LinuxPerformanceReadings.h"

#include <QDir>
#include <QFile>

#include <sys/resource.h>

namespace Vorazar {

namespace {

// Order of the thermal states, worst last.
int linuxThermalRank(const QString &state)
{
    static const QStringList order{QStringLiteral("unknown"), QStringLiteral("nominal"), QStringLiteral("fair"),
                                   QStringLiteral("serious"), QStringLiteral("critical")};
    // A state missing from the list ranks -1, below "unknown", and would be passed over; a new
    // result of zoneState has to be added here.
    return int(order.indexOf(state));
}

} // namespace

LinuxPerformanceReadings::LinuxPerformanceReadings(QString root)
    : m_root(std::move(root))
{
}

QByteArray LinuxPerformanceReadings::read(const QString &relativePath) const
{
    // Paths must be given without a leading slash, since QDir::filePath returns an absolute path
    // unchanged and the root would be ignored.
    QFile file(QDir(m_root).filePath(relativePath));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

std::optional<LinuxPerformanceReadings::Ticks> LinuxPerformanceReadings::parseStat(const QByteArray &text)
{
    for (const QByteArray &line : text.split('\n')) {
        const auto parts = line.simplified().split(' ');
        // The whole first word is compared, so the per-core lines "cpu0", "cpu1" and so on are
        // skipped.
        if (parts.value(0) != "cpu")
            continue;
        // The name and seven counters are needed; columns after softirq are ignored.
        if (parts.size() < 8)
            return std::nullopt;
        std::uint64_t values[7] = {};
        for (int i = 0; i < 7; ++i) {
            bool ok = false;
            values[i] = parts[i + 1].toULongLong(&ok);
            if (!ok)
                return std::nullopt;
        }
        const auto [user, nice, system, idle, iowait, irq, softirq] = values;
        // "cpu 100 0 50 800 40 5 5" gives busy 160 and idle 840. The cut to 32 bits wraps, so
        // differences have to be taken in unsigned 32-bit arithmetic to stay right across it.
        return Ticks{std::uint32_t(user + nice + system + irq + softirq), std::uint32_t(idle + iowait)};
    }
    return std::nullopt;
}

std::optional<std::uint64_t> LinuxPerformanceReadings::parseKilobytes(const QByteArray &text, const QByteArray &name)
{
    for (const QByteArray &line : text.split('\n')) {
        // The colon belongs to the match: without it "Zswap" would also match the "Zswapped:"
        // line.
        if (!line.startsWith(name + ':'))
            continue;
        const auto parts = line.mid(name.size() + 1).simplified().split(' ');
        bool ok = false;
        const std::uint64_t value = parts.value(0).toULongLong(&ok);
        if (!ok)
            return std::nullopt;
        // "VmRSS:  2048 kB" gives 2,097,152 bytes.
        return value * 1024;
    }
    return std::nullopt;
}

QString LinuxPerformanceReadings::zoneState(long long temperature, const QMap<QString, long long> &trips)
{
    const auto reached = [&](const char *type) {
        const auto it = trips.constFind(QString::fromLatin1(type));
        // A trip point that is absent, zero or negative counts as not reached.
        return it != trips.cend() && *it > 0 && temperature >= *it;
    };
    // Tested from the worst down, so the first hit decides. At 85000 with passive 80000 and
    // critical 100000 the zone is "fair".
    if (reached("critical"))
        return QStringLiteral("critical");
    if (reached("hot"))
        return QStringLiteral("serious");
    if (reached("passive"))
        return QStringLiteral("fair");
    return QStringLiteral("nominal");
}

std::optional<PerformanceCPUCounters> LinuxPerformanceReadings::cpuCounters(double uptime) const
{
    rusage usage{};
    // Describes this process on the running system, whatever root is set; just the system-wide
    // ticks come from files under it.
    if (getrusage(RUSAGE_SELF, &usage) != 0)
        return std::nullopt;
    const auto ticks = parseStat(read(QStringLiteral("proc/stat")));
    if (!ticks)
        return std::nullopt;
    // User and kernel time together, in seconds.
    const double seconds = double(usage.ru_utime.tv_sec) + double(usage.ru_utime.tv_usec) / 1e6
        + double(usage.ru_stime.tv_sec) + double(usage.ru_stime.tv_usec) / 1e6;
    return PerformanceCPUCounters{uptime, seconds, ticks->busy, ticks->idle};
}

std::optional<std::uint64_t> LinuxPerformanceReadings::footprintBytes() const
{
    return parseKilobytes(read(QStringLiteral("proc/self/status")), "VmRSS");
}

std::optional<std::uint64_t> LinuxPerformanceReadings::systemFreeBytes() const
{
    return parseKilobytes(read(QStringLiteral("proc/meminfo")), "MemFree");
}

std::optional<std::uint64_t> LinuxPerformanceReadings::systemCompressedBytes() const
{
    // Where the kernel lists no Zswap field the result is nothing, not 0.
    return parseKilobytes(read(QStringLiteral("proc/meminfo")), "Zswap");
}

std::optional<std::uint64_t> LinuxPerformanceReadings::swapUsedBytes() const
{
    // One read serves both fields, so total and free belong to the same moment.
    const QByteArray meminfo = read(QStringLiteral("proc/meminfo"));
    const auto total = parseKilobytes(meminfo, "SwapTotal");
    const auto free = parseKilobytes(meminfo, "SwapFree");
    if (!total || !free)
        return std::nullopt;
    // The values are unsigned, and a free figure above the total would wrap to a huge number.
    return *total >= *free ? *total - *free : 0;
}

QString LinuxPerformanceReadings::thermalState() const
{
    const QDir thermal(QDir(m_root).filePath(QStringLiteral("sys/class/thermal")));
    QString worst = QStringLiteral("unknown");
    const auto zones = thermal.entryList({QStringLiteral("thermal_zone*")}, QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &zone : zones) {
        const QString base = QStringLiteral("sys/class/thermal/") + zone + QLatin1Char('/');
        bool ok = false;
        const long long temperature = read(base + QStringLiteral("temp")).trimmed().toLongLong(&ok);
        // A zone whose temperature can't be read is left out; if that holds for them all, the
        // result stays "unknown".
        if (!ok)
            continue;
        QMap<QString, long long> trips;
        for (int i = 0;; ++i) {
            const QByteArray type = read(base + QStringLiteral("trip_point_%1_type").arg(i)).trimmed();
            // Trip points are numbered from 0, and the first without a type ends the list.
            if (type.isEmpty())
                break;
            bool tripOk = false;
            const long long at = read(base + QStringLiteral("trip_point_%1_temp").arg(i)).trimmed().toLongLong(&tripOk);
            const QString name = QString::fromLatin1(type);
            // Several trip points may share a type, and the lowest counts: passive at 95000 and
            // 85000 keeps 85000.
            if (tripOk && (!trips.contains(name) || at < trips.value(name)))
                trips.insert(name, at);
        }
        const QString state = zoneState(temperature, trips);
        if (linuxThermalRank(state) > linuxThermalRank(worst))
            worst = state;
    }
    return worst;
}

bool LinuxPerformanceReadings::lowPowerMode() const
{
    return read(QStringLiteral("sys/firmware/acpi/platform_profile")).trimmed() == "low-power";
}

} // namespace Vorazar
