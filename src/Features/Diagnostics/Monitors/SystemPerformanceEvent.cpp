/*
 * Builds performance records, writes them as JSON and turns two CPU counter readings into
 * percentages. The constructor is where unknown keys are dropped and long values cut; json() then
 * writes details as it finds them. PerformanceCPUCounters::usage stands apart from the events and
 * works on plain numbers, giving nothing where a percentage would be meaningless.
 */
#include "Features/Diagnostics/Monitors/SystemPerformanceEvent.h"

#include "Features/Diagnostics/DiagnosticJson.h"
#include "Shared/Format.h"

#include <cmath>

namespace Vorazar {

SystemPerformanceEvent::SystemPerformanceEvent(QDateTime timestamp, QString event,
                                               const QMap<QString, QString> &details)
    : timestamp(std::move(timestamp))
    , event(std::move(event))
{
    // The parameter hides the member of the same name, so the member is reached through this. A
    // key outside the allowed set is dropped silently.
    for (auto it = details.cbegin(); it != details.cend(); ++it) {
        if (allowedKeys().contains(it.key()))
            this->details.insert(it.key(), it.value().left(maximumValueLength));
    }
}

const QSet<QString> &SystemPerformanceEvent::allowedKeys()
{
    // Built at the first call and shared afterwards. A new detail has to be listed here, or the
    // constructor leaves it out of the record.
    static const QSet<QString> keys{
        QStringLiteral("process_cpu_percent"),
        QStringLiteral("system_cpu_percent"),
        QStringLiteral("footprint_mb"),
        QStringLiteral("system_free_mb"),
        QStringLiteral("system_compressed_mb"),
        QStringLiteral("swap_used_mb"),
        QStringLiteral("thermal_state"),
        QStringLiteral("low_power"),
        QStringLiteral("main_actor_lag_ms"),
        QStringLiteral("main_thread_waits"),
        QStringLiteral("active_render_captures"),
        QStringLiteral("render_pixels"),
        QStringLiteral("capture_ms"),
        QStringLiteral("result"),
        QStringLiteral("reason"),
        QStringLiteral("coalesced"),
        QStringLiteral("app_commit"),
    };
    return keys;
}

QString SystemPerformanceEvent::json() const
{
    // Members in key order: "details", "event", "timestamp"; each single-member object gives its
    // member's text between the braces.
    const auto detailsJson = DiagnosticJson::serializeObject(details);
    const auto eventJson = DiagnosticJson::serializeObject({{QStringLiteral("event"), event}});
    const auto timestampJson = DiagnosticJson::serializeObject(
        {{QStringLiteral("timestamp"), timestamp.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ"))}});
    // One part that cannot be encoded empties the whole text, so a caller never gets half an
    // object.
    if (!detailsJson || !eventJson || !timestampJson)
        return {};
    // Cuts the outer braces: {"event":"stall"} becomes "event":"stall", ready to be joined to the
    // other members.
    const auto member = [](const QByteArray &object) { return object.mid(1, object.size() - 2); };
    return QString::fromUtf8("{\"details\":" + *detailsJson + ',' + member(*eventJson) + ',' + member(*timestampJson)
                             + '}');
}

QString SystemPerformanceEvent::number(double value) { return Format::fixed(value, 1); }

// 1572864 bytes divided by 1048576 give "1.5".
QString SystemPerformanceEvent::megabytes(std::uint64_t bytes) { return number(double(bytes) / 1048576.0); }

std::optional<std::pair<double, double>> PerformanceCPUCounters::usage(const PerformanceCPUCounters &previous) const
{
    const double elapsed = uptime - previous.uptime;
    // The negated comparison also turns away NaN, which a plain "elapsed <= 0" would let through.
    if (!(elapsed > 0) || !std::isfinite(elapsed))
        return std::nullopt;
    const double processDelta = processSeconds - previous.processSeconds;
    if (!(processDelta >= 0) || !std::isfinite(processDelta))
        return std::nullopt;
    // Unsigned subtraction stays right across one wrap of the counter: from 4294967290 to 10 gives
    // 16.
    const std::uint32_t busyDelta = systemBusy - previous.systemBusy;
    const std::uint32_t idleDelta = systemIdle - previous.systemIdle;
    // Widened before adding, since the sum of two 32-bit differences can exceed 32 bits.
    const std::uint64_t total = std::uint64_t(busyDelta) + std::uint64_t(idleDelta);
    if (total == 0)
        return std::nullopt;
    // 0.5 s of process time in 5 s gives 10; 300 busy and 900 idle ticks give 25. The process
    // share is not capped, so 1.5 s of CPU time in 1 s gives 150.
    return std::pair{processDelta / elapsed * 100.0, double(busyDelta) / double(total) * 100.0};
}

} // namespace Vorazar
