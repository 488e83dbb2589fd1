#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QSet>
#include <QString>

#include <cstdint>
#include <optional>
#include <utility>

namespace Vorazar {

// One performance record: a time, an event name and string details from the allowed keys.
struct SystemPerformanceEvent {
    static constexpr qsizetype maximumValueLength = 128;

    QDateTime timestamp;
    QString event;
    QMap<QString, QString> details;

    // Keeps only allowed keys and cuts each value to its first 128 characters.
    SystemPerformanceEvent(QDateTime timestamp, QString event, const QMap<QString, QString> &details);

    bool operator==(const SystemPerformanceEvent &) const = default;

    static const QSet<QString> &allowedKeys();

    // {"details":{…},"event":"…","timestamp":"…Z"}: compact, sorted keys, "/" written as "\/",
    // the time in UTC whole seconds. Empty when a text cannot be encoded.
    QString json() const;

    // "%.1f", and bytes as mebibytes with "%.1f".
    static QString number(double value);
    static QString megabytes(std::uint64_t bytes);
};

// One reading of this process's CPU time and the machine's CPU ticks.
struct PerformanceCPUCounters {
    double uptime = 0;
    double processSeconds = 0;
    std::uint32_t systemBusy = 0; // wraps around
    std::uint32_t systemIdle = 0; // wraps around

    bool operator==(const PerformanceCPUCounters &) const = default;

    // (process, system) percentages since the previous reading; nothing when no time passed, the
    // process time went back or the ticks did not move.
    std::optional<std::pair<double, double>> usage(const PerformanceCPUCounters &previous) const;
};

} // namespace Vorazar
