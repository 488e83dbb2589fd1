#pragma once

#include "Shared/LogSink.h"

#include <QThreadPool>

#include <deque>
#include <functional>
#include <mutex>

namespace Vorazar {

// The most recent records of one category, at most `capacity` of them; the oldest go first.
class RecentLogRecords final : public LogSink {
public:
    RecentLogRecords(QString category, qsizetype capacity);

    // Keeps records of its category only; true either way.
    bool write(const LogRecord &record) override;
    std::expected<QList<LogRecord>, LogReadError> readBack(const LogReadQuery &query) const override;
    using LogSink::readBack;

    qsizetype count() const;

private:
    const QString m_category;
    const qsizetype m_capacity;
    mutable std::mutex m_mutex;
    std::deque<LogRecord> m_records;
};

// Where the animation event log is written and read back. Every record goes on to the system log;
// this launch's "AnimationFailures" records are also kept in a bounded copy, which the reader
// falls back on when the system log cannot be read. Reads run on one worker thread of its own,
// which it waits for when it goes away, so a read never outlives the logs it reads.
class AnimationLogLaunchSink final : public LogSink {
public:
    // The reader examines at most this many entries, so more would never be read.
    static constexpr qsizetype defaultCapacity = 1000;

    explicit AnimationLogLaunchSink(LogSink &systemLog, qsizetype capacity = defaultCapacity);
    ~AnimationLogLaunchSink() override;

    // The system log's answer; the copy is kept whether or not the system log took the record.
    bool write(const LogRecord &record) override;
    std::expected<QList<LogRecord>, LogReadError> readBack(const LogReadQuery &query) const override;
    using LogSink::readBack;

    const LogSink &systemLog() const { return m_systemLog; }
    const RecentLogRecords &launchCopy() const { return m_launchCopy; }

    // Runs work on the reader thread, after the work handed in before it.
    void runRead(std::function<void()> work);

private:
    LogSink &m_systemLog;
    RecentLogRecords m_launchCopy;
    QThreadPool m_readers;
};

} // namespace Vorazar
