/*
 * Checks what happens while a recording runs: the periodic tick, its timer, the window snapshots
 * and the markers with their screenshots. Most tick tests replace the uptime function with one
 * that reads a local variable, so time moves when the test assigns to it and calls
 * recordingTick(). The line-file probes then show what was written, with the timeline at index 0
 * and the window snapshots at index 1. The marker tests use real files in the session folder
 * instead, and set the count of written bytes to bring the screenshot budget within reach. In each
 * test the hooks are set before makeRecorder(), and a session is opened before anything is
 * recorded.
 */
#include "Features/Diagnostics/Recorder/IssueDemoRecorderFixture.h"

#include <QBuffer>
#include <QJsonArray>
#include <QImage>

namespace Vorazar::Testing {
namespace {

class IssueDemoRecorderTickTest : public IssueDemoRecorderFixture {};

TEST_F(IssueDemoRecorderTickTest, OneSnapshotPerNewSecondAndAFlushEveryFifth)
{
    double elapsed = 0;
    // The variable is captured by reference, so each assignment below moves the clock. The start
    // at 1000 shows that elapsed time is taken as a difference and not as the raw uptime.
    environment.uptime = [&elapsed] { return 1000 + elapsed; };
    useLineFileProbes();
    makeRecorder();
    openRecordingSession();
    ASSERT_EQ(probeLines.size(), 2);
    // A reference to the live list, so it grows with each tick and need not be fetched again.
    const QByteArrayList &snapshots = *probeLines[1];

    struct TickCase {
        double elapsed;
        qsizetype snapshots; // snapshot lines in total after the tick
        int syncs; // line-file flushes in total (two per flush)
        int snapshotMs; // elapsedMilliseconds of the last snapshot
    };
    // The rows run in order on one recorder and their counts are running totals, so a row cannot
    // be moved or dropped without changing those after it. Flushes come at seconds 0 and 10, which
    // are multiples of five. At 599.9 the second is 599, which is new but no multiple of five: one
    // more snapshot, no flush, and the exact time of 599900 ms in the line.
    const TickCase cases[] = {
        {0.0, 1, 2, 0}, // the first tick's second 0, with a flush
        {0.25, 1, 2, 0}, // same second
        {3.0, 2, 2, 3000},     {6.0, 3, 2, 6000}, // 3 -> 6: one snapshot, the skipped 5 not made up, no flush
        {10.0, 4, 4, 10000}, // one snapshot and a flush
        {599.9, 5, 4, 599900},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.elapsed);
        elapsed = c.elapsed;
        recorder->recordingTick();
        EXPECT_DOUBLE_EQ(recorder->elapsedSeconds.value(), c.elapsed);
        // Stops the test on a wrong count. Since each row expects at least one snapshot, last()
        // below has a line to read.
        ASSERT_EQ(snapshots.size(), c.snapshots);
        EXPECT_EQ(*lineFileSyncs, c.syncs);
        const auto last = QJsonDocument::fromJson(snapshots.last()).object();
        EXPECT_EQ(last.value(QStringLiteral("elapsedMilliseconds")).toInteger(), c.snapshotMs);
    }

