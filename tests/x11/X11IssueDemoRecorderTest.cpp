/*
 * Records a session into a temporary folder and reads the written files back, comparing them with
 * what the server shows. startRecording() builds the recorder from the fixture's real service,
 * displays and capture plus fakes for permissions and screen recording, then creates the folder,
 * opens the session and begins recording. The window snapshot is read after its files are closed,
 * while marker screenshots finish later and are awaited through the timeline file. The screen
 * capture has to be started before the recorder uses it and stopped after the recorder is gone.
 */
#include "Features/Diagnostics/Recorder/IssueDemoRecorder.h"
#include "Features/Diagnostics/Recorder/IssueDemoRecorderFakes.h"
#include "Platform/X11/X11ScreenCapture.h"
#include "Shared/InMemoryLogSink.h"
#include "Shared/VirtualScheduler.h"
#include "x11/X11WindowServiceFixture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

using namespace Vorazar;

namespace {

// The issue-demo recorder's snapshots and marker screenshots against a real server.
class X11IssueDemoRecorderTest : public X11WindowServiceFixture<VirtualScheduler> {
protected:
    // Serves as both the folder name and the session name, so the two agree.
    static constexpr char recorderSessionName[] = "Vorazar-IssueDemo-2025-03-01-090507-1A2B3C4D";

    void SetUp() override
    {
        X11WindowServiceFixture::SetUp();
        // The lines below need the desktop, and a fatal failure in the base does not end this
        // function.
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(temporary.isValid());
        capture = std::make_unique<X11ScreenCapture>(X11ScreenCapture::Options{.displayName = desktop.displayName()});
        ASSERT_TRUE(capture->start());
    }

    void TearDown() override
    {
        // The recorder was given the capture, the service and the backend, so it goes first, then
        // the capture stops, and the base takes down the rest last.
        recorder.reset();
        if (capture)
            capture->stop();
        X11WindowServiceFixture::TearDown();
    }

    // A failed assertion here returns from this helper, not from the test that called it.
    void startRecording()
    {
        IssueDemoRecorder::Environment environment;
        environment.rootDirectory = QDir(temporary.path()).filePath(QStringLiteral("Issue Demos"));
        recorder = std::make_unique<IssueDemoRecorder>(
            IssueDemoRecorder::Dependencies{preferences, permissions, service.get(), files, screenRecording,
                                            backend->workspace(), backend->displays(), *capture, scheduler, log,
                                            QStringLiteral("Vorazar")},
            environment);
        folder = QDir(*environment.rootDirectory).filePath(QString::fromLatin1(recorderSessionName));
        // The session is opened on a folder that already exists, so it is created first.
        ASSERT_TRUE(files.createDirectory(folder));
        ASSERT_TRUE(recorder->openSession(folder, QString::fromLatin1(recorderSessionName), QUuid::createUuid(),
                                          QDateTime::currentDateTimeUtc(), false));
        recorder->beginRecording();
    }

