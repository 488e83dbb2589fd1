#pragma once

#include "Features/Diagnostics/IssueDemoScreenRecording.h"
#include "Features/Diagnostics/Video/IssueDemoVideoWriter.h"
#include "Platform/ScreenStream.h"
#include "Shared/Lifetime.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace Vorazar {

class IssueDemoVideoSink;

// Films every display the capture lists at start into a video of its own (one stream, sink and
// writer per display) and, at stop, writes video-diagnostics.json beside the videos. Main
// thread only; the frames are written on each display's own queue.
class IssueDemoScreenRecorder final : public IssueDemoScreenRecording {
public:
    IssueDemoScreenRecorder(Platform::ScreenCapture &capture, Platform::ScreenStreams &streams,
                            IssueDemoVideoWriterFactory writers);
    ~IssueDemoScreenRecorder() override;

    // The seam's start: the error's own description on failure.
    QCoro::Task<std::expected<QList<IssueDemoCaptureInfo>, QString>> start(QString outputDirectory,
                                                                           double startedUptime) override;
    QCoro::Task<QStringList> stop() override;
    void setWriteFailureHandler(std::function<void(QString fileName, QString error)> handler) override
    {
        m_writeFailed = std::move(handler);
    }

    // start with the whole error. Every display starts, or none: on failure what had started is
    // stopped and finished first.
    QCoro::Task<std::expected<QList<IssueDemoCaptureInfo>, ErrorChain>> startCaptures(QString outputDirectory,
                                                                                      double startedUptime);

    bool isRecording() const { return !m_captures.empty() || m_starting; }
    const std::optional<QString> &outputDirectory() const { return m_outputDirectory; }
    QList<IssueDemoCaptureInfo> captureInfos() const;

    // The stream settings of a display filmed at width x height.
    static Platform::ScreenStreamConfiguration streamConfiguration(int width, int height);

private:
    struct DisplayCapture {
        // The sink before the stream: the stream refers to it, so it goes first.
        std::unique_ptr<IssueDemoVideoSink> sink;
        std::unique_ptr<Platform::ScreenStream> stream;
        IssueDemoCaptureInfo info;
    };

    static QCoro::Task<> undo(std::vector<DisplayCapture> started);
    // The sink's failure handler of the video `fileName`: posts to m_writeFailed.
    std::function<void(const ErrorChain &)> failureHandler(const QString &fileName) const;

    Platform::ScreenCapture &m_capture;
    Platform::ScreenStreams &m_streams;
    IssueDemoVideoWriterFactory m_writers;
    std::vector<DisplayCapture> m_captures;
    std::optional<QString> m_outputDirectory;
    bool m_starting = false;
    std::function<void(QString, QString)> m_writeFailed;
    Lifetime m_lifetime;
};

} // namespace Vorazar
