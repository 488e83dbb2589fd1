#pragma once

#include "Shared/LogSink.h"

#include <mutex>

namespace Vorazar {

// Keeps every record in memory, for tests and the simulated desktop.
class InMemoryLogSink final : public LogSink {
public:
    bool write(const LogRecord &record) override;
    std::expected<QList<LogRecord>, LogReadError> readBack(const LogReadQuery &query) const override;
    using LogSink::readBack;

    QList<LogRecord> records() const;
    void clear();

private:
    mutable std::mutex m_mutex;
    QList<LogRecord> m_records;
};

} // namespace Vorazar
