#include "Features/Diagnostics/Video/Encoder/FFmpegIssueDemoVideoWriter.h"
#include "Features/Diagnostics/Video/IssueDemoVideoSink.h"
#include "IssueDemoVideoProbe.h"
#include "support/KilledTestHelper.h"
#include "support/TestPatience.h"

#include <QCoro/QCoroTask>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <future>
#include <mutex>
#include <unistd.h>

namespace Vorazar {
namespace {

QImage encoderTestFrame(int index, int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(30, 40, 50));
    QPainter painter(&image);
    painter.fillRect((index * 17) % (width - 40), (index * 11) % (height - 40), 40, 40, Qt::yellow);
    return image;
}

// Offers frames as a sink does: a frame the busy writer cannot take yet is waited for here, so
// that the test knows how many frames the file must hold.
bool offerEncoderTestFrames(IssueDemoVideoWriter &writer, int count, int width, int height, double start)
{
    for (int index = 0; index < count; ++index) {
        while (!writer.isReadyForMoreMediaData()) {
            if (writer.status() != IssueDemoVideoWriter::Status::writing)
                return false;
            std::this_thread::yield();
        }
        if (!writer.append(encoderTestFrame(index, width, height), start + index / 12.0))
            return false;
    }
    return true;
}

// Points the process's stderr at a file while it lives.
class CapturedStandardError {
public:
    explicit CapturedStandardError(const QString &path)
    {
        std::fflush(stderr);
        m_saved = ::dup(2);
        const int file = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(file, 2);
        ::close(file);
    }
    ~CapturedStandardError()
    {
        std::fflush(stderr);
        ::dup2(m_saved, 2);
        ::close(m_saved);
    }

private:
    int m_saved = -1;
};

TEST(FFmpegIssueDemoVideoWriterTest, writesFragmentedHighProfileH264)
{
    QTemporaryDir folder;
    const QString path = QDir(folder.path()).filePath(QStringLiteral("display-1-1.mp4"));
    // What the encoder says goes to the debug log, not to the terminal.
    std::mutex logged;
    QStringList debugLines;
    const QString terminal = QDir(folder.path()).filePath(QStringLiteral("stderr.txt"));
    auto standardError = std::make_unique<CapturedStandardError>(terminal);
    auto created = FFmpegIssueDemoVideoWriter::factory([&](const QString &line) {
        std::lock_guard lock(logged);
        debugLines.append(line);
    })(path);
    ASSERT_TRUE(created.has_value()) << created.error().description.toStdString();
    auto &writer = **created;
    ASSERT_TRUE(writer.addVideoInput(IssueDemoVideoSink::videoSettings(320, 240)));
    EXPECT_FALSE(writer.addVideoInput(IssueDemoVideoSink::videoSettings(320, 240)));
    ASSERT_TRUE(writer.startWriting()) << writer.error()->description.toStdString();
    EXPECT_EQ(writer.status(), IssueDemoVideoWriter::Status::writing);
    writer.startSession(500.0);
    ASSERT_TRUE(offerEncoderTestFrames(writer, 36, 320, 240, 500.0));
    // A frame of another size is scaled to the video's (offered once the writer takes one, as a
    // sink does: a frame offered to a busy writer fails the file).
    while (!writer.isReadyForMoreMediaData()) {
        ASSERT_EQ(writer.status(), IssueDemoVideoWriter::Status::writing);
        std::this_thread::yield();
    }
    ASSERT_TRUE(writer.append(encoderTestFrame(36, 640, 480), 503.0));

    std::promise<void> finished;
    writer.markInputAsFinished();
    writer.finishWriting([&finished] { finished.set_value(); });
    finished.get_future().wait();
    EXPECT_EQ(writer.status(), IssueDemoVideoWriter::Status::completed);
    EXPECT_FALSE(writer.error().has_value());
    created->reset();
    standardError.reset();
    QFile printed(terminal);
    ASSERT_TRUE(printed.open(QIODevice::ReadOnly));
    EXPECT_FALSE(printed.readAll().contains("libx264"));
    {
        std::lock_guard lock(logged);
        EXPECT_TRUE(debugLines.join(u'\n').contains(QStringLiteral("libx264"))) << debugLines.join(u'\n').toStdString();
    }

    const auto probe = IssueDemoVideoProbe::read(path);
    ASSERT_TRUE(probe.has_value());
    EXPECT_EQ(probe->codec, QStringLiteral("h264"));
    EXPECT_EQ(probe->profile, FF_PROFILE_H264_HIGH);
    EXPECT_EQ(probe->width, 320);
    EXPECT_EQ(probe->height, 240);
    EXPECT_GE(probe->decodedFrames, 36);
    EXPECT_FALSE(probe->fullRangeSignalled);
    // One fragment per second at most.
    EXPECT_GE(probe->fragments, 3);
}

TEST(FFmpegIssueDemoVideoWriterTest, refusesBadInputAndFailsClearly)
{
    QTemporaryDir folder;
    FFmpegIssueDemoVideoWriter odd(QDir(folder.path()).filePath(QStringLiteral("odd.mp4")));
    EXPECT_FALSE(odd.addVideoInput(IssueDemoVideoSink::videoSettings(321, 240)));
    EXPECT_FALSE(odd.startWriting());
    EXPECT_EQ(odd.status(), IssueDemoVideoWriter::Status::failed);

    FFmpegIssueDemoVideoWriter unwritable(QDir(folder.path()).filePath(QStringLiteral("missing/folder/video.mp4")));
    ASSERT_TRUE(unwritable.addVideoInput(IssueDemoVideoSink::videoSettings(64, 64)));
    EXPECT_FALSE(unwritable.startWriting());
    ASSERT_TRUE(unwritable.error().has_value());
    EXPECT_EQ(unwritable.error()->domain, QStringLiteral("FFmpeg"));
    EXPECT_EQ(unwritable.status(), IssueDemoVideoWriter::Status::failed);

    // Finishing a video that never started is a failure, answered at once.
    bool answered = false;
    FFmpegIssueDemoVideoWriter idle(QDir(folder.path()).filePath(QStringLiteral("idle.mp4")));
    idle.finishWriting([&answered] { answered = true; });
    EXPECT_TRUE(answered);
    EXPECT_EQ(idle.status(), IssueDemoVideoWriter::Status::failed);
}

TEST(FFmpegIssueDemoVideoWriterTest, aWriterKilledMidwayLeavesItsFirstSecondsPlayable)
{
    QTemporaryDir folder;
    const QString path = QDir(folder.path()).filePath(QStringLiteral("killed.mp4"));
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VORAZAR_VIDEO_HELPER_OUTPUT"), path);
    KilledTestHelper helper(QStringLiteral("FFmpegIssueDemoVideoWriterHelper.*"), environment);
    // The helper says when three seconds of frames went to the writer, and then waits to be killed.
    ASSERT_TRUE(helper.startAndWaitUntilKillable(patient(std::chrono::seconds(60))));
    ASSERT_TRUE(helper.said().contains("written")) << helper.said().toStdString();
    ASSERT_TRUE(helper.kill());

    const auto probe = IssueDemoVideoProbe::read(path);
    ASSERT_TRUE(probe.has_value());
    EXPECT_EQ(probe->codec, QStringLiteral("h264"));
    EXPECT_GE(probe->fragments, 1);
    EXPECT_GE(probe->decodedFrames, 12);
}

// Run only by the test above, in a process of its own.
TEST(FFmpegIssueDemoVideoWriterHelper, DISABLED_writesThreeSecondsThenWaitsToBeKilled)
{
    const QString path = qEnvironmentVariable("VORAZAR_VIDEO_HELPER_OUTPUT");
    ASSERT_FALSE(path.isEmpty());
    FFmpegIssueDemoVideoWriter writer(path);
    ASSERT_TRUE(writer.addVideoInput(IssueDemoVideoSink::videoSettings(320, 240)));
    ASSERT_TRUE(writer.startWriting());
    writer.startSession(0);
    ASSERT_TRUE(offerEncoderTestFrames(writer, 37, 320, 240, 0));
    std::fputs("written\n", stdout);
    std::fflush(stdout);
    KilledTestHelper::sayKillable();
    for (;;)
        ::pause();
}

} // namespace
} // namespace Vorazar
