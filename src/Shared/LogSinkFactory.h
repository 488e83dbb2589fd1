#pragma once

#include "Shared/LogSink.h"

#include <QString>

#include <memory>

namespace Vorazar {

struct SystemLogSinkOptions {
    QString journalSocketPath; // where journald listens
    QString jsonLinesPath; // the fallback file
};

enum class SystemLogSinkKind {
    journal,
    jsonLines,
};

QString toString(SystemLogSinkKind kind);

// The journal when this build has libsystemd and journald listens on the socket; else the JSON
// lines file.
SystemLogSinkKind chooseSystemLogSink(bool journalCompiledIn, bool journalSocketExists);
std::unique_ptr<LogSink> makeSystemLogSink(const SystemLogSinkOptions &options);

// "$XDG_STATE_HOME/vorazar/log.jsonl", or "<home>/.local/state/vorazar/log.jsonl" when the
// variable is unset, empty or not absolute (as the XDG rules require).
QString jsonLinesLogPath(const QString &xdgStateHome, const QString &home);

// The options for this process: the standard journald socket and the JSON lines path from the
// environment.
SystemLogSinkOptions standardSystemLogSinkOptions();

} // namespace Vorazar
