/*
 * Converts log levels, records and read errors to text, finds a level by its name, identifies the
 * running process as a writer and forwards the short read-back call to the virtual one. The level
 * names are also what the JSON lines file stores, so renaming one makes lines already written
 * undecodable.
 */
#include "Shared/LogSink.h"

#include "Shared/AppIdentity.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <unistd.h>

namespace Vorazar {

QString toString(LogLevel level)
{
    switch (level) {
    case LogLevel::debug:
        return QStringLiteral("debug");
    case LogLevel::info:
        return QStringLiteral("info");
    case LogLevel::defaultLevel:
        return QStringLiteral("default");
    case LogLevel::error:
        return QStringLiteral("error");
    case LogLevel::fault:
        return QStringLiteral("fault");
    }
    return {};
}

// Searches through toString(), so both directions share one set of names. The match is exact:
// "Error" finds nothing. A new level must be added to this list as well.
std::optional<LogLevel> logLevelFromString(const QString &text)
{
    for (const LogLevel level :
         {LogLevel::debug, LogLevel::info, LogLevel::defaultLevel, LogLevel::error, LogLevel::fault}) {
        if (toString(level) == text)
            return level;
    }
    return std::nullopt;
}

QString toString(const LogRecord &record)
{
    // One arg() call fills all places at once, so a "%1" inside a message is left as it is.
    return QStringLiteral("%1 [%2:%3] %4 %5")
        .arg(record.timestamp.toUTC().toString(Qt::ISODateWithMs), record.subsystem, record.category,
             toString(record.level), record.message);
}

QString toString(LogReadError error)
{
    switch (error) {
    case LogReadError::unsupported:
        return QStringLiteral("unsupported");
    case LogReadError::unreadable:
        return QStringLiteral("unreadable");
    }
    return {};
}

QString description(LogReadError error)
{
    switch (error) {
    case LogReadError::unsupported:
        return QStringLiteral("This log cannot be read back.");
    case LogReadError::unreadable:
        return QStringLiteral("The log could not be read.");
    }
    return {};
}

LogWriterIdentity LogWriterIdentity::current()
{
    LogWriterIdentity identity;
    identity.userId = qint64(::getuid());
    identity.processId = qint64(::getpid());
    // applicationFilePath() needs the application object; before that exists, the link in /proc
    // gives the path. Read-back compares this path to recognise its own entries.
    identity.executable = QCoreApplication::instance() ? QCoreApplication::applicationFilePath()
                                                       : QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    return identity;
}

LogSink::~LogSink() = default;

std::expected<QList<LogRecord>, LogReadError> LogSink::readBack(const QString &category, const QDateTime &since) const
{
    // The remaining query fields keep their defaults: no end time, oldest first, no limit.
    return readBack(LogReadQuery{AppIdentity::bundleIdentifierString(), category, since});
}

} // namespace Vorazar
