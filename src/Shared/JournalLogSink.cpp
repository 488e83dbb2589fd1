/*
 * Writes log records to the systemd journal as structured entries and reads them back by matching
 * on those same fields. Writing and reading share the field names and the "NAME=value" form, so a
 * change on one side must be made on the other. The identity given at construction narrows reading
 * only. Without VORAZAR_HAVE_SYSTEMD, the level mapping and availability checks stay, while
 * writing and reading become stubs that report failure.
 */
#include "Shared/JournalLogSink.h"

#include <QFileInfo>

#ifdef VORAZAR_HAVE_SYSTEMD
#include <QScopeGuard>
#include <systemd/sd-journal.h>

#include <sys/uio.h>

#include <vector>
#endif

namespace Vorazar {

JournalLogSink::JournalLogSink(LogWriterIdentity identity)
    : m_identity(std::move(identity))
{
}

bool JournalLogSink::isCompiledIn()
{
#ifdef VORAZAR_HAVE_SYSTEMD
    return true;
#else
    return false;
#endif
}

// Only tests that the path exists and makes no connection, so a later `write` can still return
// false.
bool JournalLogSink::isAvailable(const QString &socketPath) { return isCompiledIn() && QFileInfo::exists(socketPath); }

// Lower numbers are more severe. The mapping runs one way: `readBack` restores the level from
// VORAZAR_LEVEL, not from PRIORITY.
int JournalLogSink::syslogPriority(LogLevel level)
{
    switch (level) {
    case LogLevel::debug:
        return 7; // LOG_DEBUG
    case LogLevel::info:
        return 6; // LOG_INFO
    case LogLevel::defaultLevel:
        return 5; // LOG_NOTICE
    case LogLevel::error:
        return 3; // LOG_ERR
    case LogLevel::fault:
        return 2; // LOG_CRIT
    }
    // Reached only by a value outside the enumerators, which is then treated like `defaultLevel`.
    return 5;
}

#ifdef VORAZAR_HAVE_SYSTEMD

namespace {

QByteArray field(const char *name, const QString &value) { return QByteArray(name) + '=' + value.toUtf8(); }

// Copies one field of the current entry, or gives nullopt if it can't be read. The copy matters
// because libsystemd owns the buffer and may reuse it at the next read or step.
std::optional<QString> readField(sd_journal *journal, const char *name)
{
    const void *data = nullptr;
    size_t length = 0;
    if (sd_journal_get_data(journal, name, &data, &length) < 0)
        return std::nullopt;
    const QByteArrayView entry(static_cast<const char *>(data), qsizetype(length));
    // The journal returns the name along with the value: "MESSAGE=hi" has 10 bytes, the prefix
    // takes 8, and "hi" remains.
    const qsizetype prefix = qsizetype(qstrlen(name)) + 1; // "NAME="
    if (entry.size() < prefix)
        return std::nullopt;
    return QString::fromUtf8(entry.sliced(prefix));
}

} // namespace

bool JournalLogSink::write(const LogRecord &record)
{
    // Binary-safe fields through sd_journal_sendv: a message may hold '%' or newlines.
    const QByteArray fields[] = {
        field("MESSAGE", record.message),
        QByteArray("PRIORITY=") + QByteArray::number(syslogPriority(record.level)),
        field("SYSLOG_IDENTIFIER", record.subsystem),
        field("VORAZAR_SUBSYSTEM", record.subsystem),
        field("VORAZAR_CATEGORY", record.category),
        field("VORAZAR_LEVEL", toString(record.level)),
        field("VORAZAR_TIME",
              record.timestamp.isValid() ? record.timestamp.toUTC().toString(Qt::ISODateWithMs) : QString()),
    };
    // The vectors point into the buffers of `fields`, which must therefore outlive the send.
    std::vector<iovec> vectors;
    for (const QByteArray &f : fields)
        vectors.push_back(iovec{const_cast<char *>(f.constData()), size_t(f.size())});
    return sd_journal_sendv(vectors.data(), int(vectors.size())) >= 0;
}

std::expected<QList<LogRecord>, LogReadError> JournalLogSink::readBack(const LogReadQuery &query) const
{
    sd_journal *journal = nullptr;
    if (sd_journal_open(&journal, SD_JOURNAL_LOCAL_ONLY) < 0)
        return std::unexpected(LogReadError::unreadable);
    const auto closeJournal = qScopeGuard([journal] { sd_journal_close(journal); });

    // Matches on different fields are conjunctive. _UID and _EXE are set by journald, not by the
    // writer, so another user's or program's entries cannot pass as ours.
    QList<QByteArray> matches = {
        field("VORAZAR_SUBSYSTEM", query.subsystem),
        QByteArray("_UID=") + QByteArray::number(m_identity.userId),
        field("_EXE", m_identity.executable),
    };
    // An empty category adds no match, so entries of every category are returned.
    if (!query.category.isEmpty())
        matches.append(field("VORAZAR_CATEGORY", query.category));
    for (const QByteArray &match : matches) {
        if (sd_journal_add_match(journal, match.constData(), size_t(match.size())) < 0)
            return std::unexpected(LogReadError::unreadable);
    }
    // Zero lifts the size limit on returned fields, so long messages are not cut off.
    sd_journal_set_data_threshold(journal, 0);

    // Newest first starts at the tail and walks back; oldest first starts at `since`. Either way
    // the walk ends where the query's range or limit does, not at the far end of the journal.
    const bool newestFirst = query.order == LogReadOrder::newestFirst;
    // Seeking only sets a position; the first step below makes an entry current. The journal
    // counts microseconds, hence the factor of 1000.
    const int seek = newestFirst ? sd_journal_seek_tail(journal)
        : query.since.isValid()
        ? sd_journal_seek_realtime_usec(journal, quint64(query.since.toMSecsSinceEpoch()) * 1000)
        : sd_journal_seek_head(journal);
    if (seek < 0)
        return std::unexpected(LogReadError::unreadable);

    // The callback returns nullopt both at the end of the journal and on an error. This flag tells
    // them apart, and on an error the records gathered so far are dropped.
    bool failed = false;
    QList<LogRecord> records = query.collect([&]() -> std::optional<LogRecord> {
        const int step = newestFirst ? sd_journal_previous(journal) : sd_journal_next(journal);
        if (step < 0)
            failed = true;
        if (step <= 0)
            return std::nullopt;
        LogRecord record;
        // The match on VORAZAR_SUBSYSTEM already guarantees this value, so it isn't read again.
        record.subsystem = query.subsystem;
        record.category = readField(journal, "VORAZAR_CATEGORY").value_or(query.category);
        record.message = readField(journal, "MESSAGE").value_or(QString());
        record.level = logLevelFromString(readField(journal, "VORAZAR_LEVEL").value_or(QString()))
                           .value_or(LogLevel::defaultLevel);
        if (const auto time = readField(journal, "VORAZAR_TIME"); time && !time->isEmpty())
            record.timestamp = QDateTime::fromString(*time, Qt::ISODateWithMs).toUTC();
        // If the writer's own time is absent, empty or unparsable, the time journald received the
        // entry stands in, cut to milliseconds: 1500999 µs becomes 1500 ms.
        if (!record.timestamp.isValid()) {
            uint64_t usec = 0;
            if (sd_journal_get_realtime_usec(journal, &usec) >= 0)
                record.timestamp = QDateTime::fromMSecsSinceEpoch(qint64(usec / 1000), Qt::UTC);
        }
        return record;
    });
    if (failed)
        return std::unexpected(LogReadError::unreadable);
    return records;
}

#else

bool JournalLogSink::write(const LogRecord &) { return false; }

std::expected<QList<LogRecord>, LogReadError> JournalLogSink::readBack(const LogReadQuery &) const
{
    return std::unexpected(LogReadError::unsupported);
}

#endif

} // namespace Vorazar
