/*
 * Points the sanitizers of started programs at one temporary folder and turns the reports found
 * there into test failures. The environment must reach a program before it starts. Each report
 * file is handed out once, so one a test takes itself no longer fails it at destruction.
 */
#include "x11/SanitizerReports.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

namespace Vorazar {

SanitizerReports::SanitizerReports()
    : m_dir(QDir::tempPath() + QStringLiteral("/vorazar-sanitizer-XXXXXX"))
{
}

SanitizerReports::~SanitizerReports() { expectNone(); }

QStringList SanitizerReports::environment() const
{
    QStringList entries;
    if (!m_dir.isValid())
        return entries;
    // A report goes to <folder>/report.<pid>; the options are read left to right, so ours win.
    const QString path = QStringLiteral("log_path=") + m_dir.filePath(QStringLiteral("report"));
    for (const char *name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"}) {
        const QString given = qEnvironmentVariable(name);
        // With "a=1" given, the ASAN entry becomes "ASAN_OPTIONS=a=1:log_path=<folder>/report";
        // with nothing given, no stray colon leads it.
        entries.append(QLatin1String(name) + QLatin1Char('=')
                       + (given.isEmpty() ? path : given + QLatin1Char(':') + path));
    }
    return entries;
}

void SanitizerReports::addTo(QProcessEnvironment &environment) const
{
    for (const QString &entry : this->environment()) {
        // Only the first '=' separates name from value: the value holds more of them, as in
        // "log_path=".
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
        // Marked before opening, so an unreadable file is also told just once.
        m_read.insert(name);
        QFile file(m_dir.filePath(name));
        const QByteArray text = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
        result += QStringLiteral("--- sanitizer report %1 ---\n").arg(name) + QString::fromLocal8Bit(text);
    }
    return result;
}

void SanitizerReports::expectNone()
{
    if (const QString reports = takeNew(); !reports.isEmpty())
        ADD_FAILURE() << "a program this test started reported sanitizer findings:\n" << reports.toStdString();
}

} // namespace Vorazar
