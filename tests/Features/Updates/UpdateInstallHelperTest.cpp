#include "support/SanitizerReports.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

#include <functional>

namespace Vorazar {
namespace {

// The install helper of the tests' build: everything the installed one does, with a stand-in for
// apt-get that notes what it was given. A refusal must stop before the installer runs and leave
// no copy behind.
class UpdateInstallHelperTest : public ::testing::Test {
protected:
    // The -1 is what run() returns when the helper did not end normally; it matches no status that
    // the tests expect.
    struct Run {
        int status = -1;
        QString errors;
    };

    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        package = folder.filePath(QStringLiteral("update.deb"));
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs without
        // its package.
        ASSERT_TRUE(write(package, packageBytes));
        notes = folder.filePath(QStringLiteral("installer-notes"));
    }

    // The file is closed when this returns, so the helper sees the complete new content.
    static bool write(const QString &path, const QByteArray &bytes)
    {
        QFile file(path);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
    }

    // /tmp is shared with other processes, so callers compare a set taken before with one taken
    // after instead of expecting no folders at all.
    static QSet<QString> privateFolders()
    {
        const QStringList names =
            QDir(QStringLiteral("/tmp")).entryList({QStringLiteral("vorazar-update.*")}, QDir::Dirs | QDir::Hidden);
        return {names.begin(), names.end()};
    }

    Run run(const QStringList &arguments, int installerStatus = 0)
    {
        QProcess helper;
        // The environment set on a QProcess replaces the inherited one, so it starts as a copy of
        // the test's own.
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("VORAZAR_STAND_IN_NOTES"), notes);
        environment.insert(QStringLiteral("VORAZAR_STAND_IN_STATUS"), QString::number(installerStatus));
        reports.addTo(environment);
        helper.setProcessEnvironment(environment);
        helper.start(QStringLiteral(VORAZAR_INSTALL_HELPER_FOR_TESTS), arguments);
        // The exit code means something only after a normal exit. A failed start, a crash or more
        // than 60 seconds is therefore reported here.
        if (!helper.waitForFinished(60'000) || helper.exitStatus() != QProcess::NormalExit) {
            ADD_FAILURE() << "the helper did not end on its own: " << helper.errorString().toStdString();
            return {};
        }
        return {helper.exitCode(), QString::fromLocal8Bit(helper.readAllStandardError())};
    }

    // The package's length and digest as the application checked them.
    QStringList checked(const QString &path) const
    {
        // toHex() gives 64 lower-case digits, the only form the helper accepts.
        return {QString::number(packageBytes.size()),
                QString::fromLatin1(QCryptographicHash::hash(packageBytes, QCryptographicHash::Sha256).toHex()), path};
    }

