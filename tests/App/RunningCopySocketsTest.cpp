#include "App/RunningCopySockets.h"
#include "support/SanitizerReports.h"
#include "support/TestPatience.h"
#include "support/WaitUntil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace Vorazar {
namespace {

const QString socketsInstalledIdentifier = QStringLiteral("app.vorazar.Vorazar");
const QString socketsDevelopmentIdentifier = QStringLiteral("app.vorazar.Vorazar.Dev");

// Copies are counted per desktop: the screen number and the "unix" transport name no other.
TEST(RunningCopySocketsTest, EachDesktopHasAFolderOfItsOwn)
{
    const std::pair<const char *, const char *> cases[] = {
        {":3", "display-3"},
        {":3.1", "display-3"},
        {"unix:3", "display-3"},
        {"localhost:10.0", "display-localhost-10"},
        {"host/../x:1", "display-host----x-1"},
        {"", "simulated"},
    };
    for (const auto &[display, key] : cases)
        EXPECT_EQ(RunningCopySockets::desktopKey(QString::fromLatin1(display)), QLatin1String(key)) << display;
    EXPECT_NE(RunningCopySockets::defaultFolder(QStringLiteral(":1")).path,
              RunningCopySockets::defaultFolder(QStringLiteral(":2")).path);
}

// Every helper, also one a launcher opens, inherits the sanitizer options that send its reports
// to this test's folder, and ends through its event loop, so its report is whole when read.
class RunningCopySocketsFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(runtime.isValid());
        folder = runtime.filePath(QStringLiteral("copies"));
        ASSERT_EQ(::mkdir(QFile::encodeName(folder).constData(), 0700), 0);
        for (const QString &entry : reports.environment()) {
            const qsizetype equals = entry.indexOf(QLatin1Char('='));
            const QByteArray name = entry.left(equals).toLatin1();
            savedEnvironment.emplace_back(name,
                                          qEnvironmentVariableIsSet(name.constData())
                                              ? std::optional<QByteArray>(qgetenv(name.constData()))
                                              : std::nullopt);
            qputenv(name.constData(), entry.mid(equals + 1).toLocal8Bit());
        }
    }
    void TearDown() override
    {
        for (auto &helper : helpers) {
            if (helper->state() == QProcess::NotRunning)
                continue;
            helper->terminate(); // only the helpers this test started
            if (!helper->waitForFinished(int(patient(std::chrono::seconds(60)).count()))) {
                ADD_FAILURE() << "helper " << helper->processId() << " did not end on SIGTERM";
                helper->kill();
                helper->waitForFinished(30000);
            }
        }
        for (const auto &[name, value] : savedEnvironment) {
            if (value)
                qputenv(name.constData(), *value);
            else
                qunsetenv(name.constData());
        }
        reports.expectNone();
    }

    // A helper instance, once its socket listens.
    QProcess &startHelper(const QString &identifier, const char *mode)
    {
        auto &helper = *helpers.emplace_back(std::make_unique<QProcess>());
        helper.start(QStringLiteral(VORAZAR_RUNNING_COPY_HELPER), {folder, identifier, QString::fromLatin1(mode)});
        EXPECT_TRUE(helper.waitForStarted(30000));
        while (!helper.canReadLine() && helper.waitForReadyRead(int(patient(std::chrono::seconds(30)).count()))) {}
        EXPECT_EQ(helper.readLine().trimmed(), QByteArray("ready")) << helper.readAllStandardError().toStdString();
        return helper;
    }

    SanitizerReports reports;
    std::vector<std::pair<QByteArray, std::optional<QByteArray>>> savedEnvironment;
    QTemporaryDir runtime;
    QString folder;
    std::vector<std::unique_ptr<QProcess>> helpers;
};

TEST_F(RunningCopySocketsFixture, ListsOtherInstancesInIdentifierOrderAndLeavesOutItself)
{
    QProcess &development = startHelper(socketsDevelopmentIdentifier, "quit");
    QProcess &installed = startHelper(socketsInstalledIdentifier, "quit");
    startHelper(QStringLiteral("org.example.Other"), "quit");
    LocalRunningCopies copies(folder, development.processId());
    EXPECT_EQ(copies.list({socketsInstalledIdentifier, socketsDevelopmentIdentifier}),
              (std::vector<RunningCopy>{{socketsInstalledIdentifier, installed.processId()}}));

    LocalRunningCopies fromElsewhere(folder, 1);
    EXPECT_EQ(fromElsewhere.list({socketsInstalledIdentifier, socketsDevelopmentIdentifier}).size(), 2u);
    // A folder that is not private to this user lists nothing.
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    EXPECT_TRUE(fromElsewhere.list({socketsInstalledIdentifier, socketsDevelopmentIdentifier}).empty());
}

