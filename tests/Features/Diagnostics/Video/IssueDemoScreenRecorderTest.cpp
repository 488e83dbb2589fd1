/*
 * Runs the screen recorder from start to stop against simulated displays, streams and scripted
 * writers, then compares four views of the outcome: the returned result, the writers' state, the
 * warnings from stop and the diagnostics file. Most tests script their failures, start, deliver
 * samples by hand, and stop before they read the report. Counts have to add up for a display that
 * records without error: received samples are the sum of skipped, dropped and written ones. The
 * last test drives a single sink without the recorder.
 */
#include "IssueDemoVideoFixture.h"

#include "Features/Diagnostics/Video/IssueDemoCaptureError.h"
#include "Features/Diagnostics/Video/IssueDemoVideoSink.h"
#include "Shared/SerialQueue.h"

#include <QCoreApplication>
#include <QThread>

namespace Vorazar {
namespace {

using Status = Platform::ScreenFrameStatus;

// The first number is the display's place in the list, counted from 1, and the second its
// identifier. Display 7 comes first, so list order and identifier order differ and a recorder that
// sorted by identifier would be noticed.
const QString fileA = QStringLiteral("display-1-7.mp4");
const QString fileB = QStringLiteral("display-2-3.mp4");

ErrorChain simStreamError()
{
    return ErrorChain(QStringLiteral("Sim.ScreenStream"), 3, QStringLiteral("The display stream failed."));
}

using IssueDemoScreenRecorderTest = IssueDemoVideoFixture;

TEST_F(IssueDemoScreenRecorderTest, filmsEveryDisplayInListOrderAtItsEncodedSize)
{
    const auto started = start();
    ASSERT_TRUE(started.has_value()) << started.error().description.toStdString();
    // 1440 x 900 points at 2x is 2880 x 1800 pixels, brought down to 2560 on the longer side.
    // Each display keeps the desktop's name, which the bundle's README and warnings use.
    const QList<IssueDemoCaptureInfo> expected{{displayA, fileA, 2560, 1600, QStringLiteral("left")},
                                               {displayB, fileB, 1280, 800, QStringLiteral("Display 3")}};
    EXPECT_EQ(*started, expected);
    EXPECT_EQ(recorder.captureInfos(), expected);
    EXPECT_EQ(recorder.outputDirectory(), folder.path());
    // One writer is created for each display, in list order, inside the folder given to start.
    EXPECT_EQ(writers.createdPaths(),
              (QList<QString>{QDir(folder.path()).filePath(fileA), QDir(folder.path()).filePath(fileB)}));

    ASSERT_EQ(streams.configurations().size(), 2);
    const auto configuration = streams.configurations().front();
    EXPECT_EQ(configuration.width, 2560);
    EXPECT_EQ(configuration.height, 1600);
    EXPECT_DOUBLE_EQ(configuration.minimumFrameInterval, 1.0 / 12.0);
    EXPECT_EQ(configuration.queueDepth, 4);
    EXPECT_TRUE(configuration.showsCursor);
    EXPECT_FALSE(configuration.capturesAudio);

    const auto settings = writers.script(fileA).settings();
    ASSERT_TRUE(settings.has_value());
    // 2560 x 1600 is 4,096,000 encoded pixels, and at 2.2 bits per pixel that makes 9,011,200. The
    // rate follows the encoded size, not the display's 2880 x 1800.
    EXPECT_EQ(settings->averageBitRate, 9'011'200);
    EXPECT_EQ(settings->expectedFrameRate, 12);
    // At 12 frames a second, 24 frames put a key frame at least every two seconds.
    EXPECT_EQ(settings->maxKeyFrameInterval, 24);
    EXPECT_FALSE(settings->allowFrameReordering);
    EXPECT_DOUBLE_EQ(settings->fragmentDuration, 1.0);

    // Frames come on the virtual clock at most twelve a second; idle ones are received and skipped.
    streams.setDeliversFrames(true);
    // The three statuses are used up by the first three frames, at 1/12, 2/12 and 3/12 of a
    // second. Display A therefore receives 12 samples in the second, skips 3 and writes 9, the
    // first of them at 4/12, while display B writes all 12.
    streams.scriptStatuses(displayA, {Status::idle, Status::blank, Status::suspended});
    scheduler.advance(1.0);
    EXPECT_TRUE(stop().isEmpty());
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_FALSE(streams.isRunning(displayA));

    const auto written = reports();
    ASSERT_EQ(written.size(), 2);
    EXPECT_EQ(written[0].fileName, fileA);
    EXPECT_EQ(written[0].receivedSamples, 12);
    EXPECT_EQ(written[0].skippedSamples, 3);
    EXPECT_EQ(written[0].writtenFrames, 9);
    // 2 is the number reported for a writer that completed, as the status check at the end of this
    // test confirms.
    EXPECT_EQ(written[0].writerStatus, 2);
    EXPECT_FALSE(written[0].writerFailure.has_value());
    EXPECT_NEAR(*written[0].firstFrameElapsedSeconds, 4.0 / 12.0, 1e-6);
    EXPECT_NEAR(*written[0].lastFrameElapsedSeconds, 1.0, 1e-6);
    EXPECT_EQ(written[1].displayIdentifier, displayB);
    EXPECT_EQ(written[1].writtenFrames, 12);
    EXPECT_TRUE(writers.script(fileA).inputFinished());
    EXPECT_EQ(writers.script(fileA).status(), IssueDemoVideoWriter::Status::completed);
}

// The refusal must come before anything is touched: the second folder is not adopted, no further
// writers are created and both streams keep running.
TEST_F(IssueDemoScreenRecorderTest, aSecondStartWhileRecordingChangesNothing)
{
    ASSERT_TRUE(start().has_value());
    QTemporaryDir other;
    const auto again = QCoro::waitFor(recorder.startCaptures(other.path(), startedUptime));
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(again.error(), errorChain(IssueDemoCaptureError::alreadyRecording));
    EXPECT_EQ(recorder.outputDirectory(), folder.path());
    EXPECT_EQ(recorder.captureInfos().size(), 2);
    EXPECT_EQ(writers.createdPaths().size(), 2);
    EXPECT_TRUE(streams.isRunning(displayA));
    EXPECT_TRUE(streams.isRunning(displayB));
}

TEST_F(IssueDemoScreenRecorderTest, refusesWithoutDisplaysAndPassesTheCapturesErrorOn)
{
    // This failure is used up by one start, so the second start below gets as far as the empty
    // display list and reports a different error.
    capture.failNext(Platform::CaptureError::unavailable);
    const auto refused = start();
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), Platform::errorChain(Platform::CaptureError::unavailable));

