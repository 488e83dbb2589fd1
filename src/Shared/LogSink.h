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
    QString category; // "Windowing", "AnimationFailures", ...
    LogLevel level = LogLevel::defaultLevel;
    QString message;
    QDateTime timestamp; // UTC, millisecond precision survives a round trip
    bool operator==(const LogRecord &) const = default;
};

QString toString(const LogRecord &record); // one readable line, for test failures and debugging

enum class LogReadError {
    unsupported, // this sink cannot read its entries back
    unreadable, // the log exists but could not be opened or read
};

QString toString(LogReadError error);
QString description(LogReadError error);

// Which end of the time range a read starts from.
enum class LogReadOrder {
    oldestFirst,
    newestFirst,
};

struct LogReadQuery {
    QString subsystem;
    QString category; // empty: every category
    QDateTime since; // entries strictly later; an invalid date-time reads from the start
    QDateTime until; // entries at or before; an invalid date-time reads to the end
    LogReadOrder order = LogReadOrder::oldestFirst;
    qsizetype limit = 0; // at most this many records, the first ones in `order`; 0: no limit
    bool operator==(const LogReadQuery &) const = default;

    bool matches(const LogRecord &record) const
    {
        return record.subsystem == subsystem && (category.isEmpty() || record.category == category)
            && (!since.isValid() || (record.timestamp.isValid() && record.timestamp > since))
            && (!until.isValid() || (record.timestamp.isValid() && record.timestamp <= until));
    }

    // Collects the answer from a log's entries handed out one by one, in the query's order, by
    // `next` (none: no entries left). It stops asking as soon as the answer is complete: at the
    // limit, and at the first entry past the range's far end (before `since` newest first, after
    // `until` oldest first), so a bounded read never walks the rest of the log.
    template <typename Next>
    QList<LogRecord> collect(Next &&next) const
    {
        QList<LogRecord> result;
        while (limit <= 0 || result.size() < limit) {
            std::optional<LogRecord> record = next();
            if (!record)
                break;
            if (record->timestamp.isValid()) {
                if (order == LogReadOrder::newestFirst && since.isValid() && record->timestamp <= since)
                    break;
                if (order == LogReadOrder::oldestFirst && until.isValid() && record->timestamp > until)
                    break;
            }
            if (matches(*record))
                result.append(std::move(*record));
        }
        return result;
    }

    // The records of a list kept oldest first that it matches, in the query's order.
    template <typename Records>
    QList<LogRecord> matching(const Records &records) const
    {
        if (order == LogReadOrder::newestFirst) {
            auto it = records.rbegin();
            return collect([&]() -> std::optional<LogRecord> {
                return it == records.rend() ? std::nullopt : std::optional<LogRecord>(*it++);
            });
        }
        auto it = records.begin();
        return collect([&]() -> std::optional<LogRecord> {
            return it == records.end() ? std::nullopt : std::optional<LogRecord>(*it++);
        });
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

    // This sink's own records of one subsystem and category (or all), in the query's order and
    // within its limit. Entries written by other users or other executables into the same log are
    // left out.
    virtual std::expected<QList<LogRecord>, LogReadError> readBack(const LogReadQuery &query) const = 0;

    // The application's own subsystem.
    std::expected<QList<LogRecord>, LogReadError> readBack(const QString &category, const QDateTime &since) const;
};

} // namespace Vorazar