    // 600 s: the limit event, no tick snapshot, and the stop runs to a bundle.
    elapsed = 600.0;
    // At exactly 600 the limit applies, so the comparison includes the limit itself; the row at
    // 599.9 was still an ordinary tick.
    recorder->recordingTick();
    const QList<QByteArray> &timeline = *probeLines[0];
    ASSERT_GE(timeline.size(), 2);
    // This event is the first line of the timeline, so none of the ticks before it wrote an event
    // there.
    EXPECT_TRUE(timeline[0].contains("\"maximum_duration_reached\"")
                && timeline[0].contains("\"maximum_seconds\":\"600\""));
    EXPECT_TRUE(timeline[1].contains("\"recording_stopped\""));
    // Five snapshots from the rows above and one from the stop. A snapshot from the limit tick as
    // well would make it seven.
    EXPECT_EQ(snapshots.size(), 6); // the stop's own final snapshot
    EXPECT_EQ(recorder->status.value(), IssueDemoStatus::ready);
    EXPECT_FALSE(recorder->isTimerRunning());
    ASSERT_EQ(archives.size(), 1);
    // A stop at the limit gives the plain .zip name of a finished session, not the partial one.
    EXPECT_EQ(archives[0].second, QDir(root).filePath(QString::fromLatin1(sessionName) + QStringLiteral(".zip")));
}

TEST_F(IssueDemoRecorderTickTest, UptimeBehindTheStartPublishesZero)
{
    double elapsed = 0;
    environment.uptime = [&elapsed] { return 1000 + elapsed; };
    useLineFileProbes();
    makeRecorder();
    openRecordingSession();
    // The uptime is now 997 against a start of 1000. The difference of -3 must be raised to 0 both
    // in the published value and in the snapshot.
    elapsed = -3;
    recorder->recordingTick();
    EXPECT_EQ(recorder->elapsedSeconds.value(), 0);
    // Second 0 has not been seen yet, so this tick still writes its snapshot.
    ASSERT_EQ(probeLines[1]->size(), 1);
    EXPECT_TRUE(probeLines[1]->at(0).contains("\"elapsedMilliseconds\":0"));
}

TEST_F(IssueDemoRecorderTickTest, ASecondStartTimerLeavesOneTimer)
{
    makeRecorder();
    openRecordingSession(); // begins recording with one timer
    int ticks = 0;
    auto counting = recorder->elapsedSeconds.onWillChange([&ticks] { ++ticks; });
    recorder->startTimer();
    scheduler.advance(1.0);
    // One timer gives four ticks in a second, one every 0.25 s. A first timer left running would
    // double that to eight.
    EXPECT_EQ(ticks, 4);

    // The hook's timers: each start cancels the one before.
    int running = 0;
    // Each call stands for a started timer and returns the function that cancels it, so running is
    // the number of timers started and not yet cancelled. The tick callback is dropped, so no tick
    // runs here.
    environment.scheduleTimer = [&running](std::function<void()>) -> std::function<void()> {
        ++running;
        return [&running] { --running; };
    };
    // Ends the subscription before makeRecorder() replaces the recorder whose property it watches.
    counting = {};
    makeRecorder();
    recorder->startTimer();
    recorder->startTimer();
    // Two starts and one cancel leave one. Without the cancel in startTimer() this would be 2, and
    // stopTimer() could not bring it back to 0.
    EXPECT_EQ(running, 1);
    recorder->stopTimer();
    EXPECT_EQ(running, 0);
}

TEST_F(IssueDemoRecorderTickTest, SnapshotsCarryTitlesOnlyWhenChosenAndNotEmpty)
{
    auto &editor = desktop.addApplication(QStringLiteral("com.example.editor"));
    (void)editor;
    environment.windows = [] {
        WindowDescriptor named;
        named.processIdentifier = 42;
        named.appName = QStringLiteral("Editor");
        named.bundleIdentifier = QStringLiteral("com.example.editor");
        named.title = QStringLiteral("Notes.txt");
        named.frame = {10, 20, 300, 200};
        named.windowID = 77;
        // A copy of the first window that differs in three ways: no title, no identifier, and
        // minimized. Differences between the two JSON objects can then come from these fields
        // alone.
        WindowDescriptor untitled = named;
        untitled.title.clear();
        untitled.windowID.reset();
        untitled.isMinimized = true;
        return QList<WindowDescriptor>{named, untitled};
    };
    // Runs the whole test once without and once with titles, each time with a new recorder and a
    // newly opened session.
    for (const bool titles : {false, true}) {
        SCOPED_TRACE(titles);
        makeRecorder();
        openRecordingSession(titles);
        // Calls the snapshot directly, so neither the tick nor its rule of one snapshot per second
        // plays a part.
        recorder->writeWindowSnapshot();
        recorder->closeLineFiles();
        const auto snapshot = jsonLines(QStringLiteral("window-snapshots.jsonl")).value(0);
        EXPECT_EQ(snapshot.value(QStringLiteral("frontmostBundleIdentifier")).toString(),
                  QStringLiteral("com.example.editor"));
        const auto windows = snapshot.value(QStringLiteral("windows")).toArray();
        ASSERT_EQ(windows.size(), 2);
        const auto named = windows[0].toObject();
        const auto untitled = windows[1].toObject();
        EXPECT_EQ(named.contains(QStringLiteral("title")), titles);
        // An empty title is left out even when titles were chosen, so a reader of the file sees no
        // key rather than an empty string.
        EXPECT_FALSE(untitled.contains(QStringLiteral("title")));
        EXPECT_EQ(named.value(QStringLiteral("windowIdentifier")).toInteger(), 77);
        // A window without an identifier has no such key; writing 0 instead could be taken for a
        // real identifier.
        EXPECT_FALSE(untitled.contains(QStringLiteral("windowIdentifier")));
        EXPECT_TRUE(untitled.value(QStringLiteral("isMinimized")).toBool());
        EXPECT_EQ(named.value(QStringLiteral("frameAccessibility")).toObject().value(QStringLiteral("y")).toDouble(),
                  20);
    }
}

// With a background listing the tick reads the time, the frontmost application and the pointer at
// once and writes the snapshot when the windows come back; a second whose listing is still out is
// skipped, and a listing that comes back after its session is dropped.
TEST_F(IssueDemoRecorderTickTest, TheTicksSnapshotWaitsForItsBackgroundListing)
{
    double elapsed = 0;
    environment.uptime = [&elapsed] { return 1000 + elapsed; };
    // Counts calls of the direct listing. It must stay at 0 to the end, because a background
    // listing is available.
    int mainThreadListings = 0;
    environment.windows = [&mainThreadListings] {
        ++mainThreadListings;
        return QList<WindowDescriptor>{};
    };
    // Keeps the callbacks of listings that are still out, so the test decides when each one is
    // answered.
    QList<std::function<void(QList<WindowDescriptor>)>> out;
    environment.listWindowsInBackground = [&out](std::function<void(QList<WindowDescriptor>)> done) {
        out.append(std::move(done));
    };
    useLineFileProbes();
    makeRecorder();
    openRecordingSession();
    const QByteArrayList &snapshots = *probeLines[1];

    recorder->recordingTick();
    ASSERT_EQ(out.size(), 1);
    EXPECT_TRUE(snapshots.isEmpty());
    // Second 1 is new and would normally get a snapshot, but the listing from second 0 has not
    // been answered.
    elapsed = 1.5;
    recorder->recordingTick();
    EXPECT_EQ(out.size(), 1) << "a second whose listing is still out is skipped";

    WindowDescriptor window;
    window.processIdentifier = 42;
    window.appName = QStringLiteral("XTerm");
    window.windowID = 77;
    window.frame = {10, 20, 300, 200};
    // The list is emptied before the callback runs. A listing requested from within the callback
    // would land in the new, empty list and not disturb the one being read.
    std::exchange(out, {}).first()({window});
    ASSERT_EQ(snapshots.size(), 1);
    const auto first = QJsonDocument::fromJson(snapshots.first()).object();
    EXPECT_EQ(first.value(QStringLiteral("elapsedMilliseconds")).toInteger(), 0) << "the tick's time, not the answer's";
    ASSERT_EQ(first.value(QStringLiteral("windows")).toArray().size(), 1);
    EXPECT_EQ(first.value(QStringLiteral("windows"))
                  .toArray()[0]
                  .toObject()
                  .value(QStringLiteral("windowIdentifier"))
                  .toInteger(),
              77);

    // The earlier listing has been answered, so second 2 may ask again. The list was emptied
    // above, so a size of 1 means a new request.
    elapsed = 2.0;
    recorder->recordingTick();
    ASSERT_EQ(out.size(), 1);
    // Ends the session while its listing is out. The callback is then called anyway and must find
    // that its session is gone.
    recorder->resetActiveSessionReferences();
    std::exchange(out, {}).first()({window});
    EXPECT_EQ(snapshots.size(), 1) << "the answer outlived its session";
    EXPECT_EQ(mainThreadListings, 0);
}

TEST_F(IssueDemoRecorderTickTest, MarkerDimensions)
{
    struct DimensionCase {
        int width, height, expectedWidth, expectedHeight;
    };
    // A width above 2560 is brought down to 2560 and the height follows in proportion: 3001 x 1000
    // gives 1000 * 2560 / 3001 = 853.05, so 853. Smaller sizes are not enlarged, and a side of 0
    // becomes 1 so that an image can be made at all.
    const DimensionCase cases[] = {
        {5120, 2880, 2560, 1440}, {1512, 982, 1512, 982},  {1, 0, 1, 1},
        {2560, 1600, 2560, 1600}, {3001, 1000, 2560, 853},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.width);
        EXPECT_EQ(IssueDemoRecorder::markerDimensions(c.width, c.height), std::pair(c.expectedWidth, c.expectedHeight));
    }
}