    desktop.removeAllDisplays();
    // The seam gives the error's own sentence.
    const auto none = QCoro::waitFor(recorder.start(folder.path(), startedUptime));
    ASSERT_FALSE(none.has_value());
    EXPECT_EQ(none.error(), QStringLiteral("No displays are available to record."));
    EXPECT_TRUE(writers.createdPaths().isEmpty());
    // With no recording under way, stop gives no warnings and leaves no report behind.
    EXPECT_TRUE(stop().isEmpty());
    EXPECT_FALSE(QFile::exists(reportPath()));
}

TEST_F(IssueDemoScreenRecorderTest, aDisplayThatFailsToStartUndoesTheOthers)
{
    // Display B is second in the list, so A's stream is already running when the failure arrives
    // and has to be undone.
    streams.failStart(displayB, simStreamError());
    const auto started = start();
    ASSERT_FALSE(started.has_value());
    EXPECT_EQ(started.error(), simStreamError());
    EXPECT_FALSE(recorder.isRecording());
    // The folder stays known after a failed start, even though nothing is recording.
    EXPECT_EQ(recorder.outputDirectory(), folder.path());
    // Display 1 was stopped and both sinks finished (without frames: cancelled).
    EXPECT_FALSE(streams.isRunning(displayA));
    // Only A's stream had started, so there is one stop and not two.
    EXPECT_EQ(streams.stopCount(), 1);
    EXPECT_EQ(writers.script(fileA).status(), IssueDemoVideoWriter::Status::cancelled);
    EXPECT_EQ(writers.script(fileB).status(), IssueDemoVideoWriter::Status::cancelled);

    EXPECT_TRUE(stop().isEmpty());
    EXPECT_FALSE(QFile::exists(reportPath()));
}

