/*
 * Checks which events reach the session's timeline, how their times are written, and the wording
 * of the recorder's errors. An event goes through record() to timeline.jsonl and, once accepted,
 * leaves a debug log line as well; the tests read both back through the fixture. What decides is
 * whether the line files are open, not the status: events count from openSession until
 * finalization closes the files.
 */
#include "Features/Diagnostics/Recorder/IssueDemoRecorderFixture.h"

namespace Vorazar::Testing {
namespace {

class IssueDemoRecorderEventsTest : public IssueDemoRecorderFixture {};

// One event shared by the tests; with fixed contents, only the moment of recording differs between
// calls.
const IssueDemoEvent eventsTestPlacement{
    QStringLiteral("placement"), QStringLiteral("transition"), {{QStringLiteral("window_id"), QStringLiteral("7")}}};

TEST_F(IssueDemoRecorderEventsTest, KeepsEventsFromStoredReferencesUntilTheLineFilesClose)
{
    // The log export runs during finalization, before the line files close.
    environment.exportLog = [this](const QDateTime &, const QDateTime &, const QString &) {
        recorder->record({QStringLiteral("capture"), QStringLiteral("during_finalization"), {}});
        return std::expected<void, QString>{};
    };
    makeRecorder();
    recorder->record(eventsTestPlacement); // no session: dropped without error
    // A dropped event leaves no debug line either, so the log lists accepted events only.
    EXPECT_TRUE(logMessages(LogLevel::debug).isEmpty());

    sessionFolder = QDir(root).filePath(QString::fromLatin1(sessionName));
    // The session is opened by hand here, not with openRecordingSession, so the test can act
    // between openSession and beginRecording.
    ASSERT_TRUE(files.createDirectory(sessionFolder));
    ASSERT_TRUE(recorder->openSession(sessionFolder, QString::fromLatin1(sessionName), QUuid::createUuid(),
                                      environment.now(), false));
    // The status is still idle although events are already accepted, so it must not be used to
    // decide whether to keep one.
    EXPECT_EQ(recorder->status.value(), IssueDemoStatus::idle);
    recorder->record(eventsTestPlacement); // references stored, not yet recording: kept
    recorder->beginRecording();
    recorder->stop();
    ASSERT_EQ(recorder->status.value(), IssueDemoStatus::ready);
    recorder->record(eventsTestPlacement); // after the files closed: dropped

    // The shared event was recorded three times and appears once. recording_stopped comes from the
    // recorder itself, and precedes the event sent by the log export.
    EXPECT_EQ(eventNames(),
              (QStringList{QStringLiteral("transition"), QStringLiteral("recording_stopped"),
                           QStringLiteral("during_finalization")}));
    const auto first = jsonLines(QStringLiteral("timeline.jsonl")).value(0);
    EXPECT_EQ(first.value(QStringLiteral("category")).toString(), QStringLiteral("placement"));
    EXPECT_EQ(first.value(QStringLiteral("details")).toObject().value(QStringLiteral("window_id")).toString(),
              QStringLiteral("7"));
    EXPECT_EQ(first.value(QStringLiteral("timestamp")).toString(), QStringLiteral("2025-03-01T09:05:07Z"));
}

TEST_F(IssueDemoRecorderEventsTest, ElapsedMillisecondsAreTruncatedAndNeverNegative)
{
    // The clock captures this by reference, so changing it later shifts the time for a recorder
    // that already exists.
    double uptimeShift = 0;
    environment.uptime = [this, &uptimeShift] { return scheduler.uptime() + uptimeShift; };
    makeRecorder();
    openRecordingSession();
    // 0.0019 s is 1.9 ms, which truncates to 1; rounding would give 2.
    scheduler.advance(0.0019);
    recorder->record(eventsTestPlacement);
    // The clock now reads almost five seconds before the start, and the elapsed time is held at 0.
    uptimeShift = -5; // the clock behind the session's start
    recorder->record(eventsTestPlacement);

    const auto lines = jsonLines(QStringLiteral("timeline.jsonl"));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].value(QStringLiteral("elapsedMilliseconds")).toInteger(), 1);
    EXPECT_EQ(lines[1].value(QStringLiteral("elapsedMilliseconds")).toInteger(), 0);
    const QStringList debug = logMessages(LogLevel::debug);
    ASSERT_EQ(debug.size(), 2);
    EXPECT_EQ(debug[0],
              QStringLiteral("Captured event category=placement name=transition "
                             "session_started=2025-03-01T09:05:07Z"));
}

TEST_F(IssueDemoRecorderEventsTest, ErrorDescriptions)
{
    // A fixed locale keeps the decimal point and the unit names the same on any machine.
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    EXPECT_EQ(IssueDemoRecorderError::cannotCreateFile(QStringLiteral("timeline.jsonl")).description(english),
              QStringLiteral("Could not create timeline.jsonl."));
    // Units are decimal: 1,536,000,000 / 1,000,000,000 is 1.536, shown with two decimals as 1.54
    // GB. Trailing zeros are dropped, so 1.5 GB below is not 1.50.
    EXPECT_EQ(IssueDemoRecorderError::insufficientDiskSpace(1'536'000'000).description(english),
              QStringLiteral("At least 1.54 GB of available disk space is required to record an issue demo on this "
                             "display setup."));
    EXPECT_EQ(issueDemoByteCountText(128'000'000, english), QStringLiteral("128 MB"));
    EXPECT_EQ(issueDemoByteCountText(1'500'000'000, english), QStringLiteral("1.5 GB"));
    EXPECT_EQ(issueDemoByteCountText(999, english), QStringLiteral("999 bytes"));
    EXPECT_EQ(IssueDemoRecorderError::missingSession().description(),
              QStringLiteral("The issue demo session is unavailable."));
    EXPECT_EQ(IssueDemoRecorderError::cannotEncodeScreenshot().description(),
              QStringLiteral("A marker screenshot could not be encoded."));
}

} // namespace
} // namespace Vorazar::Testing
