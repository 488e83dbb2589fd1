#include "support/SanitizerReports.h"
#include "x11/X11TestDesktop.h"

#include "App/RunningCopySockets.h"
#include "support/TestPatience.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

using namespace Vorazar;

namespace {

// The shipped binary, run as a person runs it: what it prints and how it ends.
struct Finished {
    int status = -1;
    QString out;
    QString err;
};

// The copies started write their sanitizer reports to `reports`, which fails the test on any.
QProcessEnvironment environment(const QTemporaryDir &home, const std::optional<QString> &display,
                                const SanitizerReports &reports)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    reports.addTo(env);
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_STATE_HOME"), home.filePath(QStringLiteral("state")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    // Its own cache and runtime folders: the copy hand-off there never reaches another run's app.
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    const QString runtime = home.filePath(QStringLiteral("run"));
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    if (display)
        env.insert(QStringLiteral("DISPLAY"), *display);
    else
        env.remove(QStringLiteral("DISPLAY"));
    return env;
}

Finished runToEnd(const QStringList &arguments, const std::optional<QString> &display)
{
    SanitizerReports reports;
    QTemporaryDir home;
    QProcess process;
    process.setProcessEnvironment(environment(home, display, reports));
    process.start(QStringLiteral(VORAZAR_APP_BINARY), arguments);
    EXPECT_TRUE(process.waitForFinished(20000)) << "still running";
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromLocal8Bit(process.readAllStandardOutput()),
            QString::fromLocal8Bit(process.readAllStandardError())};
}

// Bad displays and bad options end at once with one clear line, before any window exists.
// What the process writes up to the end of its first line, however long a loaded or sanitized
// build takes to start; 120 s catch a hang.
QString untilFirstLine(QProcess &process)
{
    QString out;
    waitUntil([&] { return out.contains(QLatin1Char('\n')); }, std::chrono::seconds(120),
              [&](std::chrono::milliseconds) {
                  process.waitForReadyRead(200);
                  out += QString::fromLocal8Bit(process.readAllStandardOutput());
              });
    return out;
}

TEST(X11StartupTest, BadDisplaysAndOptionsEndWithOneClearLine)
{
    struct Case {
        const char *name;
        QStringList arguments;
        std::optional<QString> display;
        int status;
        QString err;
    };
    const Case cases[] = {
        {"DISPLAY names no server",
         {},
         QStringLiteral(":98"),
         1,
         QStringLiteral("vorazar: cannot open X display :98\n")},
        {"--display names no server",
         {QStringLiteral("--display"), QStringLiteral(":98")},
         std::nullopt,
         1,
         QStringLiteral("vorazar: cannot open X display :98\n")},
        {"no display at all",
         {},
         std::nullopt,
         1,
         QStringLiteral("vorazar: no X display: set DISPLAY or pass --display NAME (or --simulate)\n")},
        {"an unknown option",
         {QStringLiteral("--bogus")},
         QStringLiteral(":98"),
         2,
         QStringLiteral("vorazar: Unknown option 'bogus'.\nTry 'vorazar --help' for the options.\n")},
        {"a stray argument",
         {QStringLiteral("settings")},
         QStringLiteral(":98"),
         2,
         QStringLiteral("vorazar: unexpected argument 'settings'.\nTry 'vorazar --help' for the options.\n")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Finished run = runToEnd(c.arguments, c.display);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.out, QString());
    }

    const Finished help = runToEnd({QStringLiteral("--help")}, QStringLiteral(":98"));
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, QString());
    for (const char *option : {"--display <name>", "--simulate", "--open-settings", "--development", "--help-all"})
        EXPECT_TRUE(help.out.contains(QLatin1String(option))) << option;

    // --help-all, which the help lists, prints it with Qt's own options instead of starting.
    const Finished helpAll = runToEnd({QStringLiteral("--help-all")}, QStringLiteral(":98"));
    EXPECT_EQ(helpAll.status, 0);
    EXPECT_EQ(helpAll.err, QString());
    EXPECT_TRUE(helpAll.out.contains(QLatin1String("--display <name>"))) << helpAll.out.toStdString();
    EXPECT_TRUE(helpAll.out.contains(QLatin1String("--qmljsdebugger"))) << helpAll.out.toStdString();
}

// With DISPLAY unset, --display alone brings the application up on that display; a signal
// ends it the way its Quit item does.
TEST(X11StartupTest, TheDisplayOptionIsHonouredWithoutDISPLAY)
{
    SanitizerReports reports;
    X11TestDesktop desktop;
    auto started = desktop.start();
    ASSERT_TRUE(started) << started.error().toStdString();

    QTemporaryDir home;
    QProcess process;
    QProcessEnvironment env = environment(home, std::nullopt, reports);
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), desktop.sessionBusAddress());
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(VORAZAR_APP_BINARY), {QStringLiteral("--display"), desktop.displayName()});
    const QString out = untilFirstLine(process);
    EXPECT_TRUE(out.startsWith(QStringLiteral("Vorazar runs on the X11 display %1;").arg(desktop.displayName())))
        << out.toStdString() << process.readAllStandardError().toStdString();
    process.terminate();
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
}

