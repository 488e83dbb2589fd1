#pragma once

#include "Shared/AppIdentity.h"
#include "Shared/JsonCoding.h"
#include "Shared/LogSink.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <expected>

namespace Vorazar {

// One exported log message: one line of vorazar.log.jsonl.
struct IssueDemoLogRecord {
    QDateTime timestamp;
    QString level; // toString(LogLevel)
    QString subsystem;
    QString category;
    QString message;

    static IssueDemoLogRecord from(const LogRecord &record);
    std::expected<QJsonObject, JsonCodingError> toJson() const;
};

// Copies this application's own log messages of every category, from start through end (both
// included), oldest first, into one JSON Lines file. The file is replaced in one atomic write:
// on any error the description comes back and no file (nor a partial one) is left.
namespace IssueDemoLogExporter {

std::expected<void, QString> exportLog(const LogSink &log, const QDateTime &start, const QDateTime &end,
                                       const QString &destination,
                                       const QString &subsystem = AppIdentity::bundleIdentifierString());

} // namespace IssueDemoLogExporter

} // namespace Vorazar
