/*
 * Picks the sink for the system log and works out where its fallback file lies. The standard
 * options supply the socket path and the file path, and makeSystemLogSink() checks the socket
 * once, when the sink is made, so a later change does not switch sinks.
 */
#include "Shared/LogSinkFactory.h"

#include "Shared/JournalLogSink.h"
#include "Shared/JsonLinesLogSink.h"

#include <QDir>
#include <QFileInfo>

namespace Vorazar {

QString toString(SystemLogSinkKind kind)
{
    switch (kind) {
    case SystemLogSinkKind::journal:
        return QStringLiteral("journal");
    case SystemLogSinkKind::jsonLines:
        return QStringLiteral("jsonLines");
    }
    return {};
}

SystemLogSinkKind chooseSystemLogSink(bool journalCompiledIn, bool journalSocketExists)
{
    return journalCompiledIn && journalSocketExists ? SystemLogSinkKind::journal : SystemLogSinkKind::jsonLines;
}

std::unique_ptr<LogSink> makeSystemLogSink(const SystemLogSinkOptions &options)
{
    // An empty socket path counts as no socket, which forces the JSON lines file.
    const bool socketExists = !options.journalSocketPath.isEmpty() && QFileInfo::exists(options.journalSocketPath);
    switch (chooseSystemLogSink(JournalLogSink::isCompiledIn(), socketExists)) {
    case SystemLogSinkKind::journal:
        return std::make_unique<JournalLogSink>();
    case SystemLogSinkKind::jsonLines:
        break;
    }
    return std::make_unique<JsonLinesLogSink>(options.jsonLinesPath);
}

QString jsonLinesLogPath(const QString &xdgStateHome, const QString &home)
{
    // A relative value such as "state" is ignored; with home "/home/u" the base is then
    // "/home/u/.local/state".
    const QString base = !xdgStateHome.isEmpty() && QDir::isAbsolutePath(xdgStateHome)
        ? xdgStateHome
        : QDir(home).filePath(QStringLiteral(".local/state"));
    return QDir(base).filePath(QStringLiteral("vorazar/log.jsonl"));
}

SystemLogSinkOptions standardSystemLogSinkOptions()
{
    // Filled by position: both fields are strings, so swapped values would still compile.
    return SystemLogSinkOptions{
        QString::fromLatin1(JournalLogSink::defaultSocketPath),
        jsonLinesLogPath(qEnvironmentVariable("XDG_STATE_HOME"), QDir::homePath()),
    };
}

} // namespace Vorazar