TEST_F(IssueDemoScreenRecorderTest, writerFailuresAtStartUndoTheStartedDisplays)
{
    // The refusal shows up during start itself, as cannotConfigureWriter, and after display A had
    // been started; hence the single stop.
    writers.script(fileB).refuseInput();
    auto refused = start();
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), errorChain(IssueDemoCaptureError::cannotConfigureWriter));
    EXPECT_EQ(streams.stopCount(), 1);

    // A second recorder with its own writers keeps this case apart from the refusal scripted
    // above. It shares the streams, whose stop count has already been checked.
    ScriptedIssueDemoVideoWriters failing;
    IssueDemoScreenRecorder other{capture, streams, failing.factory()};
    failing.failCreate(fileA, simStreamError());
    refused = QCoro::waitFor(other.startCaptures(folder.path(), startedUptime));
    ASSERT_FALSE(refused.has_value());
    // An error from creating the writer is passed on as it is, not replaced by
    // cannotConfigureWriter.
    EXPECT_EQ(refused.error(), simStreamError());
    EXPECT_FALSE(other.isRecording());
}

TEST_F(IssueDemoScreenRecorderTest, onlyFitSamplesLaterThanTheLastWrittenFrameAreWritten)
{
    ASSERT_TRUE(start().has_value());
    // The first fit sample starts the session even though the busy writer drops it.
    writers.script(fileA).scriptReadiness({false});
    Platform::ScreenSample untimed = frame(0);
    // NaN compares false with every number, so an ordering test against the last written time
    // cannot classify this sample properly; it has to count as unfit.
    untimed.presentationTime = std::numeric_limits<double>::quiet_NaN();
    Platform::ScreenSample imageless = frame(1000.2);
    imageless.image = QImage();
    // Traced in order: the idle, untimed and imageless samples are skipped; 1000.5 opens the
    // session but is dropped; 1001.0 is written; its duplicate and the earlier 1000.9 are skipped;
    // 1001.5 is written. That makes 8 received, 5 skipped, 1 dropped and 2 written.
    deliver(displayA,
            {frame(1000.1, Status::idle), untimed, imageless, frame(1000.5), frame(1001.0), frame(1001.0),
             frame(1000.9), frame(1001.5)});
    deliver(displayB, {frame(1001)});
    // Frames the busy writer dropped are missing from the video: a warning. Skipped samples are
    // not (a still screen sends unchanged ones); the README counts them.
    EXPECT_EQ(stop(), QStringList{QStringLiteral("left dropped 1 frame: the video encoder was not ready for them")});

    EXPECT_EQ(writers.script(fileA).sessionStart(), 1000.5);
    EXPECT_EQ(writers.script(fileA).appendedTimes(), (QList<double>{1001.0, 1001.5}));
    // Asking for value(0) gives a default report when the list is empty, so a missing file fails
    // the checks below instead of reading out of range.
    const auto report = reports().value(0);
    EXPECT_EQ(report.receivedSamples, 8);
    EXPECT_EQ(report.skippedSamples, 5);
    EXPECT_EQ(report.backpressureDrops, 1);
    EXPECT_EQ(report.writtenFrames, 2);
    // Elapsed times count from startedUptime, which is 1000, and not from the session start at
    // 1000.5: the frame at 1001.0 is 1.0 seconds in.
    EXPECT_DOUBLE_EQ(*report.firstFrameElapsedSeconds, 1.0);
    EXPECT_DOUBLE_EQ(*report.lastFrameElapsedSeconds, 1.5);
}

