#pragma once

#include "support/SanitizerReports.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

#include <chrono>

namespace Vorazar {

// The running test program started again to run one disabled test as a helper, which a test kills
// with SIGKILL midway, as a crash or a power cut ends a program. The helper calls sayKillable()
// once its work stands, and then waits to be killed. A helper that ends before the kill (a failed
// assertion, a sanitizer's abort), that something else ends, or that writes a sanitizer report
// fails the test. The helper's temporary files (TMPDIR) go in a folder of this object's, removed
// with it, since a killed program removes none of its own.
//
//   KilledTestHelper helper(QStringLiteral("SomeTest.DISABLED_helper"), environment);
//   ASSERT_TRUE(helper.startAndWaitUntilKillable(patient(std::chrono::seconds(60))));
//   ASSERT_TRUE(helper.kill());
class KilledTestHelper {
public:
    KilledTestHelper(const QString &testFilter, QProcessEnvironment environment);
    ~KilledTestHelper();
    KilledTestHelper(const KilledTestHelper &) = delete;
    KilledTestHelper &operator=(const KilledTestHelper &) = delete;

    // Starts the helper and reads what it says until it waits to be killed.
    ::testing::AssertionResult startAndWaitUntilKillable(std::chrono::milliseconds timeout);
    // What the helper wrote to its standard output so far.
    QByteArray said() const { return m_said; }
    // Kills the waiting helper and checks how it ended and that it reported nothing.
    ::testing::AssertionResult kill();

    // In the helper: says that its work stands and it waits to be killed.
    static void sayKillable();

private:
    ::testing::AssertionResult failure(const char *what);

    SanitizerReports m_reports; // first, so it is read after the helper is gone
    QTemporaryDir m_temporaryFolder; // removed once the helper is gone
    QProcess m_process;
    QByteArray m_said;
};

} // namespace Vorazar
