/*
 * Takes an issue demo recorder through start, recording and stop, and checks its status, its
 * messages and what is left on disk. The derived fixture supplies working answers for hardware,
 * display sizes, free space and marker screenshots, and each test replaces the one it wants to go
 * wrong. Time is virtual, so delayed work runs when a test advances the scheduler or calls runDue,
 * which lets the checks look at the state between a failure and the stop it causes. Failures are
 * injected at the start, during the recording and while the bundle is being finalized. The last
 * test checks the pixel count arithmetic alone, without a recorder.
 */
#include "Features/Diagnostics/Recorder/IssueDemoRecorderFixture.h"
#include "Features/Diagnostics/Video/IssueDemoVideoDiagnostics.h"

#include "support/AwaitTask.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

namespace Vorazar::Testing {
namespace {

class IssueDemoLifecycleTest : public IssueDemoRecorderFixture {
protected:
    void SetUp() override
    {
        // The base SetUp comes first because it sets the root and the default closures that the
        // lines below add to.
        IssueDemoRecorderFixture::SetUp();
        environment.hardwareModel = [] { return QStringLiteral("Test Box"); };
        environment.displayPixelCounts = [this]() -> QCoro::Task<QList<std::int64_t>> {
            // With no delay the coroutine never suspends here, so start() can reach the recording
            // status before it returns. A positive delay holds the recorder in the preparing
            // status until the clock is advanced.
            if (pixelCountDelay > 0)
                co_await scheduler.sleep(pixelCountDelay);
            co_return QList<std::int64_t>{1920 * 1080};
        };
        environment.availableCapacity =
            [this](const QString &) -> std::expected<std::optional<std::int64_t>, IssueDemoFileError> {
            // Each call takes the next queued value, so the list {2^40, 1000} passes the first
            // check and fails the second. Once the list is empty the answer is 2^40. The cast
            // comes before the shift because shifting a 32-bit int by 40 is undefined.
            const std::int64_t value = capacities.isEmpty() ? std::int64_t(1) << 40 : capacities.takeFirst();
            return std::optional<std::int64_t>(value);
        };
        environment.captureMarker = [this](int, QString) -> QCoro::Task<std::expected<void, IssueDemoRecorderError>> {
            // Success writes no image, so the folder listings in these tests hold no screenshot
            // files unless a test clears this closure.
            if (markerError)
                co_return std::unexpected(
                    IssueDemoRecorderError::passedOn(IssueDemoRecorderError::Kind::screenCapture, *markerError));
            co_return std::expected<void, IssueDemoRecorderError>{};
        };
        // One display is reported, which is why the start message in the log ends in "displays=1".
        screenRecording.infos = {IssueDemoCaptureInfo{1, QStringLiteral("display-1.mp4"), 2880, 1800}};
    }

    // The default notes carry spaces and a newline at the ends so that the manifest check can show
    // they are trimmed to "drag it".
    void startRecording(const QString &notes = QStringLiteral("  drag it \n"))
    {
        recorder->start(notes, false);
        // After a failed start sessionFolder keeps its earlier value, so tests assert the
        // recording status before they use the folder.
        if (recorder->status.value() == IssueDemoStatus::recording)
            sessionFolder = *recorder->sessionDirectory();
    }

