#include "Features/Diagnostics/IssueDemoLogExporter.h"

#include "Features/Diagnostics/IssueDemoFormat.h"

#include <QSaveFile>

namespace Vorazar {

IssueDemoLogRecord IssueDemoLogRecord::from(const LogRecord &record)
{
    return {record.timestamp, toString(record.level), record.subsystem, record.category, record.message};
}

std::expected<QJsonObject, JsonCodingError> IssueDemoLogRecord::toJson() const
{
    return QJsonObject{{QStringLiteral("timestamp"), timestamp.toUTC().toString(Qt::ISODate)},
                       {QStringLiteral("level"), level},
                       {QStringLiteral("subsystem"), subsystem},
                       {QStringLiteral("category"), category},
                       {QStringLiteral("message"), message}};
}

namespace IssueDemoLogExporter {

std::expected<void, QString> exportLog(const LogSink &log, const QDateTime &start, const QDateTime &end,
                                       const QString &destination, const QString &subsystem)
{
    // Read from just before the start (the query's lower bound is exclusive) to the end of the
    // log: entries past the end date are skipped one by one, so a late entry out of order
    // cannot hide the ones after it.
    LogReadQuery query;
    query.subsystem = subsystem;
    query.since = start.addMSecs(-1);
    query.order = LogReadOrder::oldestFirst;
    const auto records = log.readBack(query);
    if (!records)
        return std::unexpected(description(records.error()));

    QByteArray buffer;
    for (const LogRecord &record : *records) {
        if (!record.timestamp.isValid() || record.timestamp < start || record.timestamp > end)
            continue;
        const auto line = IssueDemoFormat::encodeLine(IssueDemoLogRecord::from(record));
        if (!line)
            return std::unexpected(description(line.error()));
        buffer += *line;
    }

    QSaveFile file(destination);
    if (!file.open(QIODevice::WriteOnly) || file.write(buffer) != buffer.size() || !file.commit())
        return std::unexpected(file.errorString());
    return {};
}

} // namespace IssueDemoLogExporter

} // namespace Vorazar
