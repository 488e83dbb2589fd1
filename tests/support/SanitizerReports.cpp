/*
 * Points the sanitizers of child processes at a temporary folder through their option variables,
 * then collects the files that appear there. environment() builds the entries and addTo() puts
 * them into a child's environment. takeNew() passes each unread file through an outside filter
 * script and remembers its name, so later calls, the destructor's check included, see only newer
 * files.
 */
#include "support/SanitizerReports.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>

namespace Vorazar {

namespace {

// The report with the leaks that are wholly libdbus's or fontconfig's own left out, as
// scripts/lsan-filter leaves them out; the whole report, with a note, when the filter fails.
QString withoutLibraryLeaks(const QString &path)
{
    QProcess filter;
    filter.start(QDir::cleanPath(QStringLiteral(VORAZAR_SOURCE_DIR "/scripts/lsan-filter")), {path});
    // A filter that cannot start, runs over 30 s, crashes or exits with another code than 0 falls
    // through to the raw report, so findings are not lost with it.
    if (filter.waitForFinished(30000) && filter.exitStatus() == QProcess::NormalExit && filter.exitCode() == 0)
        return QString::fromLocal8Bit(filter.readAllStandardOutput());
    QFile file(path);
    const QByteArray text = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)\n");
    return QString::fromLocal8Bit(text)
        + QStringLiteral("(scripts/lsan-filter failed: %1)\n").arg(filter.errorString());
}

} // namespace

SanitizerReports::SanitizerReports()
    : m_dir(QDir::tempPath() + QStringLiteral("/vorazar-sanitizer-XXXXXX"))
{
}

SanitizerReports::~SanitizerReports() { expectNone(); }

QStringList SanitizerReports::environment() const
{
    QStringList entries;
    // Without a folder there are no entries, and addTo() then leaves the child's environment as it
    // was.
    if (!m_dir.isValid())
        return entries;
    // A report goes to <folder>/report.<pid>; the options are read left to right, so ours win.
    const QString path = QStringLiteral("log_path=") + m_dir.filePath(QStringLiteral("report"));
    for (const char *name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"}) {
        const QString given = qEnvironmentVariable(name);
        // With ASAN_OPTIONS set to detect_leaks=1 the entry reads
        // ASAN_OPTIONS=detect_leaks=1:log_path=<folder>/report; with it unset, only the log_path
        // part follows the name.
        entries.append(QLatin1String(name) + QLatin1Char('=')
                       + (given.isEmpty() ? path : given + QLatin1Char(':') + path));
    }
    return entries;
}

void SanitizerReports::addTo(QProcessEnvironment &environment) const
{
    for (const QString &entry : this->environment()) {
        // Only the first equals sign splits name from value, since the value holds more of them,
        // as in log_path=.
        const qsizetype equals = entry.indexOf(QLatin1Char('='));
        environment.insert(entry.left(equals), entry.mid(equals + 1));
    }
}

QString SanitizerReports::takeNew()
{
    QString result;
    if (!m_dir.isValid())
        return result;
    const QStringList names = QDir(m_dir.path()).entryList(QDir::Files, QDir::Name);
    for (const QString &name : names) {
        if (m_read.contains(name))
            continue;
        // Marked even when the filter leaves nothing, so a file is read once only; call this after
        // the child that writes it has ended.
        m_read.insert(name);
        const QString text = withoutLibraryLeaks(m_dir.filePath(name));
        if (!text.trimmed().isEmpty())
            result += QStringLiteral("--- sanitizer report %1 ---\n").arg(name) + text;
    }
    return result;
}

void SanitizerReports::expectNone()
{
    if (const QString reports = takeNew(); !reports.isEmpty())
        ADD_FAILURE() << "a program this test started reported sanitizer findings:\n" << reports.toStdString();
}

} // namespace Vorazar