    // 24 bytes of header and 200,000 of filler, so checked() passes a length of 200024.
    const QByteArray packageBytes = QByteArray("!<arch>\ndebian-binary   ") + QByteArray(200'000, 'p');
    SanitizerReports reports;
    QTemporaryDir folder;
    QString package;
    QString notes;
};

TEST_F(UpdateInstallHelperTest, InstallsTheCheckedCopyAndRemovesItAfterwards)
{
    // The helper must hand on the installer's own exit status and remove its copy whether the
    // installation succeeds (0) or fails (100).
    for (const int installerStatus : {0, 100}) {
        SCOPED_TRACE(installerStatus);
        // Without this, the second round could pass on the notes of the first.
        QFile::remove(notes);
        const Run ran = run(checked(package), installerStatus);
        EXPECT_EQ(ran.status, installerStatus) << ran.errors.toStdString();
        QFile given(notes);
        ASSERT_TRUE(given.open(QIODevice::ReadOnly)) << "the installer did not run";
        const QStringList arguments = QString::fromUtf8(given.readAll()).split(u'\n', Qt::SkipEmptyParts);
        ASSERT_EQ(arguments.size(), 3);
        EXPECT_EQ(arguments[0], QStringLiteral("install"));
        EXPECT_EQ(arguments[1], QStringLiteral("-y"));
        const QString copy = arguments[2];
        EXPECT_TRUE(copy.startsWith(QStringLiteral("/tmp/vorazar-update."))) << copy.toStdString();
        EXPECT_NE(copy, package);
        // The helper's copy is already deleted by now, so the bytes the installer saw are read
        // from a second file next to the notes.
        QFile installed(notes + QStringLiteral(".deb"));
        ASSERT_TRUE(installed.open(QIODevice::ReadOnly));
        EXPECT_EQ(installed.readAll(), packageBytes);
        EXPECT_FALSE(QFileInfo::exists(QFileInfo(copy).path())) << "the copy's folder is left behind";
    }
}

// Refused before anything is copied: no installer runs and no private folder is made.
TEST_F(UpdateInstallHelperTest, RefusesBadArgumentsAndAPackageItCannotOpen)
{
    const QStringList good = checked(package);
    QString upper = good[1];
    // One capital is enough to make the digest invalid, while its length stays at 64.
    upper[0] = u'A';
    const QString link = folder.filePath(QStringLiteral("link.deb"));
    ASSERT_TRUE(QFile::link(package, link));
    struct Case {
        const char *what;
        QStringList arguments;
        int status;
        const char *says;
    };
    // Malformed arguments must end with 64 and a package that cannot be opened with 66. Each bad
    // case spoils one thing and keeps the rest valid: "200024x" shows that the whole text must be
    // a number, and the link leads to a good package, so only being a link can get it refused.
    const Case cases[] = {
        {"no arguments", {}, 64, "usage:"},
        {"one argument too many", good + QStringList{QStringLiteral("more")}, 64, "usage:"},
        {"a length of 0", {QStringLiteral("0"), good[1], package}, 64, "a length and a lower-case SHA-256"},
        {"a negative length", {QStringLiteral("-5"), good[1], package}, 64, "a length and a lower-case SHA-256"},
        {"a length with more after it",
         {good[0] + QStringLiteral("x"), good[1], package},
         64,
         "a length and a lower-case SHA-256"},
        {"an upper-case digest", {good[0], upper, package}, 64, "a length and a lower-case SHA-256"},
        {"a digest too short", {good[0], good[1].left(63), package}, 64, "a length and a lower-case SHA-256"},
        {"a missing package",
         {good[0], good[1], folder.filePath(QStringLiteral("missing.deb"))},
         66,
         "cannot be opened: No such file or directory"},
        {"a link to the package", {good[0], good[1], link}, 66, "cannot be opened"},
    };
    const QSet<QString> before = privateFolders();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Run ran = run(c.arguments);
        EXPECT_EQ(ran.status, c.status) << ran.errors.toStdString();
        EXPECT_TRUE(ran.errors.contains(QLatin1String(c.says))) << ran.errors.toStdString();
        EXPECT_FALSE(QFileInfo::exists(notes)) << "the installer ran";
    }
    EXPECT_TRUE(privateFolders().subtract(before).isEmpty());
}

// A package that is not what the application checked (replaced, grown or cut after the check, or
// no file at all) is refused after the copy: nothing is installed and the copy is gone.
TEST_F(UpdateInstallHelperTest, RefusesAPackageChangedAfterItsCheck)
{
    const QStringList good = checked(package);
    QByteArray replaced = packageBytes;
    // One byte in the middle changes and the size does not, so only the digest can reveal it.
    replaced[replaced.size() / 2] = 'q';
    struct Case {
        const char *what;
        std::function<bool()> change;
        const char *says;
    };
    // The changes run inside the loop, after the package is restored. Against the checked 200,024
    // bytes, "grown" has 200,025 and "cut" has 1,000, and each must be named by its own message.
    const Case cases[] = {
        {"replaced", [&] { return write(package, replaced); }, "the package changed after it was checked"},
        {"grown", [&] { return write(package, packageBytes + "x"); },
         "the package is larger than it was when it was checked"},
        {"cut", [&] { return write(package, packageBytes.left(1000)); },
         "the package is shorter than it was when it was checked"},
        {"a folder", [&] { return QFile::remove(package) && QDir().mkdir(package); }, "the package is no regular file"},
    };
    const QSet<QString> before = privateFolders();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the directory that the folder case leaves, which write() could not open. On a
        // regular file rmdir fails and changes nothing.
        QDir().rmdir(package);
        ASSERT_TRUE(write(package, packageBytes));
        ASSERT_TRUE(c.change());
        const Run ran = run(good);
        EXPECT_EQ(ran.status, 65) << ran.errors.toStdString();
        EXPECT_TRUE(ran.errors.contains(QLatin1String(c.says))) << ran.errors.toStdString();
        EXPECT_FALSE(QFileInfo::exists(notes)) << "the installer ran";
    }
    EXPECT_TRUE(privateFolders().subtract(before).isEmpty()) << "a copy's folder is left behind";
}

} // namespace
} // namespace Vorazar
