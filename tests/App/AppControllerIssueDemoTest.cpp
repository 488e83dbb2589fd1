#include "ApplicationShellFixture.h"

#include "Core/Windows/WindowManagerService.h"
#include "Features/Diagnostics/IssueDemoRecorderStandIn.h"
#include "Features/Diagnostics/Recorder/IssueDemoRecorder.h"
#include "Platform/Sim/SimScreenCapture.h"
#include "Platform/Sim/SimScreenStreams.h"
#include "Shared/InMemoryLogSink.h"
#include "Shared/NotificationCenter.h"
#include "Shared/UserNotice.h"
#include "support/WaitUntil.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Vorazar;
using namespace Vorazar::Testing;

namespace {

// The shipped controller on the Sim with display streams and a system log: it builds the real
// issue-demo recorder, which keeps its sessions in a folder of the test.
class AppControllerIssueDemoTest : public ApplicationShellFixture {
protected:
    AppController &recordingController(LogSink *systemLog)
    {
        storeRunningSettings();
        AppControllerPlatform platform{desktop.accessibility(),
                                       desktop.workspace(),
                                       desktop.windowServer(),
                                       desktop.displays(),
                                       hotKeys,
                                       permissions,
                                       loginItems,
                                       keyboardLayout,
                                       &capture};
        platform.screenStreams = &streams;
        m_app = std::make_unique<AppController>(AppControllerEnvironment{.platform = platform,
                                                                         .scheduler = scheduler,
                                                                         .notifications = notifications,
                                                                         .defaults = defaults,
                                                                         .shell = shell,
                                                                         .systemLog = systemLog,
                                                                         .issueDemoDirectory = root()});
        return *m_app;
    }

    QString root() const { return QDir(folder.path()).filePath(QStringLiteral("Issue Demos")); }

    // Runs what is due on the virtual clock and the event loop (the videos and the archive finish
    // on threads of their own) until `condition` holds; the clock stands still, so no time
    // bound of the virtual clock runs out meanwhile. Bounded in real time.
    bool pumpUntil(const std::function<bool()> &condition)
    {
        return waitUntil(condition, std::chrono::seconds(30), [this](std::chrono::milliseconds) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            scheduler.runDue();
        });
    }

    QTemporaryDir folder;
    SimScreenCapture capture{desktop, &scheduler};
    SimScreenStreams streams{scheduler};
    InMemoryLogSink log;
    std::unique_ptr<AppController> m_app;
};

TEST_F(AppControllerIssueDemoTest, WithoutASystemLogTheRecorderStaysAStandIn)
{
    AppController &app = recordingController(nullptr);
    EXPECT_NE(dynamic_cast<IssueDemoRecorderStandIn *>(&app.issueDemo()), nullptr);
    EXPECT_FALSE(QFileInfo::exists(root()));
    // A start is refused in words, not taken silently.
    QCoro::waitFor(app.issueDemo().start(QStringLiteral("notes"), false));
    EXPECT_EQ(app.issueDemo().status.value(), IssueDemoStatus::idle);
    EXPECT_EQ(app.issueDemo().errorMessage.value(),
              QStringLiteral("Issue-demo recording is not available on this desktop."));
}

TEST_F(AppControllerIssueDemoTest, TheRecorderKeepsItsSessionsInTheGivenFolderAndOffersAnInterruptedOne)
{
    const QString interrupted = QDir(root()).filePath(QStringLiteral("Vorazar-IssueDemo-2025-03-01-090507-1A2B3C4D"));
    ASSERT_TRUE(QDir().mkpath(interrupted));
    QFile marker(QDir(interrupted).filePath(QStringLiteral(".in-progress")));
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.close();

    AppController &app = recordingController(&log);
    ASSERT_NE(dynamic_cast<IssueDemoRecorder *>(&app.issueDemo()), nullptr);
    EXPECT_TRUE(app.constructionLog().contains(QStringLiteral("IssueDemoRecorder")));
    ASSERT_TRUE(app.issueDemo().interruptedSessionURL.value().has_value());
    EXPECT_EQ(app.issueDemo().interruptedSessionURL.value()->toLocalFile(), interrupted);
}

// A recording that stops itself is told where the user is: the notice the tray shows.
TEST_F(AppControllerIssueDemoTest, ARecordingThatStoppedItselfIsAUserNotice)
{
    AppController &app = recordingController(&log);
    QStringList told;
    const Subscription observing =
        notifications.observe(userNoticeNotification, [&told](const Notification &notification) {
            told << notification.userInfo.value(QStringLiteral("title")).toString() + QStringLiteral(": ")
                    + notification.userInfo.value(QStringLiteral("message")).toString();
        });
    app.issueDemo().recordingInterrupted.send(QStringLiteral("timeline.jsonl could not be written"));
    EXPECT_EQ(told, QStringList{QStringLiteral("Issue demo stopped: timeline.jsonl could not be written")});
}

// Events of the services reach the running recording's timeline, the menu-bar item shows it, and
// quitting while it records finishes the bundle before the reply.
TEST_F(AppControllerIssueDemoTest, QuittingWhileRecordingFinishesTheBundleFirst)
{
    AppController &app = recordingController(&log);
    app.start(false);
    auto &recorder = dynamic_cast<IssueDemoRecorder &>(app.issueDemo());
    std::optional<bool> reply;
    const Subscription replied = delegate.replyToApplicationShouldTerminate.connect([&](bool ok) { reply = ok; });

    auto starting = app.issueDemo().start(QStringLiteral("notes"), false);
    ASSERT_TRUE(pumpUntil([&] { return !recorder.isBusy(); }));
    ASSERT_EQ(recorder.status.value(), IssueDemoStatus::recording)
        << recorder.errorMessage.value().value_or(QString()).toStdString();
    EXPECT_EQ(app.menuBarPresentation(), MenuBarPresentation::recording);
    app.windowManager().diagnosticEventHandler()(IssueDemoEvent{"windowing", "window_event", {}});
    scheduler.advance(1.0); // frames for both videos

    EXPECT_EQ(delegate.applicationShouldTerminate(), AppDelegate::TerminateReply::terminateLater);
    ASSERT_TRUE(pumpUntil([&] { return reply.has_value(); }));
    EXPECT_EQ(recorder.status.value(), IssueDemoStatus::ready)
        << recorder.errorMessage.value().value_or(QString()).toStdString();
    ASSERT_TRUE(recorder.lastBundleURL.value().has_value());
    const QString archive = recorder.lastBundleURL.value()->toLocalFile();
    EXPECT_TRUE(QFileInfo(archive).isFile());
    EXPECT_EQ(QFileInfo(archive).path(), root());
    QFile timeline(
        QDir(recorder.lastSessionDirectoryURL.value()->toLocalFile()).filePath(QStringLiteral("timeline.jsonl")));
    ASSERT_TRUE(timeline.open(QIODevice::ReadOnly));
    EXPECT_TRUE(timeline.readAll().contains("\"window_event\""));
}

} // namespace
