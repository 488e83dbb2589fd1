#pragma once

#include <QDateTime>
#include <QMap>
#include <QString>

#include <iosfwd>
#include <optional>

namespace Vorazar {

struct WindowTransitionReport;

// One record of the animation event log as the diagnostics page shows it. Only well-formed
// records that the writer's selection rules would have logged are accepted.
struct AnimationLogEvent {
    static constexpr qsizetype maximumMessageBytes = 32768; // UTF-8

    QDateTime timestamp; // the log entry's date
    QString name; // the record's "event"
    QMap<QString, QString> details; // allowed detail keys and three environment entries

    bool operator==(const AnimationLogEvent &) const = default;

    // Nothing for an oversized, malformed, foreign or unselected message.
    static std::optional<AnimationLogEvent> parse(const QDateTime &timestamp, const QString &message);

    // The timestamp in seconds since 1970, a colon, then the copy text.
    QString id() const;
    // For "transition_finished": the report its details read back as.
    std::optional<WindowTransitionReport> report() const;
    QString title() const;
    QString summary() const;
    // The details with "timestamp", "event" and "schema_version", as one compact JSON object.
    QString copyText() const;
};

void PrintTo(const AnimationLogEvent &event, std::ostream *os);

} // namespace Vorazar