// Three displays of one size, so every marker screenshot has the same PNG size.
class IssueDemoMarkerTest : public IssueDemoRecorderFixture {
protected:
    void SetUp() override
    {
        // The base class must be set up first. The displays are then added before the recorder
        // exists, and each test starts with an open session and three displays.
        IssueDemoRecorderFixture::SetUp();
        desktop.addDisplay({.frame = {0, 0, 200, 100}, .id = 7});
        desktop.addDisplay({.frame = {200, 0, 200, 100}, .id = 8});
        desktop.addDisplay({.frame = {400, 0, 200, 100}, .id = 9});
        makeRecorder();
        openRecordingSession();
    }

    // Display is the position counted from 1 and id the display's own identifier, so markerPath(2,
    // 3, 9) ends in markers/marker-2-display-3-9.png.
    QString markerPath(int marker, int display, int id) const
    {
        return QDir(sessionFolder)
            .filePath(QStringLiteral("markers/marker-%1-display-%2-%3.png").arg(marker).arg(display).arg(id));
    }
    // The PNG size of one screenshot, measured by a first marker.
    qint64 measuredScreenshotBytes()
    {
        // This uses up marker 1, so a test that calls it finds its own first marker under number
        // 2. If the screenshot is missing the size is 0.
        recorder->markIssue();
        return QFileInfo(markerPath(1, 1, 7)).size();
    }
    // Returns the details of the events with this name in the order of the timeline, so index 0
    // belongs to the first marker that wrote one.
    QList<QJsonObject> events(const QString &name) const
    {
        QList<QJsonObject> found;
        for (const auto &object : jsonLines(QStringLiteral("timeline.jsonl"))) {
            if (object.value(QStringLiteral("name")).toString() == name)
                found.append(object.value(QStringLiteral("details")).toObject());
        }
        return found;
    }
};