TEST_F(RunningCopySocketsFixture, AnInstanceQuitsOnRequestAndItsEndIsSeen)
{
    QProcess &helper = startHelper(socketsInstalledIdentifier, "quit");
    LocalRunningCopies copies(folder, ::getpid());
    const RunningCopy copy{socketsInstalledIdentifier, helper.processId()};
    ASSERT_TRUE(copies.requestQuit(copy));
    ASSERT_TRUE(helper.waitForFinished(30000));
    EXPECT_EQ(helper.exitCode(), 0);
    EXPECT_TRUE(copies.hasTerminated(copy));
    EXPECT_TRUE(copies.list({socketsInstalledIdentifier}).empty()); // its socket went with it
}

TEST_F(RunningCopySocketsFixture, AnInstanceThatIgnoresTheRequestStaysUntilItEnds)
{
    QProcess &helper = startHelper(socketsDevelopmentIdentifier, "ignore");
    LocalRunningCopies copies(folder, ::getpid());
    const RunningCopy copy{socketsDevelopmentIdentifier, helper.processId()};
    ASSERT_TRUE(copies.requestQuit(copy));
    EXPECT_EQ(helper.state(), QProcess::Running);
    EXPECT_FALSE(copies.hasTerminated(copy));
    helper.terminate();
    ASSERT_TRUE(helper.waitForFinished(30000));
    EXPECT_TRUE(copies.hasTerminated(copy));
}

// A socket whose name does not match its listener's pid is not asked: the request is refused and
// the listener keeps running.
TEST_F(RunningCopySocketsFixture, APeerOtherThanTheNamedInstanceIsNeverSentQuit)
{
    QProcess &helper = startHelper(socketsInstalledIdentifier, "quit");
    const qint64 otherPid = helper.processId() + 100000;
    const QString named =
        QDir(folder).filePath(RunningCopySockets::socketName(socketsInstalledIdentifier, helper.processId()));
    const QString renamed = QDir(folder).filePath(RunningCopySockets::socketName(socketsInstalledIdentifier, otherPid));
    ASSERT_TRUE(QFile::rename(named, renamed));
    LocalRunningCopies copies(folder, ::getpid());
    EXPECT_FALSE(copies.requestQuit({socketsInstalledIdentifier, otherPid}));
    EXPECT_EQ(helper.state(), QProcess::Running);
    // The helper still quits when asked through its true name.
    ASSERT_TRUE(QFile::rename(renamed, named));
    ASSERT_TRUE(copies.requestQuit({socketsInstalledIdentifier, helper.processId()}));
    EXPECT_TRUE(helper.waitForFinished(30000));
}

TEST_F(RunningCopySocketsFixture, AStaleSocketIsRemovedAndCountsAsEnded)
{
    const RunningCopy stale{socketsDevelopmentIdentifier, 999999};
    const QByteArray path =
        QFile::encodeName(QDir(folder).filePath(RunningCopySockets::socketName(stale.bundleIdentifier, stale.pid)));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), std::min<std::size_t>(path.size(), sizeof address.sun_path - 1));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ::close(fd); // bound, never listened on, left behind

    LocalRunningCopies copies(folder, ::getpid());
    ASSERT_EQ(copies.list({socketsDevelopmentIdentifier}), std::vector<RunningCopy>{stale});
    EXPECT_TRUE(copies.requestQuit(stale));
    EXPECT_TRUE(copies.hasTerminated(stale));
    EXPECT_FALSE(QFile::exists(QFile::decodeName(path)));
}

