#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <expected>
#include <optional>

namespace Vorazar {

// The levels of the system log, lowest first. `defaultLevel` is the platform's "default" level.
enum class LogLevel {
    debug,
    info,
    defaultLevel,
    error,
    fault,
};

QString toString(LogLevel level); // "debug", "info", "default", "error", "fault"
std::optional<LogLevel> logLevelFromString(const QString &text);

struct LogRecord {
    QString subsystem; // the bundle identifier
    QString category;  // "Windowing", "AnimationFailures", ...
    LogLevel level = LogLevel::defaultLevel;
    QString message;
    QDateTime timestamp; // UTC, millisecond precision survives a round trip
    bool operator==(const LogRecord &) const = default;
};

QString toString(const LogRecord &record); // one readable line, for test failures and debugging

enum class LogReadError {
    unsupported, // this sink cannot read its entries back
    unreadable,  // the log exists but could not be opened or read
};

QString toString(LogReadError error);
QString description(LogReadError error);

struct LogReadQuery {
    QString subsystem;
    QString category;
    QDateTime since; // entries strictly later; an invalid date-time reads from the start
    bool operator==(const LogReadQuery &) const = default;

    bool matches(const LogRecord &record) const
    {
        return record.subsystem == subsystem && record.category == category &&
               (!since.isValid() || (record.timestamp.isValid() && record.timestamp > since));
    }

    // The records it matches, in their order.
    template <typename Records>
    QList<LogRecord> matching(const Records &records) const
    {
        QList<LogRecord> result;
        for (const LogRecord &record : records) {
            if (matches(record))
                result.append(record);
        }
        return result;
    }
};

// Who wrote an entry, so that read-back keeps only this user's and this executable's entries of
// a log that others may share.
struct LogWriterIdentity {
    qint64 userId = -1;
    QString executable; // absolute path
    qint64 processId = 0;
    bool operator==(const LogWriterIdentity &) const = default;

    static LogWriterIdentity current();
};

// Where log records go. write() may be called from any thread at once; readBack() too.
class LogSink {
public:
    virtual ~LogSink();

    // False when the record could not be written; logging never fails its caller otherwise.
    virtual bool write(const LogRecord &record) = 0;

    // This sink's own records of one subsystem and category, oldest first. Entries written by
    // other users or other executables into the same log are left out.
    virtual std::expected<QList<LogRecord>, LogReadError> readBack(const LogReadQuery &query) const = 0;

    // The application's own subsystem.
    std::expected<QList<LogRecord>, LogReadError> readBack(const QString &category, const QDateTime &since) const;
};

} // namespace Vorazar