// --simulate needs no X display and says what it shows.
TEST(X11StartupTest, SimulateRunsWithoutADisplayAndSaysSo)
{
    SanitizerReports reports;
    QTemporaryDir home;
    QProcess process;
    process.setProcessEnvironment(environment(home, std::nullopt, reports));
    process.start(QStringLiteral(VORAZAR_APP_BINARY), {QStringLiteral("--simulate")});
    const QString out = untilFirstLine(process);
    EXPECT_TRUE(out.startsWith(QStringLiteral("Vorazar runs on a simulated desktop")));
    EXPECT_TRUE(out.contains(QStringLiteral("never on the windows of your desktop")));
    EXPECT_TRUE(out.contains(QStringLiteral("no X display is used")));
    process.terminate();
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
}

// The installed copy, unpacked from the built package, runs; the build tree's copy launched
// beside it makes it quit, then a second build-tree instance makes the first one quit.
TEST(X11StartupTest, ALaunchMakesTheRunningCopyQuit)
{
    SanitizerReports reports;
    const QString package = QStringLiteral(VORAZAR_PACKAGE_FILE);
    ASSERT_TRUE(QFile::exists(package)) << "no package at " << package.toStdString()
                                        << ": build it first with `cmake --build build --target package`";
    ASSERT_GE(QFileInfo(package).lastModified(), QFileInfo(QStringLiteral(VORAZAR_APP_BINARY)).lastModified())
        << "the package is older than the build's binary: build it again with `cmake --build build --target package`";
    X11TestDesktop desktop;
    auto started = desktop.start();
    ASSERT_TRUE(started) << started.error().toStdString();
    QTemporaryDir home;
    const QString root = home.filePath(QStringLiteral("root"));
    QProcess unpack;
    unpack.start(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), package, root});
    ASSERT_TRUE(unpack.waitForFinished(60000) && unpack.exitCode() == 0) << unpack.readAllStandardError().toStdString();
    // The package's command is a relative link to the copy in lib/vorazar.
    const QString command = root + QStringLiteral("/usr/bin/vorazar");
    ASSERT_EQ(QFileInfo(command).canonicalFilePath(),
              QFileInfo(root + QStringLiteral("/usr/lib/vorazar/vorazar")).canonicalFilePath());
    const QProcessEnvironment env = environment(home, std::nullopt, reports);
    const auto copiesOf = [&](const X11TestDesktop &on) {
        return QDir(home.filePath(QStringLiteral("run/app.vorazar.Vorazar.copies.")
                                  + RunningCopySockets::desktopKey(on.displayName())));
    };
    const QDir copies = copiesOf(desktop);

    // Each launch shows it runs once its socket listens, which happens after its hand-off.
    const auto launchOn = [&](const X11TestDesktop &on, QProcess &process, const QString &program,
                              const QString &socketPrefix) {
        const QDir folder = copiesOf(on);
        QProcessEnvironment onDesktop = env;
        onDesktop.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), on.sessionBusAddress());
        process.setProcessEnvironment(onDesktop);
        process.start(program, {QStringLiteral("--display"), on.displayName()});
        if (!process.waitForStarted(30000))
            return false;
        const QString socket = socketPrefix + QString::number(process.processId());
        // Polls for the socket, bounded.
        waitUntil([&] { return folder.exists(socket) || process.state() != QProcess::Running; },
                  patient(std::chrono::seconds(30)), [](std::chrono::milliseconds) { QThread::msleep(20); });
        return folder.exists(socket);
    };
    const auto launch = [&](QProcess &process, const QString &program, const QString &socketPrefix) {
        return launchOn(desktop, process, program, socketPrefix);
    };
    QProcess installedCopy;
    ASSERT_TRUE(launch(installedCopy, command, QStringLiteral("app.vorazar.Vorazar-")))
        << installedCopy.readAllStandardError().toStdString();
    QProcess development;
    ASSERT_TRUE(launch(development, QStringLiteral(VORAZAR_APP_BINARY), QStringLiteral("app.vorazar.Vorazar.Dev-")))
        << development.readAllStandardError().toStdString();
    ASSERT_TRUE(installedCopy.waitForFinished(int(patient(std::chrono::seconds(15)).count())));
    EXPECT_EQ(installedCopy.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(installedCopy.exitCode(), 0);

    QProcess second;
    ASSERT_TRUE(launch(second, QStringLiteral(VORAZAR_APP_BINARY), QStringLiteral("app.vorazar.Vorazar.Dev-")))
        << second.readAllStandardError().toStdString();
    ASSERT_TRUE(development.waitForFinished(15000));
    EXPECT_EQ(development.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(development.exitCode(), 0);
    EXPECT_EQ(copies.entryList(QDir::System | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("app.vorazar.Vorazar.Dev-%1").arg(second.processId())});

    // A copy on another display of the same user leaves this one running.
    X11TestDesktop otherDesktop;
    auto otherStarted = otherDesktop.start();
    ASSERT_TRUE(otherStarted) << otherStarted.error().toStdString();
    QProcess elsewhere;
    ASSERT_TRUE(launchOn(otherDesktop, elsewhere, QStringLiteral(VORAZAR_APP_BINARY),
                         QStringLiteral("app.vorazar.Vorazar.Dev-")))
        << elsewhere.readAllStandardError().toStdString();
    EXPECT_EQ(second.state(), QProcess::Running);
    for (QProcess *process : {&second, &elsewhere}) {
        process->terminate(); // the processes this test started
        ASSERT_TRUE(process->waitForFinished(10000));
        EXPECT_EQ(process->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process->exitCode(), 0);
    }
    // The last copy of a desktop takes its folder with it.
    EXPECT_FALSE(copies.exists());
    EXPECT_FALSE(copiesOf(otherDesktop).exists());
}

} // namespace
