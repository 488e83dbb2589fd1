/*
 * Passes each record to the system log and keeps matching ones in a bounded queue in memory, then
 * runs read jobs one by one on a pool thread. The queue is locked for each access, so writing
 * threads and the reader thread may overlap.
 */
#include "Features/Diagnostics/AnimationLogLaunchSink.h"

#include "Shared/Logging.h"

namespace Vorazar {

RecentLogRecords::RecentLogRecords(QString category, qsizetype capacity)
    : m_category(std::move(category))
    , m_capacity(std::max<qsizetype>(capacity, 0))
{
}

bool RecentLogRecords::write(const LogRecord &record)
{
    // Both members are const, so they are read without the lock. A negative capacity was raised to
    // 0 and keeps nothing.
    if (record.category != m_category || m_capacity == 0)
        return true;
    std::lock_guard lock(m_mutex);
    m_records.push_back(record);
    while (qsizetype(m_records.size()) > m_capacity)
        m_records.pop_front();
    return true;
}

std::expected<QList<LogRecord>, LogReadError> RecentLogRecords::readBack(const LogReadQuery &query) const
{
    std::lock_guard lock(m_mutex);
    return query.matching(m_records);
}

qsizetype RecentLogRecords::count() const
{
    std::lock_guard lock(m_mutex);
    return qsizetype(m_records.size());
}

AnimationLogLaunchSink::AnimationLogLaunchSink(LogSink &systemLog, qsizetype capacity)
    : m_systemLog(systemLog)
    , m_launchCopy(QString::fromLatin1(LogCategory::animationFailures), capacity)
{
    m_readers.setMaxThreadCount(1); // one read at a time, in order
}

// Waits for queued reads as well as the running one, while m_launchCopy still exists.
AnimationLogLaunchSink::~AnimationLogLaunchSink() { m_readers.waitForDone(); }

bool AnimationLogLaunchSink::write(const LogRecord &record)
{
    m_launchCopy.write(record);
    return m_systemLog.write(record);
}

std::expected<QList<LogRecord>, LogReadError> AnimationLogLaunchSink::readBack(const LogReadQuery &query) const
{
    return m_systemLog.readBack(query);
}

void AnimationLogLaunchSink::runRead(std::function<void()> work) { m_readers.start(std::move(work)); }

} // namespace Vorazar