TEST_F(IssueDemoMarkerTest, OneScreenshotPerDisplayNamedByMarkerPositionAndIdentifier)
{
    for (int i = 0; i < 4; ++i)
        recorder->markIssue();
    EXPECT_EQ(recorder->markerCount.value(), 4);
    for (const auto &[k, id] : {std::pair(1, 7), std::pair(2, 8), std::pair(3, 9)}) {
        const QImage image(markerPath(4, k, id));
        ASSERT_FALSE(image.isNull()) << k;
        EXPECT_EQ(image.size(), QSize(200, 100));
    }
    const auto saved = events(QStringLiteral("marker_screenshots_saved"));
    // Must hold before saved[3] is read, as that index would otherwise lie past the end of the
    // list.
    ASSERT_EQ(saved.size(), 4);
    EXPECT_EQ(saved[3].value(QStringLiteral("display_count")).toString(), QStringLiteral("3"));
    EXPECT_EQ(events(QStringLiteral("issue_marked")).size(), 4);
    // Four markers on three displays give twelve screenshots, and with displays of one size each
    // counts the same number of bytes.
    EXPECT_EQ(recorder->markerBytesWritten(), 12 * QFileInfo(markerPath(4, 1, 7)).size());
}

TEST_F(IssueDemoMarkerTest, AScreenshotReachingTheBudgetExactlyIsWrittenThenTheRestSkipped)
{
    const qint64 bytes = measuredScreenshotBytes();
    ASSERT_GT(bytes, 0);
    // Leaves room for exactly two more screenshots: the first brings the total to one screenshot
    // below the budget, the second to the budget itself, and the third no longer fits.
    recorder->setMarkerBytesWritten(IssueDemoRecorder::markerBudgetBytes - 2 * bytes);
    recorder->markIssue();
    EXPECT_TRUE(QFileInfo::exists(markerPath(2, 1, 7)));
    EXPECT_TRUE(QFileInfo::exists(markerPath(2, 2, 8)));
    EXPECT_FALSE(QFileInfo::exists(markerPath(2, 3, 9)));
    EXPECT_EQ(recorder->markerBytesWritten(), IssueDemoRecorder::markerBudgetBytes);
    // Index 1 is the marker under test, because index 0 is the event of the measuring marker. The
    // count covers the screenshots written, not the displays present.
    EXPECT_EQ(
        events(QStringLiteral("marker_screenshots_saved")).value(1).value(QStringLiteral("display_count")).toString(),
        QStringLiteral("2"));

    // Taken so that the next marker can be shown to make no capture calls at all, instead of
    // capturing and then throwing the images away.
    const qsizetype capturesBefore = capture.calls().size();
    recorder->markIssue(); // at the budget: counted, no screenshots, no second warning
    EXPECT_EQ(capture.calls().size(), capturesBefore);
    // Three markers in all: the measuring one, the one that filled the budget and the one after
    // it.
    EXPECT_EQ(recorder->markerCount.value(), 3);
    EXPECT_EQ(events(QStringLiteral("issue_marked")).size(), 3);
    EXPECT_EQ(recorder->captureWarnings(),
              QStringList{QStringLiteral("Marker screenshots stopped after %1; later markers were recorded in the "
                                         "timeline only.")
                              .arg(issueDemoByteCountText(128'000'000))});
    const auto reached = events(QStringLiteral("marker_screenshot_budget_reached"));
    ASSERT_EQ(reached.size(), 1);
    EXPECT_EQ(reached[0].value(QStringLiteral("budget_bytes")).toString(), QStringLiteral("128000000"));
}