TEST_F(IssueDemoScreenRecorderTest, anAppendErrorEndsTheDisplaysVideoButNotTheOthers)
{
    // Each failing video is told on the main thread as it fails, once.
    QStringList told;
    const QThread *mainThread = QThread::currentThread();
    // Set before start, so that it is in place when the first sample can fail.
    recorder.setWriteFailureHandler([&](const QString &fileName, const QString &error) {
        EXPECT_EQ(QThread::currentThread(), mainThread);
        told << fileName + QStringLiteral(": ") + error;
    });
    ASSERT_TRUE(start().has_value());
    const ErrorChain encoder(QStringLiteral("Sim.Encoder"), 9, QStringLiteral("The encoder gave up."));
    // The append index counts from 0: the frame at 1001 is written and the one at 1002 fails. The
    // report then shows 2 received and 1 written, and the frames at 1003 and 1004 leave no trace.
    writers.script(fileA).failAppend(1, encoder);
    // The writer gives no error of its own here, so the failure is described as cannotStartWriter.
    // It appears with the first sample and not in start, which has already succeeded: 1 received,
    // 0 written.
    writers.script(fileB).failStart(std::nullopt);
    deliver(displayA, {frame(1001), frame(1002), frame(1003), frame(1004)});
    deliver(displayB, {frame(1001), frame(1002)});
    const QStringList warnings = stop();

    const QString described = IssueDemoCaptureFailure::describe(encoder);
    const QString cannotStart = IssueDemoCaptureFailure::describe(errorChain(IssueDemoCaptureError::cannotStartWriter));
    // Warnings name the display, while the failure handler is given the file name; both carry the
    // same description.
    EXPECT_EQ(warnings,
              (QStringList{QStringLiteral("left video finalization failed: ") + described,
                           QStringLiteral("Display 3 video finalization failed: ") + cannotStart}));
    const auto written = reports();
    ASSERT_EQ(written.size(), 2);
    // Nothing is counted after the error.
    EXPECT_EQ(written[0].receivedSamples, 2);
    EXPECT_EQ(written[0].writtenFrames, 1);
    EXPECT_EQ(written[0].writerStatus, 4);
    EXPECT_EQ(written[0].writerFailure, described);
    EXPECT_EQ(written[1].receivedSamples, 1);
    EXPECT_EQ(written[1].writtenFrames, 0);
    EXPECT_EQ(written[1].writerFailure, cannotStart);
    // Calls meant for the main thread may still wait in its event queue, so they are run before
    // the list is checked. Sorting removes any dependence on which display reported first.
    QCoreApplication::processEvents();
    told.sort();
    EXPECT_EQ(told,
              (QStringList{fileA + QStringLiteral(": ") + described, fileB + QStringLiteral(": ") + cannotStart}));
}