// A socket path holds 107 bytes: a runtime folder whose sockets would be longer gives way to a
// folder of this user under a short base, and says so.
TEST_F(RunningCopySocketsFixture, ARuntimeFolderTooLongForASocketFallsBackToAShortOneAndSaysSo)
{
    // "/app.vorazar.Vorazar.copies.display-1/app.vorazar.Vorazar.Dev-4194304" adds 69 bytes.
    const QString fits = QStringLiteral("/run/") + QString(33, QLatin1Char('r'));
    const auto kept = RunningCopySockets::folderFor(fits, folder, 1000, QStringLiteral(":1"));
    EXPECT_EQ(kept.path, fits + QStringLiteral("/app.vorazar.Vorazar.copies.display-1"));
    EXPECT_TRUE(kept.notice.isEmpty());

    const QString tooLong = fits + QLatin1Char('r');
    const auto moved = RunningCopySockets::folderFor(tooLong, folder, 1000, QStringLiteral(":1"));
    EXPECT_EQ(moved.path, QDir(folder).filePath(QStringLiteral("vorazar-1000.copies.display-1")));
    EXPECT_TRUE(moved.notice.contains(QStringLiteral("too long"))) << moved.notice.toStdString();
    EXPECT_TRUE(moved.notice.contains(tooLong) && moved.notice.contains(moved.path)) << moved.notice.toStdString();

    // Copies meet there: one listens, another lists it and asks it to quit.
    folder = moved.path;
    QProcess &helper = startHelper(socketsInstalledIdentifier, "quit");
    LocalRunningCopies copies(folder, ::getpid());
    ASSERT_EQ(copies.list({socketsInstalledIdentifier}),
              (std::vector<RunningCopy>{{socketsInstalledIdentifier, helper.processId()}}));
    ASSERT_TRUE(copies.requestQuit({socketsInstalledIdentifier, helper.processId()}));
    EXPECT_TRUE(helper.waitForFinished(30000));

    // The listener itself says why a path cannot be listened on, never Qt's "Name error".
    RunningCopyListener tooDeep(runtime.filePath(QString(100, QLatin1Char('d'))), socketsInstalledIdentifier, 1, {});
    const auto started = tooDeep.start();
    ASSERT_FALSE(started.has_value());
    EXPECT_TRUE(started.error().contains(QStringLiteral("too long"))) << started.error().toStdString();
}

// The folder comes with the first socket and goes with the last, so a quit leaves nothing behind;
// another copy's socket, or anything else in it, keeps it.
TEST(RunningCopyListenerTest, TheFolderGoesWithTheLastSocket)
{
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    const QString folder = runtime.filePath(QStringLiteral("copies"));
    RunningCopyListener installed(folder, socketsInstalledIdentifier, 1, {});
    RunningCopyListener development(folder, socketsDevelopmentIdentifier, 2, {});
    ASSERT_TRUE(installed.start());
    ASSERT_TRUE(development.start());
    EXPECT_TRUE(RunningCopySockets::isPrivateFolder(folder));
    installed.stop();
    EXPECT_EQ(QDir(folder).entryList(QDir::System | QDir::NoDotAndDotDot),
              QStringList{RunningCopySockets::socketName(socketsDevelopmentIdentifier, 2)});
    development.stop();
    EXPECT_FALSE(QFileInfo::exists(folder));

    ASSERT_TRUE(installed.start());
    QFile other(QDir(folder).filePath(QStringLiteral("notes")));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    installed.stop();
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("notes")});
}

// Waits on what a process shows (its socket, its end), bounded.
bool launcherWaitsFor(const std::function<bool()> &condition)
{
    return waitUntil(condition, std::chrono::seconds(30), [](std::chrono::milliseconds) { QThread::msleep(10); });
}

// A switch follows the copy it opened: launching until its socket answers, then asked to quit
// through it. A copy that does not listen yet ends by the termination signal; a copy that cannot
// start is an error with the system's text.
TEST_F(RunningCopySocketsFixture, AnOpenedCopyIsFollowedFromLaunchToItsEnd)
{
    ProcessCopyLauncher launcher(folder, {folder, socketsDevelopmentIdentifier});
    auto opened = launcher.open(QStringLiteral(VORAZAR_RUNNING_COPY_HELPER), {QStringLiteral("quit")});
    ASSERT_TRUE(opened && *opened) << (opened ? "" : opened.error().toStdString());
    OpenedCopy &copy = **opened;
    EXPECT_TRUE(launcherWaitsFor([&] { return copy.finishedLaunching(); }));
    EXPECT_FALSE(copy.hasTerminated());
    copy.requestQuit();
    EXPECT_TRUE(launcherWaitsFor([&] { return copy.hasTerminated(); }));

    ProcessCopyLauncher plain(folder);
    auto silent = plain.open(QStringLiteral("/bin/sleep"), {QStringLiteral("60")});
    ASSERT_TRUE(silent && *silent);
    EXPECT_FALSE((*silent)->finishedLaunching());
    (*silent)->requestQuit();
    EXPECT_TRUE(launcherWaitsFor([&] { return (*silent)->hasTerminated(); }));

    const auto missing = plain.open(runtime.filePath(QStringLiteral("nowhere/vorazar")), {});
    ASSERT_FALSE(missing.has_value());
    EXPECT_FALSE(missing.error().isEmpty());
}

} // namespace
} // namespace Vorazar
