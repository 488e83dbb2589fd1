/*
 * Records the two monitors of the private desktop with the application's issue demo recorder and
 * opens the zip it leaves to check the videos, the timeline, the manifest and the other entries.
 * One test takes a session from start to stop. Another runs the disabled case in a child process,
 * kills it in the middle of a recording, and lets a second recorder recover the folder left
 * behind. Parent and child agree on that folder through an environment variable, and the child
 * reports the session's name on its standard output.
 */
#include "x11/app/X11AppWindowFixture.h"

#include "App/IssueDemoRecorderFactory.h"
#include "Features/Diagnostics/Recorder/IssueDemoRecorder.h"
#include "Features/Diagnostics/Video/Encoder/IssueDemoVideoProbe.h"
#include "Shared/InMemoryLogSink.h"
#include "support/KilledTestHelper.h"
#include "support/TestPatience.h"

#include <archive.h>
#include <archive_entry.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>

#include <cstdio>
#include <map>

using namespace Vorazar;

namespace {

// Every file entry of a zip by its name; empty when it cannot be read.
std::map<QString, QByteArray> issueDemoZipFiles(const QString &path)
{
    std::map<QString, QByteArray> files;
    archive *reader = archive_read_new();
    // Zip is the one format enabled, so a file of another kind ends in the empty result.
    archive_read_support_format_zip(reader);
    // The path is handed over in the file system's encoding; 65536 is the block size for reading.
    // The reader has to be freed on this way out as well.
    if (archive_read_open_filename(reader, QFile::encodeName(path).constData(), 65536) != ARCHIVE_OK) {
        archive_read_free(reader);
        return files;
    }
    archive_entry *entry = nullptr;
    // The end of the archive and a read error both end the loop, so a damaged zip gives the
    // entries before the damage. Callers therefore look for the entries they need.
    while (archive_read_next_header(reader, &entry) == ARCHIVE_OK) {
        // Folders and links have no content of their own to compare and are left out.
        if (archive_entry_filetype(entry) != AE_IFREG)
            continue;
        QByteArray bytes;
        char buffer[65536];
        // The call returns 0 at the end of an entry and a negative number on an error, which is
        // why the result is signed. An entry of 150000 bytes arrives as 65536, 65536 and 18928
        // bytes, then 0.
        for (la_ssize_t read; (read = archive_read_data(reader, buffer, sizeof buffer)) > 0;)
            bytes.append(buffer, read);
        // The key is the whole path in the zip, with the bundle's top folder in front. A path that
        // occurs twice keeps its later content.
        files[QString::fromUtf8(archive_entry_pathname(entry))] = bytes;
    }
    archive_read_free(reader);
    return files;
}

// What libavformat reads of a video kept in a zip, through a copy on disk.
std::optional<IssueDemoVideoProbe> probeZippedVideo(const QByteArray &bytes, const QString &folder)
{
    // One fixed name, so each probe overwrites the copy of the one before. A write that falls
    // short counts as a failure, as half a video would give a misleading answer.
    const QString path = QDir(folder).filePath(QStringLiteral("probe.mp4"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return std::nullopt;
    // Closing writes out what QFile still buffers. The probe opens the file by its path and could
    // otherwise find it cut short.
    file.close();
    return IssueDemoVideoProbe::read(path);
}

// The names of a timeline's events, in order.
QStringList timelineEventNames(const QByteArray &timeline)
{
    // The timeline has one JSON object per line, and the empty piece after the last line break is
    // skipped. A line that does not parse adds an empty name, so the positions of the other events
    // still tell their order.
    QStringList names;
    for (const QByteArray &line : timeline.split('\n'))
        if (!line.isEmpty())
            names << QJsonDocument::fromJson(line).object().value(QStringLiteral("name")).toString();
    return names;
}

// The application's own recorder on the two monitors of the shared desktop: its videos come
// from the X server through the display streams and the H.264 writer.
class X11IssueDemoSessionTest : public X11AppWindowFixture {
protected:
    // Set only for the child process; its presence tells SetUp to record into the parent's folder.
    static constexpr char helperRootVariable[] = "VORAZAR_ISSUE_DEMO_HELPER_ROOT";

    void SetUp() override
    {
        ASSERT_TRUE(sessions.isValid());
        // The child must write where the parent will look for an interrupted session. Without the
        // variable the sessions go into this fixture's temporary folder, which disappears with it.
        root = qEnvironmentVariableIsSet(helperRootVariable)
            ? qEnvironmentVariable(helperRootVariable)
            : QDir(sessions.path()).filePath(QStringLiteral("Issue Demos"));
        // The log and the folder are set before the base SetUp, so that they are in place when the
        // controller is made.
        systemLog = &log;
        issueDemoDirectory = root;
        X11AppWindowFixture::SetUp();
        // The checks below use the controller, which may be missing after a fatal failure in the
        // base.
        if (HasFatalFailure())
            return;
        // The tests count on two displays: two marker images, two videos in the manifest, and the
        // clock on the second one.
        ASSERT_EQ(desktop().monitors().size(), 2);
        ASSERT_TRUE(controller->permissions().screenRecordingGranted.value()) << "Composite is missing";
    }

    void TearDown() override
    {
        for (const auto &client : clients)
            (void)desktop().killClient(client);
        X11AppWindowFixture::TearDown();
    }

    // The cast to a reference throws if the controller holds another kind of recorder, so a test
    // fails at once and does not work on a null pointer.
    IssueDemoRecorder &recorder() { return dynamic_cast<IssueDemoRecorder &>(controller->issueDemo()); }

    // Takes the result of a client start, remembers the client for TearDown and waits until its
    // window has a frame. A failed start is reported but returns an empty client, since a function
    // with a result cannot use ASSERT; the caller can check HasFailure.
    X11TestClient start(std::expected<X11TestClient, QString> client)
    {
        EXPECT_TRUE(client) << (client ? "" : client.error().toStdString());
        if (!client)
            return {};
        clients.push_back(*client);
        EXPECT_TRUE(desktop().waitUntil([&] { return !outerFrame(client->window).isNull(); }));
        return *client;
    }

    // Starts a recording and waits until it runs.
    [[nodiscard]] bool startRecording(const QString &notes)
    {
        auto starting = recorder().start(notes, false);
        // Waits for the end of preparing and not for recording itself: a start that fails ends the
        // wait at once instead of using up the 30 seconds, and the second comparison then tells
        // the two outcomes apart.
        return runUntil([&] { return recorder().status.value() != IssueDemoStatus::preparing; },
                        std::chrono::seconds(30))
            && recorder().status.value() == IssueDemoStatus::recording;
    }

    // The session folder of the running recording, and what one of its files holds so far.
    QString sessionFolder() { return recorder().sessionDirectory().value_or(QString()); }
    // Reads the file while the recorder is still writing it. One that cannot be opened yet gives
    // empty bytes, so a polling caller simply tries again.
    QByteArray sessionFile(const QString &name)
    {
        QFile file(QDir(sessionFolder()).filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // An xclock on the second monitor whose hands move every second, so the videos change.
    void startTickingClock()
    {
        // With monitors 720 wide the second one starts at x 720, so a clock at 900 lies on it. The
        // update interval of one second keeps its picture changing.
        start(desktop().startClient(QStringLiteral("xclock"),
                                    {QStringLiteral("-update"), QStringLiteral("1"), QStringLiteral("-geometry"),
                                     QStringLiteral("200x150+900+200")}));
    }

    QTemporaryDir sessions;
    QString root;
    // Receives the application's log, and also that of the second recorder in the recovery test.
    InMemoryLogSink log;
    std::vector<X11TestClient> clients;
};

TEST_F(X11IssueDemoSessionTest, ASessionWithAPlacementAndAMarkLeavesTheWholeBundle)
{
    // The order of the steps matters: the placement finishes before the issue is marked, and the
    // mark comes before the stop. The timeline is checked for the same order at the end.
    const auto term = start(desktop().startXterm({QStringLiteral("-geometry"), QStringLiteral("50x12+300+200")}));
    startTickingClock();
    ASSERT_FALSE(HasFailure());
    // The xclock was started last, and the layout action below names no window, so the xterm is
    // made active explicitly.
    ASSERT_TRUE(
        desktop().run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QString::number(term.window)}));
    ASSERT_TRUE(runUntil([&] { return activeWindow() == term.window; })) << desktop().describeWindows().toStdString();

    ASSERT_TRUE(startRecording(QStringLiteral("The xterm goes to the left half.")))
        << recorder().errorMessage.value().value_or(QString()).toStdString();
    const QList<Rect> monitors = desktop().monitors();
    const Rect target = layoutFrame(WindowAction::leftHalf, monitors[0].minX());
    ASSERT_FALSE(target.isNull());
    controller->windowManager().perform(WindowAction::leftHalf, WindowTransitionFallbackMode::sampledAX);
    // Watches the session's file and not the window, so the event is known to be on disk before
    // the issue is marked.
    ASSERT_TRUE(runUntil([&] {
        return sessionFile(QStringLiteral("timeline.jsonl")).contains("\"transition_finished\"");
    })) << sessionFile(QStringLiteral("timeline.jsonl")).toStdString();
    const Rect placedFrame = outerFrame(term.window);
    // Only the position is compared, within 4 pixels. An xterm sizes itself in whole character
    // cells, so its width and height need not reach the target exactly.
    EXPECT_LE(std::abs(placedFrame.minX() - target.minX()), 4) << toString(placedFrame).toStdString();
    EXPECT_LE(std::abs(placedFrame.minY() - target.minY()), 4) << toString(placedFrame).toStdString();
    recorder().markIssue();
    auto stopping = recorder().stop();
    // Stopping includes making the bundle. The wait ends on success and on failure alike, and the
    // status after it says which it was.
    ASSERT_TRUE(runUntil([&] { return !recorder().isBusy(); }, std::chrono::seconds(60)));
    ASSERT_EQ(recorder().status.value(), IssueDemoStatus::ready)
        << recorder().errorMessage.value().value_or(QString()).toStdString();
    // A bundle can be ready and still carry warnings, so a ready status alone does not show that
    // it is whole.
    EXPECT_TRUE(recorder().lastBundleWarnings.value().isEmpty())
        << recorder().lastBundleWarnings.value().join(u'\n').toStdString();

    const QString archive = recorder().lastBundleURL.value().value_or(QUrl()).toLocalFile();
    // Only the last suffix is cut off, and the result is also the name of the top folder inside
    // the zip.
    const QString name = QFileInfo(archive).completeBaseName();
    EXPECT_EQ(QFileInfo(archive).path(), root);
    const auto files = issueDemoZipFiles(archive);
    QStringList listed;
    for (const auto &[path, bytes] : files)
        listed << path;
    // A missing entry and an empty one both come back as empty bytes, so the one check below
    // covers both; the listing in the message tells them apart.
    const auto entry = [&](const QString &path) {
        const auto found = files.find(name + QLatin1Char('/') + path);
        return found == files.end() ? QByteArray() : found->second;
    };
    for (const char *expected : {"video-diagnostics.json", "timeline.jsonl", "window-snapshots.jsonl", "manifest.json",
                                 "README.md", "vorazar.log.jsonl"})
        EXPECT_FALSE(entry(QString::fromLatin1(expected)).isEmpty()) << expected << '\n'
                                                                     << listed.join(u'\n').toStdString();
    // The finished bundle must not carry the sign of a session still under way.
    EXPECT_FALSE(listed.contains(name + QStringLiteral("/.in-progress")));
    // One mark on two displays makes two images, one with display-1 in its name and one with
    // display-2.
    EXPECT_EQ(listed.filter(QRegularExpression(QStringLiteral("/markers/marker-1-display-[12]-.*\\.png$"))).size(), 2)
        << listed.join(u'\n').toStdString();

    const QStringList events = timelineEventNames(entry(QStringLiteral("timeline.jsonl")));
    // Events of other services may come between the session's opening and its first event.
    const auto started = events.indexOf(QStringLiteral("recording_started"));
    const auto marked = events.indexOf(QStringLiteral("issue_marked"));
    const auto placed = events.indexOf(QStringLiteral("transition_completed"));
    // indexOf gives -1 for an event that is absent. Because the start must be at 0 or later and
    // each following event must come after the one before, a missing event fails its comparison as
    // well.
    EXPECT_GE(started, 0) << events.join(u' ').toStdString();
    EXPECT_GT(placed, started) << events.join(u' ').toStdString();
    EXPECT_GT(marked, placed) << events.join(u' ').toStdString();
    EXPECT_GT(events.indexOf(QStringLiteral("recording_stopped")), marked) << events.join(u' ').toStdString();
    EXPECT_TRUE(entry(QStringLiteral("window-snapshots.jsonl")).contains("\"xterm\""));
    EXPECT_TRUE(entry(QStringLiteral("vorazar.log.jsonl")).contains("Issue demo recording started"));

    // A manifest that does not parse becomes an empty object, whose count of 0 and empty notes
    // fail the checks below.
    const QJsonObject manifest = QJsonDocument::fromJson(entry(QStringLiteral("manifest.json"))).object();
    EXPECT_EQ(manifest.value(QStringLiteral("markerCount")).toInt(), 1);
    EXPECT_EQ(manifest.value(QStringLiteral("reproductionNotes")).toString(),
              QStringLiteral("The xterm goes to the left half."));
    const QJsonArray displays = manifest.value(QStringLiteral("displays")).toArray();
    // Has to stop the test: with an empty list the loop below would check nothing and pass.
    ASSERT_EQ(displays.size(), 2) << entry(QStringLiteral("manifest.json")).toStdString();
    for (const auto &value : displays) {
        const QJsonObject display = value.toObject();
        const QString video = display.value(QStringLiteral("videoFile")).toString();
        SCOPED_TRACE(video.toStdString());
        ASSERT_TRUE(video.startsWith(QStringLiteral("display-")));
        // The manifest names the video relative to the bundle's top folder, which entry puts in
        // front.
        const auto probe = probeZippedVideo(entry(video), sessions.path());
        ASSERT_TRUE(probe.has_value());
        EXPECT_EQ(probe->codec, QStringLiteral("h264"));
        // The size in the manifest is compared with the one in the video stream, so the two cannot
        // drift apart.
        EXPECT_EQ(probe->width, display.value(QStringLiteral("videoWidth")).toInt());
        EXPECT_EQ(probe->height, display.value(QStringLiteral("videoHeight")).toInt());
        // How many frames a recording gets depends on how long the steps took, so a single
        // decodable one is enough.
        EXPECT_GE(probe->decodedFrames, 1);
    }
}

// A recording whose process was killed is offered to the next recorder, which makes a partial
// bundle of it with a video that still plays.
TEST_F(X11IssueDemoSessionTest, AKilledRecordingIsRecoveredIntoAPartialBundle)
{
    // The child inherits the whole environment and gets the root on top, so both processes work on
    // the same folder.
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(helperRootVariable), root);
    KilledTestHelper helper(QStringLiteral("X11IssueDemoSessionTest.DISABLED_*"), environment);
    ASSERT_TRUE(helper.startAndWaitUntilKillable(patient(std::chrono::seconds(120))));
    // The child prints its session's name before it says that it can be killed, so the name is
    // already in the output here.
    const QByteArray said = helper.said();
    ASSERT_TRUE(said.contains("recording:")) << said.toStdString();
    ASSERT_TRUE(helper.kill());

    // A new recorder over the same folder, as the next run of the application has it.
    const AppControllerPlatform system = platform->controllerPlatform();
    // Shares the fixture's preferences, window manager, scheduler and log. The root is the folder
    // the child wrote to, which is where the interrupted session is found.
    const auto next = makeIssueDemoRecorder(IssueDemoRecorderSystem{.preferences = controller->preferences(),
                                                                    .permissions = controller->permissions(),
                                                                    .windowManager = controller->windowManager(),
                                                                    .workspace = system.workspace,
                                                                    .displays = system.displays,
                                                                    .screenCapture = *system.screenCapture,
                                                                    .screenStreams = *system.screenStreams,
                                                                    .scheduler = scheduler,
                                                                    .log = log,
                                                                    .applicationSupportName = QStringLiteral("Vorazar"),
                                                                    .rootDirectory = root});
    // Checked without a wait: the interrupted session has to be known as soon as the recorder has
    // been made.
    ASSERT_TRUE(next->interruptedSessionURL.value().has_value());
    const QString folder = next->interruptedSessionURL.value()->toLocalFile();
    // Ties the session found to the child's own report, so a folder of some other origin would not
    // pass.
    EXPECT_TRUE(said.contains(("recording:" + QFileInfo(folder).fileName()).toUtf8())) << said.toStdString();

    auto recovering = next->recoverInterruptedSession();
    ASSERT_TRUE(runUntil([&] { return !next->isBusy(); }, std::chrono::seconds(30)));
    ASSERT_EQ(next->status.value(), IssueDemoStatus::ready)
        << next->errorMessage.value().value_or(QString()).toStdString();
    const QString archive = next->lastBundleURL.value().value_or(QUrl()).toLocalFile();
    // The suffix is on the zip alone: a session folder named demo gives demo-partial.zip beside
    // it, while the entries inside still begin with demo/.
    EXPECT_EQ(archive, folder + QStringLiteral("-partial.zip"));
    // Once recovered, the session must no longer be offered.
    EXPECT_FALSE(next->interruptedSessionURL.value().has_value());
    const auto files = issueDemoZipFiles(archive);
    const QString name = QFileInfo(folder).fileName();
    EXPECT_TRUE(files.contains(name + QStringLiteral("/INTERRUPTED.md")));
    // The second display is the one with the ticking clock, and the child waited for fragments of
    // its video. Without such an entry the bytes stay empty.
    QByteArray video;
    for (const auto &[path, bytes] : files)
        if (path.startsWith(name + QStringLiteral("/display-2-")) && path.endsWith(QStringLiteral(".mp4")))
            video = bytes;
    const auto probe = probeZippedVideo(video, sessions.path());
    ASSERT_TRUE(probe.has_value());
    EXPECT_EQ(probe->codec, QStringLiteral("h264"));
    EXPECT_GE(probe->decodedFrames, 1);
}

// Run only by the test above, in a process of its own (on a desktop of its own): records until
// the second display's video (the clock's) holds two fragments, says so, and waits to be killed.
TEST_F(X11IssueDemoSessionTest, DISABLED_RecordsUntilKilled)
{
    // Without the variable the recording would go into a temporary folder of this process, where
    // the parent could not find it.
    ASSERT_TRUE(qEnvironmentVariableIsSet(helperRootVariable));
    startTickingClock();
    ASSERT_TRUE(startRecording(QString())) << recorder().errorMessage.value().value_or(QString()).toStdString();
    // Taken while the recording runs, as the recorder is asked for its current session.
    const QString folder = sessionFolder();
    ASSERT_TRUE(runUntil(
        [&] {
            const QStringList videos = QDir(folder).entryList({QStringLiteral("display-2-*.mp4")}, QDir::Files);
            if (videos.isEmpty())
                return false;
            QFile file(QDir(folder).filePath(videos.first()));
            // Each fragment of a fragmented MP4 starts with a moof box. A second one shows that
            // the first fragment has been written to its end, so a kill from here on leaves
            // something that can be decoded.
            return file.open(QIODevice::ReadOnly) && file.readAll().count("moof") >= 2;
        },
        std::chrono::seconds(60)));
    std::printf("recording:%s\n", qPrintable(QFileInfo(folder).fileName()));
    // Standard output into a pipe is buffered, and a killed process loses its buffer. The name has
    // to be out before the next line invites the kill.
    std::fflush(stdout);
    KilledTestHelper::sayKillable();
    (void)runUntil([] { return false; }, std::chrono::seconds(120));
    // Reached only when the kill has not come within the 120 seconds of the wait above.
    FAIL() << "the helper was not killed";
}

} // namespace
