/*
 * Runs this same executable as a child process, limited to one test, and kills it once it prints
 * an agreed line. The constructor only prepares the command and environment;
 * startAndWaitUntilKillable() must come before kill(), which checks that SIGKILL really was what
 * ended the child. Both gather standard output in one buffer, and failure() adds it, with standard
 * error and sanitizer reports, to the message a test shows.
 */
#include "support/KilledTestHelper.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>

#include <csignal>
#include <cstdio>

namespace Vorazar {

namespace {

constexpr char killableLine[] = "helper waits to be killed\n";

} // namespace

KilledTestHelper::KilledTestHelper(const QString &testFilter, QProcessEnvironment environment)
    : m_temporaryFolder(QDir::temp().filePath(QStringLiteral("vorazar-killed-helper-XXXXXX")))
{
    // The environment is a copy of the caller's, so these entries reach the helper alone.
    m_reports.addTo(environment);
    environment.insert(QStringLiteral("TMPDIR"), m_temporaryFolder.path());
    m_process.setProgram(QCoreApplication::applicationFilePath());
    m_process.setArguments(
        {QStringLiteral("--gtest_filter=") + testFilter, QStringLiteral("--gtest_also_run_disabled_tests")});
    m_process.setProcessEnvironment(environment);
}

KilledTestHelper::~KilledTestHelper()
{
    // A test that stopped early: the helper goes, and its reports are read all the same.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished();
    }
}

::testing::AssertionResult KilledTestHelper::startAndWaitUntilKillable(std::chrono::milliseconds timeout)
{
    if (!m_temporaryFolder.isValid())
        return failure("no temporary folder for the helper");
    m_process.start();
    if (!m_process.waitForStarted())
        return failure("the helper did not start");
    const QDeadlineTimer deadline(timeout);
    // The line can arrive in pieces, so the search runs over all output so far. The deadline is
    // shared by the rounds: with 60 s allowed and 45 s gone, the next wait gets at most 15 s.
    while (!m_said.contains(killableLine) && m_process.state() == QProcess::Running
           && m_process.waitForReadyRead(int(deadline.remainingTime())))
        m_said += m_process.readAllStandardOutput();
    // Takes what came in with the helper's end or the last wait, so that a failure message shows
    // it.
    m_said += m_process.readAllStandardOutput();
    if (m_process.state() != QProcess::Running)
        return failure("the helper ended before it was killed");
    if (!m_said.contains(killableLine))
        return failure("the helper did not come to wait to be killed in time");
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult KilledTestHelper::kill()
{
    if (m_process.state() != QProcess::Running)
        return failure("the helper ended before it was killed");
    // Not yet reaped, so the id is still the helper's even if it has just ended.
    ::kill(static_cast<pid_t>(m_process.processId()), SIGKILL);
    if (!m_process.waitForFinished())
        return failure("the killed helper did not end");
    m_said += m_process.readAllStandardOutput();
    // On Unix, Qt gives the signal's number as the exit code of a crashed process, so a helper
    // ended by SIGABRT shows 6 here and not 9, and fails.
    if (m_process.exitStatus() != QProcess::CrashExit || m_process.exitCode() != SIGKILL)
        return failure("the helper ended otherwise than by the kill");
    if (const QString reports = m_reports.takeNew(); !reports.isEmpty())
        return ::testing::AssertionFailure() << "the helper reported sanitizer findings:\n" << reports.toStdString();
    return ::testing::AssertionSuccess();
}

void KilledTestHelper::sayKillable()
{
    std::fputs(killableLine, stdout);
    // Standard output to a pipe is buffered in full, so without the flush the line would stay in
    // the helper and the test would wait until its timeout.
    std::fflush(stdout);
}

::testing::AssertionResult KilledTestHelper::failure(const char *what)
{
    auto result = ::testing::AssertionFailure() << what;
    if (m_process.state() == QProcess::NotRunning) {
        if (m_process.exitStatus() == QProcess::CrashExit)
            result << " (ended by signal " << m_process.exitCode() << ")";
        else
            result << " (exit status " << m_process.exitCode() << ")";
    }
    // Taking the reports here marks them as read, so the destructor of m_reports does not report
    // them a second time.
    result << "\n--- its output ---\n"
           << m_said.toStdString() << "\n--- its errors ---\n"
           << m_process.readAllStandardError().toStdString() << "\n"
           << m_reports.takeNew().toStdString();
    return result;
}

} // namespace Vorazar