    // What the root holds, names only, sorted.
    QStringList rootNames() const
    {
        // Hidden entries are included because the ownership markers start with a dot. A root that
        // does not exist gives an empty list, just as an empty one does.
        QDir dir(root);
        return dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }
    QStringList folderNames() const
    {
        return QDir(sessionFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

    double pixelCountDelay = 0;
    QList<std::int64_t> capacities;
    std::optional<QString> markerError;
};

// Three sources of warnings are made to fail at once, to show that none of them keeps the session
// from ending as ready, and that the warnings come in a fixed order: markers, screen recorder, log
// export.
TEST_F(IssueDemoLifecycleTest, ASessionLeavesEveryFileAndTheArchive)
{
    markerError = QStringLiteral("no display");
    screenRecording.warnings = {QStringLiteral("Display 1 dropped frames")};
    environment.exportLog = [](const QDateTime &, const QDateTime &, const QString &) -> std::expected<void, QString> {
        return std::unexpected(QStringLiteral("log store closed"));
    };
    makeRecorder();
    startRecording();
    ASSERT_EQ(recorder->status.value(), IssueDemoStatus::recording);
    // This marker is there while recording and is missing from the exact folder listing after the
    // stop, so a folder that still holds it was not finished.
    EXPECT_TRUE(folderNames().contains(QStringLiteral(".in-progress")));
    const QStringList started = logMessages(LogLevel::info);
    ASSERT_FALSE(started.isEmpty());
    EXPECT_TRUE(started.last().startsWith(QStringLiteral("Issue demo recording started id=")));
    EXPECT_TRUE(started.last().endsWith(QStringLiteral(" displays=1")));

    // The two advances add up to the 3.0 seconds expected as the manifest's duration, and they put
    // the two markers one second apart.
    scheduler.advance(2);
    recorder->markIssue();
    scheduler.advance(1);
    recorder->markIssue();
    recorder->stop();

    ASSERT_EQ(recorder->status.value(), IssueDemoStatus::ready)
        << recorder->errorMessage.value().value_or(QString()).toStdString();
    const QString name = QFileInfo(sessionFolder).fileName();
    // The ownership marker stays beside the session folder after a stop, not inside it. The
    // pruning test further down builds its finished sessions in the same shape.
    EXPECT_EQ(rootNames(),
              (QStringList{QStringLiteral(".vorazar-owned-") + name, name, name + QStringLiteral(".zip")}));
    EXPECT_EQ(folderNames(),
              (QStringList{QStringLiteral("README.md"), QStringLiteral("manifest.json"),
                           QStringLiteral("timeline.jsonl"), QStringLiteral("window-snapshots.jsonl")}));
    EXPECT_EQ(recorder->lastBundleURL.value(), QUrl::fromLocalFile(QDir(root).filePath(name + QStringLiteral(".zip"))));
    const QStringList warnings = recorder->lastBundleWarnings.value();
    // The size is asserted first because the lines below index into the list. Two markers with a
    // failed screenshot each, one screen warning and one log export warning make four.
    ASSERT_EQ(warnings.size(), 4);
    EXPECT_TRUE(warnings[0].startsWith(QStringLiteral("Marker 1 screenshot failed")));
    EXPECT_TRUE(warnings[1].startsWith(QStringLiteral("Marker 2 screenshot failed")));
    EXPECT_EQ(warnings[2], QStringLiteral("Display 1 dropped frames"));
    EXPECT_EQ(warnings[3], QStringLiteral("Unified log export failed: log store closed"));

    const QStringList names = eventNames();
    ASSERT_FALSE(names.isEmpty());
    EXPECT_EQ(names.front(), QStringLiteral("recording_started"));
    EXPECT_EQ(names.count(QStringLiteral("issue_marked")), 2);
    EXPECT_TRUE(names.contains(QStringLiteral("recording_stopped")));

    QFile manifestFile(QDir(sessionFolder).filePath(QStringLiteral("manifest.json")));
    ASSERT_TRUE(manifestFile.open(QIODevice::ReadOnly));
    const QJsonObject manifest = QJsonDocument::fromJson(manifestFile.readAll()).object();
    // Both markers count although their screenshots failed: the count follows the marker lines,
    // not the images.
    EXPECT_EQ(manifest.value(QStringLiteral("markerCount")).toInt(), 2);
    EXPECT_EQ(manifest.value(QStringLiteral("reproductionNotes")).toString(), QStringLiteral("drag it"));
    EXPECT_EQ(manifest.value(QStringLiteral("durationSeconds")).toDouble(), 3.0);
    EXPECT_EQ(manifest.value(QStringLiteral("captureWarnings")).toArray().size(), 4);
    EXPECT_FALSE(recorder->hasActiveSession());
}

TEST_F(IssueDemoLifecycleTest, TheReadMeTellsWhatTheVideoReportHolds)
{
    IssueDemoVideoDiagnostics report;
    report.displayIdentifier = 1;
    report.fileName = QStringLiteral("display-1.mp4");
    // The counts add up: 913 received, less 63 skipped and 15 dropped, leaves 835 written.
    report.receivedSamples = 913;
    report.skippedSamples = 63;
    report.backpressureDrops = 15;
    report.writtenFrames = 835;
    report.writerStatus = 2;
    // The document is dereferenced without a check, so it must have a value for this report.
    screenRecording.videoReport = *IssueDemoVideoDiagnostics::document({report});
    // What the screen recorder warns of for these counts.
    screenRecording.warnings = {
        QStringLiteral("Display 1 dropped 15 frames: the video encoder was not ready for them")};
    makeRecorder();
    startRecording();
    scheduler.advance(1);
    recorder->stop();
    ASSERT_EQ(recorder->status.value(), IssueDemoStatus::ready)
        << recorder->errorMessage.value().value_or(QString()).toStdString();

    QFile file(QDir(sessionFolder).filePath(QStringLiteral("README.md")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString readMe = QString::fromUtf8(file.readAll());
    EXPECT_FALSE(readMe.contains(QStringLiteral("No capture warnings were reported."))) << readMe.toStdString();
    EXPECT_TRUE(
        readMe.contains(QStringLiteral("- Display 1 dropped 15 frames: the video encoder was not ready for them\n")))
        << readMe.toStdString();
    // Matching with endsWith also fixes the video section as the last part of the README, with no
    // newline after it.
    EXPECT_TRUE(readMe.endsWith(
        QStringLiteral("## Video\n\n- Display 1 (`display-1.mp4`): 913 screen samples received, 835 frames written, 63 "
                       "samples skipped (unchanged, blank or out-of-order frames are not written), 15 frames dropped "
                       "because the video encoder was not ready for them.")))
        << readMe.toStdString();
}

TEST_F(IssueDemoLifecycleTest, TheLimitStopsTheRecordingAsAUserWould)
{
    makeRecorder();
    startRecording();
    ASSERT_EQ(recorder->status.value(), IssueDemoStatus::recording);
    // One second past the limit is enough for the recorder to stop itself; the test never calls
    // stop().
    scheduler.advance(IssueDemoRecorder::maximumDurationSeconds + 1);
    EXPECT_EQ(recorder->status.value(), IssueDemoStatus::ready);
    const QStringList names = eventNames();
    const auto reached = names.indexOf(QStringLiteral("maximum_duration_reached"));
    // indexOf gives -1 for a missing name, and then the next check would compare against 0 and
    // mislead, so presence is asserted first.
    ASSERT_GE(reached, 0);
    // The stop event has to follow the limit event directly, so no other event may be written
    // between the two.
    EXPECT_EQ(names.indexOf(QStringLiteral("recording_stopped")), reached + 1);
    EXPECT_EQ(archives.size(), 1);
}

// Whatever write fails first (a full disk), the user is told at once, once; the recording stops
// on the next turn with what was written before kept and archived, and a marker whose line was
// not written is not counted.
TEST_F(IssueDemoLifecycleTest, TheFirstFailedWriteIsToldAtOnceAndStopsTheRecordingKeepingTheRest)
{
    struct Case {
        const char *what;
        std::function<void()> fail;
        QString file;
        QString reason;
    };
    const QString full = IssueDemoFileError{ENOSPC}.description();
    // The closures reach the recorder through `this` when they are called, so each one acts on the
    // recorder made in its own round. The video case leaves failingWrites off and reports the
    // failure from the screen recorder instead.
    const Case cases[] = {
        {"a marker's line",
         [this] {
             *failingWrites = true;
             recorder->markIssue();
         },
         QStringLiteral("timeline.jsonl"), full},
        {"an event",
         [this] {
             *failingWrites = true;
             recorder->record({QStringLiteral("placement"), QStringLiteral("transition"), {}});
         },
         QStringLiteral("timeline.jsonl"), full},
        {"a tick's snapshot",
         [this] {
             *failingWrites = true;
             scheduler.advance(1); // a new second: the tick writes a snapshot only
             recorder->recordingTick();
         },
         QStringLiteral("window-snapshots.jsonl"), full},
        {"a video", [this, full] { screenRecording.writeFailed(QStringLiteral("display-1-1.mp4"), full); },
         QStringLiteral("display-1-1.mp4"), full},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Clearing the list makes index 0 the first line file of this round. The flag must go back
        // to false too, or the next start would fail on its first line.
        probeLines.clear();
        *failingWrites = false;
        useLineFileProbes();
        // The timer callback is dropped, so advancing the clock never ticks by itself. The test
        // calls recordingTick where it wants one, which keeps it certain which write fails first.
        environment.scheduleTimer = [](std::function<void()>) { return std::function<void()>([] {}); };
        makeRecorder();
        QStringList told;
        // Connected before the start so that no message is missed, and declared after `told` so
        // that it is destroyed before the list it writes to.
        const Subscription listening =
            recorder->recordingInterrupted.connect([&told](const QString &message) { told << message; });
        startRecording();
        ASSERT_EQ(recorder->status.value(), IssueDemoStatus::recording);
        scheduler.advance(1.5);
        recorder->recordingTick();
        // One marker is saved while writes still work. It is the one that must survive in the
        // count, the lines and the manifest.
        recorder->markIssue();
        ASSERT_EQ(recorder->markerCount.value(), 1);

        c.fail();
        const QString message = QStringLiteral("The issue demo stopped: %1 could not be written (%2). What was "
                                               "recorded until then is kept.")
                                    .arg(c.file, c.reason);
        // These checks run before runDue, so they show that the user is told inside the failing
        // call itself and not later with the stop.
        EXPECT_EQ(told, QStringList{message});
        EXPECT_EQ(recorder->errorMessage.value(), message);
        EXPECT_EQ(recorder->markerCount.value(), 1);
        // In the video case the line files still accept writes, so a recorder that relied on
        // failing writes alone would count a second marker here.
        recorder->markIssue(); // nothing counts once a write failed
        recorder->record({QStringLiteral("placement"), QStringLiteral("after"), {}});
        EXPECT_EQ(recorder->markerCount.value(), 1);

        // The stop was put off to the scheduler. Running the due work finishes it, and the size
        // check below shows that it does not tell the user a second time.
        scheduler.runDue();
        EXPECT_EQ(recorder->status.value(), IssueDemoStatus::ready);
        EXPECT_EQ(told.size(), 1);
        EXPECT_EQ(recorder->errorMessage.value(), message) << "the reason stays after the bundle is made";
        EXPECT_TRUE(recorder->lastBundleWarnings.value().contains(message));
        ASSERT_FALSE(probeLines.isEmpty());
        QStringList marked;
        // The first opened line file is the timeline. Lines are read from the probe because
        // nothing was written to disk, and the single "1" shows that no later marker got in.
        for (const QByteArray &line : *probeLines[0]) {
            const QJsonObject event = QJsonDocument::fromJson(line).object();
            if (event.value(QStringLiteral("name")).toString() == QStringLiteral("issue_marked"))
                marked << event.value(QStringLiteral("details")).toObject().value(QStringLiteral("marker")).toString();
        }
        EXPECT_EQ(marked, QStringList{QStringLiteral("1")});
        // The manifest goes through the file manager and not through a line file, so it can be
        // written although failingWrites is still set.
        QFile manifestFile(QDir(sessionFolder).filePath(QStringLiteral("manifest.json")));
        ASSERT_TRUE(manifestFile.open(QIODevice::ReadOnly));
        EXPECT_EQ(QJsonDocument::fromJson(manifestFile.readAll()).object().value(QStringLiteral("markerCount")).toInt(),
                  1);
    }
}

// A full disk that stops the recording may keep the final README from being written, or every
// file of the stop: the README left in the folder still counts the marker that was saved.
TEST_F(IssueDemoLifecycleTest, TheReadMeLeftByAStopOnAFullDiskCountsTheSavedMarkers)
{
    const std::pair<const char *, const char *> cases[] = {
        {"only the README cannot be written", "README.md"},
        {"no file can be written", ""},
    };
    for (const auto &[what, suffix] : cases) {
        SCOPED_TRACE(what);
        *failingWrites = false;
        useLineFileProbes();
        makeRecorder();
        startRecording();
        ASSERT_EQ(recorder->status.value(), IssueDemoStatus::recording);
        // The README with a count of one has to be written by the time this call returns, because
        // README writes are refused from the failure set below onwards.
        recorder->markIssue();
        ASSERT_EQ(recorder->markerCount.value(), 1);

        *failingWrites = true;
        // Set after the start and the marker, since both need working writes. The refused event
        // line then makes the recorder stop by itself.
        files.fail(QStringLiteral("writeAtomically"), QString::fromLatin1(suffix));
        recorder->record({QStringLiteral("placement"), QStringLiteral("transition"), {}});
        scheduler.runDue();
        // Only the end of the recording is checked, not a ready status, because the stop cannot
        // write its files as usual here.
        EXPECT_FALSE(recorder->isRecording());
        QFile readMe(QDir(sessionFolder).filePath(QStringLiteral("README.md")));
        ASSERT_TRUE(readMe.open(QIODevice::ReadOnly));
        EXPECT_TRUE(readMe.readAll().contains("\nIssue markers: 1\n"));
        // The failures must be cleared and the root removed, or the next round would start with
        // refused writes and an old session on disk.
        files.clearFailures();
        QDir(root).removeRecursively();
    }
}

// A marker screenshot that cannot be saved ends the recording as a line would; the marker's
// line was written, so it counts.
TEST_F(IssueDemoLifecycleTest, AMarkerScreenshotThatCannotBeSavedStopsTheRecording)
{
    // With no closure set, the recorder takes the screenshot itself from the simulated desktop,
    // which therefore needs a display. Its id, 7, comes back at the end of the image name in the
    // message.
    environment.captureMarker = {};
    desktop.addDisplay({.frame = {0, 0, 200, 100}, .id = 7});
    // The failure is limited to images, so the manifest and README can still be written and the
    // session ends as ready.
    files.fail(QStringLiteral("writeAtomically"), QStringLiteral(".png"));
    makeRecorder();
    startRecording();
    ASSERT_EQ(recorder->status.value(), IssueDemoStatus::recording);
    recorder->markIssue();
    // The count is checked before runDue: the marker stands although its image failed and the stop
    // is still to come.
    EXPECT_EQ(recorder->markerCount.value(), 1);
    ASSERT_TRUE(recorder->errorMessage.value());
    EXPECT_TRUE(recorder->errorMessage.value()->startsWith(
        QStringLiteral("The issue demo stopped: marker-1-display-1-7.png could not be written")))
        << recorder->errorMessage.value()->toStdString();
    scheduler.runDue();
    EXPECT_EQ(recorder->status.value(), IssueDemoStatus::ready);
}

TEST_F(IssueDemoLifecycleTest, StartTwiceOrStopWhilePreparingHasNoEffect)
{
    // The delay suspends the start while it waits for the pixel counts, which gives the test a
    // moment in the preparing status.
    pixelCountDelay = 1;
    makeRecorder();
    recorder->start(QString(), false);
    ASSERT_EQ(recorder->status.value(), IssueDemoStatus::preparing);
    recorder->start(QString(), true);
    recorder->stop();
    EXPECT_EQ(recorder->status.value(), IssueDemoStatus::preparing);
    // One refresh shows that the second start returned before it even asked for permission.
    EXPECT_EQ(permissions.refreshes, 1);
    // The first start goes on from where it waited, so neither the ignored stop nor the second
    // start cancelled it.
    scheduler.advance(1);
    EXPECT_EQ(recorder->status.value(), IssueDemoStatus::recording);
    EXPECT_EQ(screenRecording.starts, 1);
    recorder->start(QString(), false);
    EXPECT_EQ(screenRecording.starts, 1);
}

TEST_F(IssueDemoLifecycleTest, AnExistingArchiveIsReplaced)
{
    makeRecorder();
    startRecording();
    // The archive name follows from the session folder, which is known once the recording has
    // started, so the old file is planted in the middle of the session.
    const QString archive = sessionFolder + QStringLiteral(".zip");
    ASSERT_TRUE(files.writeAtomically(archive, "old"));
    recorder->stop();
    EXPECT_EQ(recorder->status.value(), IssueDemoStatus::ready);
    QFile file(archive);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The fixture's archive closure writes "zip", so this content shows that the old file is gone
    // and the new one is in place.
    EXPECT_EQ(file.readAll(), QByteArray("zip"));
}

TEST_F(IssueDemoLifecycleTest, WithoutPermissionNothingIsCreated)
{
    permissions.screenRecording = false;
    makeRecorder();
    recorder->start(QString(), false);
    EXPECT_EQ(recorder->status.value(), IssueDemoStatus::failed);
    EXPECT_EQ(recorder->errorMessage.value(),
              QStringLiteral("Screen Recording permission is required to capture an issue demo. Grant it in the "
                             "desktop's settings, then relaunch Vorazar."));
    // The permission is checked before anything touches the disk, so not even an ownership marker
    // is left.
    EXPECT_TRUE(rootNames().isEmpty());
    EXPECT_EQ(screenRecording.starts, 0);
}

// Where screen capture is the X server's Composite extension, its absence is named, not a
// permission.
TEST_F(IssueDemoLifecycleTest, WithoutTheCompositeExtensionTheStartSaysSo)
{
    permissions.screenRecording = false;
    // This flag alone changes the message: screen recording is unavailable in both tests, but here
    // no permission could be granted to help.
    permissions.screenRecordingIsPermission = false;
    makeRecorder();
    recorder->start(QString(), false);
    EXPECT_EQ(recorder->status.value(), IssueDemoStatus::failed);
    EXPECT_EQ(recorder->errorMessage.value(),
              QStringLiteral("Capturing an issue demo needs the X server's Composite extension (version 0.2 or "
                             "later), which this display does not offer."));
    EXPECT_TRUE(rootNames().isEmpty());
    EXPECT_EQ(screenRecording.starts, 0);
}

TEST_F(IssueDemoLifecycleTest, LowDiskAtTheFirstCheckCreatesNothing)
{
    // A single queued value meets the first check, which comes before the session folder is made.
    capacities = {1000};
    makeRecorder();
    recorder->start(QString(), false);
    EXPECT_EQ(recorder->status.value(), IssueDemoStatus::failed);
    EXPECT_TRUE(recorder->errorMessage.value().value_or(QString()).startsWith(
        QStringLiteral("Could not start the issue demo: At least ")));
    EXPECT_TRUE(rootNames().isEmpty());
}

TEST_F(IssueDemoLifecycleTest, LowDiskAtTheSecondCheckRemovesTheSessionButKeepsThePruning)
{
    // Three finished sessions: the oldest goes at this start.
    QStringList older;
    for (int minute = 1; minute <= 3; ++minute) {
        // Minute 1 gives "Vorazar-IssueDemo-2025-02-01-090100-00000001". The names differ in their
        // time, so sorting them by name also sorts them by age.
        const QString name = QString::asprintf("Vorazar-IssueDemo-2025-02-01-09%02d00-0000000%d", minute, minute);
        ASSERT_TRUE(files.createDirectory(QDir(root).filePath(name)));
        ASSERT_TRUE(files.writeAtomically(QDir(root).filePath(name + QStringLiteral("/manifest.json")), "{}"));
        // Each old session gets its ownership marker beside the folder, the same layout that a
        // real stop leaves.
        ASSERT_TRUE(files.writeAtomically(QDir(root).filePath(QStringLiteral(".vorazar-owned-") + name), "x"));
        older.append(name);
    }
    // The first value passes the check made before the session exists; the second fails the one
    // made after it was set up.
    capacities = {std::int64_t(1) << 40, 1000};
    makeRecorder();
    recorder->start(QString(), false);
    EXPECT_EQ(recorder->status.value(), IssueDemoStatus::failed);
    EXPECT_TRUE(recorder->errorMessage.value().value_or(QString()).startsWith(
        QStringLiteral("Could not start the issue demo: At least ")));
    QStringList kept;
    // mid(1) leaves out the oldest session. The two newer ones stay with their markers, and the
    // failed new session must not appear.
    for (const QString &name : older.mid(1))
        kept << name << QStringLiteral(".vorazar-owned-") + name;
    kept.sort();
    EXPECT_EQ(rootNames().join(QLatin1Char(' ')).toStdString(), kept.join(QLatin1Char(' ')).toStdString())
        << recorder->errorMessage.value().value_or(QString()).toStdString() << " starts=" << screenRecording.starts;
    // The second check comes after the screen step was reached, so the failed start has to stop
    // the screen recording once.
    EXPECT_EQ(screenRecording.stops, 1);
    EXPECT_FALSE(recorder->hasActiveSession());
}

TEST_F(IssueDemoLifecycleTest, AFailedStartStepLeavesNothingOnDisk)
{
    // The rows name steps of the start, and each round breaks one of them. Whatever the earlier
    // steps created must be gone again afterwards.
    const std::pair<const char *, const char *> cases[] = {
        {"createDirectory", "*/Vorazar-IssueDemo-"},
        {"writeAtomically", ".in-progress"},
        {"writeAtomically", "*/.vorazar-owned-"},
        {"createLineFile", "window-snapshots.jsonl"},
        {"screen", ""},
        {"writeAtomically", "manifest.json"},
    };
    // One recorder serves every round, so this also shows that a failed start leaves it able to
    // start again.
    makeRecorder();
    for (const auto &[operation, suffix] : cases) {
        SCOPED_TRACE(std::string(operation) + " " + suffix);
        if (QString::fromLatin1(operation) == QStringLiteral("screen"))
            screenRecording.startError = QStringLiteral("The display went away");
        else
            files.fail(QString::fromLatin1(operation), QString::fromLatin1(suffix));
        // The stop counter runs on across the rounds, so each round compares against its value
        // before the start.
        const int stopsBefore = screenRecording.stops;
        recorder->start(QString(), false);
        EXPECT_EQ(recorder->status.value(), IssueDemoStatus::failed);
        EXPECT_TRUE(recorder->errorMessage.value().value_or(QString()).startsWith(
            QStringLiteral("Could not start the issue demo: ")));
        EXPECT_TRUE(rootNames().isEmpty()) << rootNames().join(QLatin1Char(' ')).toStdString();
        EXPECT_FALSE(recorder->hasActiveSession());
        // The last two rows expect one stop: a screen start that fails is still stopped, and so is
        // one whose manifest cannot be written afterwards. The first four rows fail before the
        // screen step. This must be read before startError is reset.
        const bool reachedScreen =
            screenRecording.startError || QString::fromLatin1(suffix) == QStringLiteral("manifest.json");
        EXPECT_EQ(screenRecording.stops - stopsBefore, reachedScreen ? 1 : 0);
        screenRecording.startError.reset();
        files.clearFailures();
    }
}

TEST_F(IssueDemoLifecycleTest, PixelCountsComeFromTheCaptureDisplays)
{
    desktop.addDisplay(SimDisplayConfig{.frame = Rect{0, 0, 1920, 1080}, .scale = 1});
    desktop.addDisplay(SimDisplayConfig{.frame = Rect{1920, 0, 2560, 1440}, .scale = 2});
    makeRecorder();
    // The value stays empty until the task finishes, so the assert after the advance shows that it
    // did.
    std::optional<QList<std::int64_t>> counts;
    // The recorder's own method is called here, not the closure from SetUp, which would give one
    // entry instead of two.
    auto running = into(recorder->displayPixelCounts(), &counts);
    scheduler.advance(1);
    ASSERT_TRUE(counts);
    ASSERT_EQ(counts->size(), 2);
    EXPECT_EQ(counts->at(0), 1920 * 1080);
    EXPECT_EQ(counts->at(1), 2560 * 1440); // 5120 x 2880 pixels, encoded at 2560 wide
}

TEST_F(IssueDemoLifecycleTest, FinalizationFailuresKeepTheFolder)
{
    const std::pair<const char *, const char *> cases[] = {
        {"writeAtomically", "manifest.json"},
        {"removeItem", ".zip"},
        {"archive", ""},
    };
    // Each round fails a different step of the stop, and the recording must be reported as stopped
    // but not finalized, with its folder left for the user.
    for (const auto &[operation, suffix] : cases) {
        SCOPED_TRACE(operation);
        makeRecorder();
        startRecording();
        ASSERT_EQ(recorder->status.value(), IssueDemoStatus::recording);
        if (QString::fromLatin1(operation) == QStringLiteral("archive"))
            archiveError = IssueDemoArchiveError{QStringLiteral("zip failed")};
        else if (QString::fromLatin1(operation) == QStringLiteral("removeItem")) {
            // An old archive has to exist or there would be nothing to remove. It is written
            // before the failure is set.
            ASSERT_TRUE(files.writeAtomically(sessionFolder + QStringLiteral(".zip"), "old"));
        }
        // Set after the start because the start writes manifest.json as well and would fail on it.
        if (QString::fromLatin1(operation) != QStringLiteral("archive"))
            files.fail(QString::fromLatin1(operation), QString::fromLatin1(suffix));
        recorder->stop();
        EXPECT_EQ(recorder->status.value(), IssueDemoStatus::failed);
        EXPECT_TRUE(recorder->errorMessage.value().value_or(QString()).startsWith(
            QStringLiteral("The recording stopped, but the bundle could not be finalized: ")));
        // Unlike a failed start, a failed finalization removes nothing: the folder holds a
        // recording that cannot be made again.
        EXPECT_TRUE(QFileInfo(sessionFolder).isDir());
        EXPECT_FALSE(recorder->hasActiveSession());
        archiveError.reset();
        files.clearFailures();
        QDir(root).removeRecursively();
    }
}

TEST(IssueDemoEncodedPixelCount, FollowsTheEncodedVideoSize)
{
    // Widths above 2560 are scaled down and sides are made even: 5120x2880 becomes 2560x1440, and
    // 1921x1081 becomes 1920x1080. For 3001x1000 the height is 1000 * 2560 / 3001, about 853, made
    // even as 852, and 2560 * 852 = 2181120. An empty size gives 4, which matches a smallest side
    // of 2.
    const std::tuple<std::int64_t, std::int64_t, std::int64_t> cases[] = {
        {5120, 2880, 3'686'400},
        {1921, 1081, 2'073'600},
        {3001, 1000, 2'181'120},
        {0, 0, 4},
    };
    for (const auto &[width, height, pixels] : cases)
        EXPECT_EQ(IssueDemoRecorder::encodedPixelCount(width, height), pixels) << width << "x" << height;
}

} // namespace
} // namespace Vorazar::Testing