    // A file that cannot be opened reads as empty, which lets a test poll for a file before the
    // recorder has created it.
    QByteArray fileContents(const QString &name) const
    {
        QFile file(QDir(folder).filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    bool eventually(const std::function<bool()> &condition)
    {
        return desktop.waitUntil([&] {
            QCoreApplication::processEvents();
            return condition();
        });
    }

    QTemporaryDir temporary;
    QString folder;
    InMemoryLogSink log;
    Testing::IssueDemoPermissionsFake permissions;
    Testing::IssueDemoScreenRecordingFake screenRecording;
    PosixIssueDemoFileManager files;
    // Declared before the recorder, so it also outlives it when members are destroyed.
    std::unique_ptr<X11ScreenCapture> capture;
    std::unique_ptr<IssueDemoRecorder> recorder;
};

TEST_F(X11IssueDemoRecorderTest, ASnapshotListsTheXtermWithItsOuterFrameAndNumber)
{
    auto started = desktop.startXterm({QStringLiteral("-geometry"), QStringLiteral("60x15+120+90")});
    ASSERT_TRUE(started) << started.error().toStdString();
    const X11TestClient term = *started;
    ASSERT_TRUE(eventually([&] {
        // The clock is virtual, so it must advance on each attempt. With one advance before the
        // loop, a listing cached without the terminal would be returned again and again.
        scheduler.advance(1.5); // past the inventory's caches
        for (const auto &window : service->allWindows(true, false)) {
            if (window.windowID == term.window)
                return true;
        }
        return false;
    })) << desktop.describeWindows().toStdString();
    // The snapshot names the frontmost application, so the terminal must be active before it is
    // written.
    ASSERT_TRUE(desktop.waitUntil([&] { return activeWindow() == term.window; }));

    startRecording();
    recorder->writeWindowSnapshot();
    // Closed before reading, so that the whole line is in the file.
    recorder->closeLineFiles();

    // The file holds one JSON object per line. Parsing it as a single document works because
    // exactly one snapshot was written; a second line would make the parse fail and leave an empty
    // object.
    const QJsonObject snapshot =
        QJsonDocument::fromJson(fileContents(QStringLiteral("window-snapshots.jsonl"))).object();
    EXPECT_EQ(snapshot.value(QStringLiteral("frontmostBundleIdentifier")).toString(), QStringLiteral("xterm"));
    QJsonObject record;
    for (const auto &value : snapshot.value(QStringLiteral("windows")).toArray()) {
        // A missing number reads as 0, which is no window's number, so such a record cannot match.
        if (value.toObject().value(QStringLiteral("windowIdentifier")).toInteger() == term.window)
            record = value.toObject();
    }
    ASSERT_FALSE(record.isEmpty()) << fileContents(QStringLiteral("window-snapshots.jsonl")).toStdString();
    EXPECT_EQ(record.value(QStringLiteral("bundleIdentifier")).toString(), QStringLiteral("xterm"));
    EXPECT_EQ(record.value(QStringLiteral("processIdentifier")).toInteger(), term.pid);
    // The snapshot must not carry the window's title, which can hold private text.
    EXPECT_FALSE(record.contains(QStringLiteral("title")));
    // The outer frame includes the window manager's decoration, so a recorder that wrote the
    // client area would fail here.
    const Rect outer = serverOuterFrame(term.window);
    const QJsonObject frame = record.value(QStringLiteral("frameAccessibility")).toObject();
    EXPECT_EQ(frame.value(QStringLiteral("x")).toDouble(), outer.origin.x);
    EXPECT_EQ(frame.value(QStringLiteral("y")).toDouble(), outer.origin.y);
    EXPECT_EQ(frame.value(QStringLiteral("width")).toDouble(), outer.size.width);
    EXPECT_EQ(frame.value(QStringLiteral("height")).toDouble(), outer.size.height);
}

TEST_F(X11IssueDemoRecorderTest, AMarkerOnTwoMonitorsWritesTwoScreenshotsOfTheirSize)
{
    // The split comes before recording starts, so the recorder meets two displays from the
    // beginning.
    ASSERT_TRUE(desktop.splitIntoTwoMonitors());
    startRecording();
    recorder->markIssue();
    // The screenshots are written while events are handled, and the timeline entry marks them as
    // saved. Listing the folder straight after markIssue() could find too few files.
    ASSERT_TRUE(eventually([&] {
        return fileContents(QStringLiteral("timeline.jsonl")).contains("marker_screenshots_saved");
    })) << fileContents(QStringLiteral("timeline.jsonl")).toStdString();
    EXPECT_TRUE(fileContents(QStringLiteral("timeline.jsonl")).contains("\"display_count\":\"2\""));

    const QDir markers(QDir(folder).filePath(QStringLiteral("markers")));
    // Sorting by name puts display 1 before display 2, which the index below relies on. With ten
    // displays, 10 would sort before 2.
    const QStringList written = markers.entryList(QDir::Files, QDir::Name);
    ASSERT_EQ(written.size(), 2) << written.join(u' ').toStdString();
    const auto screens = backend->displays().screens();
    ASSERT_EQ(screens.size(), 2);
    for (int k = 1; k <= 2; ++k) {
        SCOPED_TRACE(k);
        const QString name = written[k - 1];
        // Display numbers in the names start at 1 and the screen list at 0, so display k is
        // compared with screens[k - 1].
        EXPECT_TRUE(name.startsWith(QStringLiteral("marker-1-display-%1-").arg(k)));
        const QImage image(markers.filePath(name));
        ASSERT_FALSE(image.isNull());
        // Both monitors are 720 x 900 (the 1440 x 900 screen split in two).
        EXPECT_EQ(image.size(), QSize(int(screens[k - 1].frame.size.width), int(screens[k - 1].frame.size.height)));
    }
    // Two images of the right size are not enough: the capture must also have raised no warning.
    EXPECT_TRUE(recorder->captureWarnings().isEmpty()) << recorder->captureWarnings().join(u'\n').toStdString();
}

} // namespace
