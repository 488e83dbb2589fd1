#pragma once

#include "Shared/LogSink.h"

namespace Vorazar {

// Sends records to the systemd journal, with the subsystem, category and level as fields of
// their own (VORAZAR_SUBSYSTEM, VORAZAR_CATEGORY, VORAZAR_LEVEL) and the level as the syslog
// priority. Read-back queries the journal for this user's and this executable's entries through
// the journal's trusted _UID and _EXE fields.
//
// Without libsystemd at build time the sink writes nothing and reads back "unsupported".
class JournalLogSink final : public LogSink {
public:
    static constexpr const char *defaultSocketPath = "/run/systemd/journal/socket";

    explicit JournalLogSink(LogWriterIdentity identity = LogWriterIdentity::current());

    static bool isCompiledIn();
    // Built with libsystemd and journald listening on `socketPath`.
    static bool isAvailable(const QString &socketPath = QString::fromLatin1(defaultSocketPath));

    bool write(const LogRecord &record) override;
    std::expected<QList<LogRecord>, LogReadError> readBack(const LogReadQuery &query) const override;
    using LogSink::readBack;

    static int syslogPriority(LogLevel level);

private:
    LogWriterIdentity m_identity;
};

} // namespace Vorazar
