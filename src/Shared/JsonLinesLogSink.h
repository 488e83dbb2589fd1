#pragma once

#include "Shared/LogSink.h"

#include <QFile>

#include <mutex>

namespace Vorazar {

// Appends each record as one JSON object per line to a file of this user (by default under the
// XDG state folder; see LogSinkFactory.h). Appends are serialised by a mutex and written with one
// unbuffered write each, so lines from several threads, or processes, never interleave.
//
// The file is bounded: once it would pass `maxFileBytes`, it is renamed to "<file>.1" (replacing
// the previous one) and a new file is started. Read-back covers both files.
class JsonLinesLogSink final : public LogSink {
public:
    static constexpr qint64 defaultMaxFileBytes = 4 * 1024 * 1024;

    explicit JsonLinesLogSink(QString filePath, LogWriterIdentity identity = LogWriterIdentity::current(),
                              qint64 maxFileBytes = defaultMaxFileBytes);
    ~JsonLinesLogSink() override;

    // The text of both files at one moment, oldest line first.
    struct Snapshot {
        QByteArray text;
    };

    bool write(const LogRecord &record) override;
    // Takes a snapshot under the write lock and decodes it after releasing the lock, so that a
    // long read never holds up a writer.
    std::expected<QList<LogRecord>, LogReadError> readBack(const LogReadQuery &query) const override;
    using LogSink::readBack;

    // The files as they are now: the only part of a read that holds the write lock.
    std::expected<Snapshot, LogReadError> snapshot() const;
    // This writer's records in a snapshot that the query asks for; no lock. A line that does not
    // decode is skipped.
    QList<LogRecord> decode(const Snapshot &snapshot, const LogReadQuery &query) const;

    QString filePath() const { return m_filePath; }
    QString rotatedFilePath() const { return m_filePath + QStringLiteral(".1"); }

    // The line written for a record (without its newline), and the record and writer a line
    // holds. Exposed for tests and tools.
    static QByteArray encodeLine(const LogRecord &record, const LogWriterIdentity &writer);
    static std::optional<std::pair<LogRecord, LogWriterIdentity>> decodeLine(QByteArrayView line);

private:
    bool openLocked();
    void rotateLocked();

    const QString m_filePath;
    const LogWriterIdentity m_identity;
    const qint64 m_maxFileBytes;
    mutable std::mutex m_mutex;
    QFile m_file;
};

} // namespace Vorazar