TEST_F(IssueDemoMarkerTest, AScreenshotGoingOverTheBudgetIsNotWritten)
{
    const qint64 bytes = measuredScreenshotBytes();
    // One byte more is used than in the test above. The first screenshot still fits, but the
    // second would end at the budget plus 1 and is refused whole.
    recorder->setMarkerBytesWritten(IssueDemoRecorder::markerBudgetBytes - 2 * bytes + 1);
    recorder->markIssue();
    EXPECT_TRUE(QFileInfo::exists(markerPath(2, 1, 7)));
    EXPECT_FALSE(QFileInfo::exists(markerPath(2, 2, 8)));
    // The refused screenshot adds nothing to the total, which stays at the value reached after the
    // first one.
    EXPECT_EQ(recorder->markerBytesWritten(), IssueDemoRecorder::markerBudgetBytes - bytes + 1);
    EXPECT_EQ(
        events(QStringLiteral("marker_screenshots_saved")).value(1).value(QStringLiteral("display_count")).toString(),
        QStringLiteral("1"));
    EXPECT_EQ(events(QStringLiteral("marker_screenshot_budget_reached")).size(), 1);
}

TEST_F(IssueDemoMarkerTest, AFailedScreenshotBecomesAWarningAndTheRecordingGoesOn)
{
    // The failure strikes before any display is captured, so the marker yields one warning for the
    // whole attempt and not one per display.
    capture.failNext(Platform::CaptureError::failed); // the listing
    recorder->markIssue();
    const QString expected =
        QStringLiteral("Marker 1 screenshot failed: %1").arg(description(Platform::CaptureError::failed));
    EXPECT_EQ(recorder->captureWarnings(), QStringList{expected});
    const auto failed = events(QStringLiteral("marker_screenshot_failed"));
    ASSERT_EQ(failed.size(), 1);
    EXPECT_EQ(failed[0].value(QStringLiteral("marker")).toString(), QStringLiteral("1"));
    EXPECT_TRUE(events(QStringLiteral("marker_screenshots_saved")).isEmpty());
    EXPECT_EQ(recorder->status.value(), IssueDemoStatus::recording);

    // After the reset no session is active and the byte count stands at 0, so the next recording
    // starts with the full budget.
    recorder->resetActiveSessionReferences();
    EXPECT_FALSE(recorder->hasActiveSession());
    EXPECT_EQ(recorder->markerBytesWritten(), 0);
}

} // namespace
} // namespace Vorazar::Testing
