/*
 * Sets up a recorder with two simulated displays, and gives tests short ways to start it, feed it
 * samples, stop it and read back its report. Samples go through the simulated streams to the
 * recorder's sinks and on to scripted writers, and the report is parsed from the file that stop
 * leaves in a temporary folder. Reports are therefore empty until stop has run.
 */
#pragma once

#include "Features/Diagnostics/Video/IssueDemoScreenRecorder.h"
#include "Features/Diagnostics/Video/ScriptedIssueDemoVideoWriter.h"
#include "Platform/Sim/SimDesktop.h"
#include "Platform/Sim/SimDisplay.h"
#include "Platform/Sim/SimScreenCapture.h"
#include "Platform/Sim/SimScreenStreams.h"
#include "Shared/VirtualScheduler.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace Vorazar {

// Two Sim displays (A = 7, named "left" by the desktop, 1440 x 900 at 2x, then B = 3, 1280 x 800
// at 1x, with the Sim's default name "Display 3"), their streams on the virtual clock and scripted
// writers.
class IssueDemoVideoFixture : public ::testing::Test {
protected:
    static constexpr std::uint32_t displayA = 7;
    static constexpr std::uint32_t displayB = 3;
    // Sample times are on the same scale: a frame at 1001 is one second into the recording.
    static constexpr double startedUptime = 1000.0;

    IssueDemoVideoFixture()
    {
        desktop.addDisplay({.frame = {0, 0, 1440, 900}, .id = displayA, .scale = 2, .name = QStringLiteral("left")});
        desktop.addDisplay({.frame = {1440, 0, 1280, 800}, .id = displayB, .scale = 1});
        // Keeps the streams silent, so a test's sample counts come only from what it delivers. A
        // test that wants frames from the virtual clock turns this back on.
        streams.setDeliversFrames(false);
    }

    std::expected<QList<IssueDemoCaptureInfo>, ErrorChain> start()
    {
        // Runs the event loop until the task has finished, so tests can use the result directly.
        return QCoro::waitFor(recorder.startCaptures(folder.path(), startedUptime));
    }
    QStringList stop() { return QCoro::waitFor(recorder.stop()); }

    static Platform::ScreenSample frame(double time,
                                        Platform::ScreenFrameStatus status = Platform::ScreenFrameStatus::complete)
    {
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        return {status, time, image};
    }
    void deliver(std::uint32_t display, QList<Platform::ScreenSample> samples)
    {
        // A failed assertion leaves only this helper, and the calling test goes on.
        for (auto &sample : samples)
            ASSERT_TRUE(streams.deliver(display, sample));
    }

    QString reportPath() const { return QDir(folder.path()).filePath(QStringLiteral("video-diagnostics.json")); }
    QByteArray reportText() const
    {
        QFile file(reportPath());
        // A missing file reads as empty text, which leads to an empty list of reports.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QList<IssueDemoVideoDiagnostics> reports() const
    {
        QList<IssueDemoVideoDiagnostics> list;
        const auto array = JsonCoding::parseArray(reportText());
        if (!array)
            return list;
        // Objects that do not parse are left out, so a test should check the list's size before
        // indexing it.
        for (const auto &element : *array)
            if (auto report = IssueDemoVideoDiagnostics::fromJson(element.toObject()))
                list.append(*report);
        return list;
    }

    // The order matters: members are built from top to bottom and take the earlier ones as
    // arguments. The recorder comes last, so it is destroyed before the things it was given.
    VirtualScheduler scheduler;
    SimDesktop desktop{&scheduler};
    SimScreenCapture capture{desktop, &scheduler};
    SimScreenStreams streams{scheduler};
    ScriptedIssueDemoVideoWriters writers;
    QTemporaryDir folder;
    IssueDemoScreenRecorder recorder{capture, streams, writers.factory()};
};

} // namespace Vorazar
