/*
 * Records a two-monitor X11 test desktop for about three seconds and checks the resulting video
 * files from two sides. The screen capture and stream objects open the same test display and feed
 * the recorder, which writes into a temporary folder. Stopping comes before any checking: only
 * then are the JSON report and the videos read back. Each monitor's recording info, report entry
 * and probed file are then compared with one another by index.
 */
#include "Features/Diagnostics/Video/Encoder/FFmpegIssueDemoVideoWriter.h"
#include "Features/Diagnostics/Video/IssueDemoScreenRecorder.h"
#include "Features/Diagnostics/Video/IssueDemoVideoDiagnostics.h"
#include "Features/Diagnostics/Video/Encoder/IssueDemoVideoProbe.h"
#include "Platform/X11/X11ScreenCapture.h"
#include "Platform/X11/X11ScreenStreams.h"
#include "Shared/Clock.h"
#include "x11/X11TestDesktop.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace Vorazar {
namespace {

// Lets the recording run for a while with the main loop turning.
void recordFor(std::chrono::milliseconds duration)
{
    QEventLoop loop;
    // The timer fires only from a running event loop, so quit() cannot come before exec() even for
    // a zero duration.
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec();
}

TEST(X11IssueDemoVideoTest, recordsEachOfTwoMonitorsIntoFragmentedH264)
{
    // 2560 split at 1280 leaves two monitors of 1280×900, the size expected of each video below.
    X11TestDesktop desktop({.screenSize = {2560, 900}});
    auto started = desktop.start();
    ASSERT_TRUE(started) << started.error().toStdString();
    auto split = desktop.splitIntoTwoMonitors(1280);
    ASSERT_TRUE(split) << split.error().toStdString();
    auto clock = desktop.startXclock({100, 100, 300, 300});
    ASSERT_TRUE(clock) << clock.error().toStdString();

    X11ScreenCapture capture({.displayName = desktop.displayName()});
    ASSERT_TRUE(capture.start());
    X11ScreenStreams streams({.displayName = desktop.displayName()});
    // Declared after capture and streams, so it is destroyed before them.
    IssueDemoScreenRecorder recorder(capture, streams, FFmpegIssueDemoVideoWriter::factory());
    QTemporaryDir folder;

    // Runs from before the start until after the stop, so the measured time is never shorter than
    // the recording and the sample limit errs on the generous side.
    QElapsedTimer elapsed;
    elapsed.start();
    const double startedUptime = SystemClock().uptime();
    const auto infos = QCoro::waitFor(recorder.startCaptures(folder.path(), startedUptime));
    ASSERT_TRUE(infos.has_value()) << infos.error().description.toStdString();
    ASSERT_EQ(infos->size(), 2);
    recordFor(std::chrono::seconds(3));
    const QStringList warnings = QCoro::waitFor(recorder.stop());
    const double recordedSeconds = elapsed.elapsed() / 1000.0;
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(QLatin1Char('\n')).toStdString();

    QFile reportFile(QDir(folder.path()).filePath(QStringLiteral("video-diagnostics.json")));
    ASSERT_TRUE(reportFile.open(QIODevice::ReadOnly));
    const auto array = JsonCoding::parseArray(reportFile.readAll());
    ASSERT_TRUE(array.has_value());
    // Asserted rather than expected, since the loop below indexes both lists up to 1.
    ASSERT_EQ(array->size(), 2);

    for (int index = 0; index < 2; ++index) {
        const auto &info = infos->at(index);
        SCOPED_TRACE(info.fileName.toStdString());
        EXPECT_EQ(info.fileName, QStringLiteral("display-%1-%2.mp4").arg(index + 1).arg(info.displayIdentifier));
        EXPECT_EQ(info.width, 1280);
        EXPECT_EQ(info.height, 900);
        const auto report = IssueDemoVideoDiagnostics::fromJson(array->at(index).toObject());
        ASSERT_TRUE(report.has_value());
        EXPECT_GE(report->writtenFrames, 1);
        EXPECT_EQ(report->writerStatus, 2);
        // At most twelve samples a second reach the sink.
        EXPECT_LE(report->receivedSamples, recordedSeconds * 12 + 1);

        const auto probe = IssueDemoVideoProbe::read(QDir(folder.path()).filePath(info.fileName));
        ASSERT_TRUE(probe.has_value());
        EXPECT_EQ(probe->codec, QStringLiteral("h264"));
        EXPECT_EQ(probe->profile, FF_PROFILE_H264_HIGH);
        EXPECT_EQ(probe->width, 1280);
        EXPECT_EQ(probe->height, 900);
        EXPECT_GE(probe->fragments, 1);
        EXPECT_EQ(probe->decodedFrames, report->writtenFrames);
        // N frames have N - 1 intervals: 31 frames over 2.5 s give 12 a second, within the limit.
        // A single frame has no interval to measure.
        if (probe->decodedFrames > 1) {
            EXPECT_LE((probe->decodedFrames - 1) / probe->decodedSpan, 12.5);
        }
    }
}

} // namespace
} // namespace Vorazar
