#pragma once

#include <QDateTime>
#include <QMap>
#include <QString>

namespace Vorazar {

// One placement journal record: an event name and its fields.
struct PlacementEnvironmentLine {
    QString event;
    QMap<QString, QString> fields;

    // The event, then " key=value" per field in ascending key order, values sanitized.
    QString description() const;
    // "yyyy-MM-dd HH:mm:ss.SSS" in local time, a space, the description.
    QString journalEntry(const QDateTime &at) const;

    // Every whitespace character becomes one "_"; a CR LF pair counts as one character.
    static QString sanitized(const QString &value);
    static QString timestamp(const QDateTime &at);
};

} // namespace Vorazar