TEST_F(IssueDemoScreenRecorderTest, aDisplayWithoutFitFramesIsReportedWithoutFrameTimes)
{
    ASSERT_TRUE(start().has_value());
    deliver(displayA, {frame(1001, Status::idle), frame(1002, Status::blank)});
    deliver(displayB, {frame(1001)});
    // Two separate failures for one display: the stream ends by itself with an error, and the
    // later request to stop it fails as well. Each gets its own warning.
    streams.failStop(displayB, simStreamError());
    ASSERT_TRUE(streams.stopWithError(displayB, simStreamError()));
    const QStringList warnings = stop();

    const QString simDescribed = IssueDemoCaptureFailure::describe(simStreamError());
    // Display 3 has no finalization warning, because the frame it took before its stream failed
    // was enough to complete the video.
    EXPECT_EQ(warnings,
              (QStringList{QStringLiteral("left video finalization failed: app.vorazar.Vorazar.IssueDemoCaptureError "
                                          "(5): No screen video frames were received."),
                           QStringLiteral("Display 3 capture stop failed: ") + simDescribed,
                           QStringLiteral("Display 3 stream failed: ") + simDescribed}));
    const auto written = reports();
    ASSERT_EQ(written.size(), 2);
    EXPECT_EQ(written[0].receivedSamples, 2);
    EXPECT_EQ(written[0].skippedSamples, 2);
    EXPECT_EQ(written[0].writtenFrames, 0);
    EXPECT_EQ(written[0].writerStatus, 4);
    EXPECT_EQ(written[1].writtenFrames, 1);
    EXPECT_EQ(written[1].writerStatus, 2);
    EXPECT_EQ(written[1].streamFailure, simDescribed);

    // The file leaves out absent values and lists every object's keys in sorted order.
    const QByteArray text = reportText();
    // The first "}," closes display A's object, so the text before it belongs to A and the rest
    // holds B's. A wrote no frame, so neither of its elapsed time keys may appear.
    const qsizetype secondObject = text.indexOf("},");
    ASSERT_GT(secondObject, 0);
    EXPECT_FALSE(text.left(secondObject).contains("FrameElapsedSeconds"));
    EXPECT_FALSE(text.contains("null"));
    const QByteArray second = text.mid(secondObject);
    // Starting at -1 also catches absent keys: indexOf returns -1 for them, which is never greater
    // than the previous position.
    qsizetype previous = -1;
    for (const char *key :
         {"backpressureDrops", "displayIdentifier", "fileName", "firstFrameElapsedSeconds", "lastFrameElapsedSeconds",
          "receivedSamples", "skippedSamples", "streamFailure", "writerStatus", "writtenFrames"}) {
        SCOPED_TRACE(key);
        const qsizetype at = second.indexOf(QByteArray("\"") + key + "\"");
        EXPECT_GT(at, previous);
        previous = at;
    }
}

TEST_F(IssueDemoScreenRecorderTest, aReportThatCannotBeWrittenIsAWarning)
{
    ASSERT_TRUE(start().has_value());
    deliver(displayA, {frame(1001)});
    // A directory with the report's name makes it impossible to open the file for writing. It is
    // created after start, so only the export during stop meets it.
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("video-diagnostics.json")));
    const QStringList warnings = stop();
    ASSERT_EQ(warnings.size(), 2);
    // Display B was sent no frames, so its finalization warning comes first; display A wrote one
    // frame and adds no warning.
    EXPECT_TRUE(warnings[0].startsWith(QStringLiteral("Display 3 video finalization failed: ")));
    EXPECT_TRUE(warnings[1].startsWith(QStringLiteral("Video diagnostics export failed: QFileDevice (")))
        << warnings[1].toStdString();
}

TEST_F(IssueDemoScreenRecorderTest, aFinishedSinkCountsNothingMore)
{
    auto created = IssueDemoVideoSink::create(writers.factory(), QDir(folder.path()).filePath(fileA), 4, 4, displayA,
                                              startedUptime);
    ASSERT_TRUE(created.has_value());
    IssueDemoVideoSink &sink = **created;
    EXPECT_EQ(sink.sampleQueue().label(), QStringLiteral("app.vorazar.Vorazar.issue-demo.display-7"));
    // Samples are handed over on the sink's own queue, not called directly from the test thread.
    // The lambda copies the sample, since the call may run after offer has returned.
    const auto offer = [&sink](Platform::ScreenSample sample) {
        sink.sampleQueue().dispatch([&sink, sample] { sink.streamDidOutputSample(sample); });
    };
    offer(frame(1001));
    // An empty optional means that finishing succeeded. Waiting here fixes the order: the sample
    // at 1001 counts, and the one at 1002 arrives after the end.
    EXPECT_FALSE(QCoro::waitFor(sink.finish()).has_value());
    offer(frame(1002));
    // Unlike a late sample, a stream error that arrives after the finish is still recorded in the
    // diagnostics.
    sink.streamDidStop(simStreamError());
    const auto report = QCoro::waitFor(sink.diagnostics());
    EXPECT_EQ(report.receivedSamples, 1);
    EXPECT_EQ(report.writtenFrames, 1);
    EXPECT_EQ(report.writerStatus, 2);
    EXPECT_EQ(report.streamFailure, IssueDemoCaptureFailure::describe(simStreamError()));
}

} // namespace
} // namespace Vorazar
