/*
 * Appends log records to a list in memory, with one mutex held by writing, querying, copying and
 * clearing alike.
 */
#include "Shared/InMemoryLogSink.h"

namespace Vorazar {

bool InMemoryLogSink::write(const LogRecord &record)
{
    std::lock_guard lock(m_mutex);
    m_records.append(record);
    return true;
}

std::expected<QList<LogRecord>, LogReadError> InMemoryLogSink::readBack(const LogReadQuery &query) const
{
    std::lock_guard lock(m_mutex);
    return query.matching(m_records);
}

QList<LogRecord> InMemoryLogSink::records() const
{
    std::lock_guard lock(m_mutex);
    // The copy is made before the lock is released, so later writes do not alter the caller's
    // list.
    return m_records;
}

void InMemoryLogSink::clear()
{
    std::lock_guard lock(m_mutex);
    m_records.clear();
}

} // namespace Vorazar
