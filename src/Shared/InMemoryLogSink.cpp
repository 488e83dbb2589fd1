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
    QList<LogRecord> result;
    for (const LogRecord &record : m_records) {
        if (query.matches(record))
            result.append(record);
    }
    return result;
}

QList<LogRecord> InMemoryLogSink::records() const
{
    std::lock_guard lock(m_mutex);
    return m_records;
}

void InMemoryLogSink::clear()
{
    std::lock_guard lock(m_mutex);
    m_records.clear();
}

} // namespace Vorazar
