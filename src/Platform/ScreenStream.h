#pragma once

#include "Platform/ScreenCapture.h"
#include "Shared/ErrorChain.h"

#include <QCoro/QCoroTask>
#include <QImage>

#include <cmath>
#include <expected>
#include <limits>
#include <memory>

namespace Vorazar {
class SerialQueue;
}

namespace Vorazar::Platform {

// What a delivered frame holds, with the capture framework's status codes.
enum class ScreenFrameStatus {
    complete = 0, // new content
    idle = 1, // nothing changed since the last frame
    blank = 2,
    suspended = 3,
    started = 4,
    stopped = 5,
};
QString toString(ScreenFrameStatus status);

// One frame of a display stream. The image is 32-bit BGRA in memory (QImage::Format_ARGB32 or
// RGB32 on a little-endian machine); it may be null for a frame without content.
struct ScreenSample {
    ScreenFrameStatus status = ScreenFrameStatus::complete;
    // Seconds on the uptime clock; NaN when the frame has no time.
    double presentationTime = std::numeric_limits<double>::quiet_NaN();
    QImage image;
};

// The settings of one display stream.
struct ScreenStreamConfiguration {
    int width = 2;
    int height = 2;
    // At most one frame per interval, in seconds.
    double minimumFrameInterval = 1.0 / 12.0;
    // Frames waiting for the output at most; newer ones are dropped while it is full.
    int queueDepth = 4;
    bool showsCursor = true;
    bool capturesAudio = false;

    bool operator==(const ScreenStreamConfiguration &) const = default;
};

// Who receives a stream's frames. Both calls arrive on the queue the output was added with.
class ScreenStreamOutput {
public:
    virtual ~ScreenStreamOutput() = default;
    virtual void streamDidOutputSample(ScreenSample sample) = 0;
    // The stream stopped by itself with the error.
    virtual void streamDidStop(ErrorChain error) = 0;
};

// A running capture of one whole display. Start and stop are awaited on the main thread.
class ScreenStream {
public:
    virtual ~ScreenStream() = default;
    virtual QCoro::Task<std::expected<void, ErrorChain>> startCapture() = 0;
    virtual QCoro::Task<std::expected<void, ErrorChain>> stopCapture() = 0;
};

// Makes display streams. The output and queue must outlive the stream.
class ScreenStreams {
public:
    virtual ~ScreenStreams() = default;
    virtual std::expected<std::unique_ptr<ScreenStream>, ErrorChain> makeStream(ShareableDisplay display,
                                                                                ScreenStreamConfiguration configuration,
                                                                                ScreenStreamOutput &output,
                                                                                SerialQueue &queue) = 0;
};

// The domain of the platform's capture failures in an ErrorChain.
inline constexpr char screenCaptureErrorDomain[] = "Vorazar.ScreenCapture";
ErrorChain errorChain(CaptureError error);

} // namespace Vorazar::Platform
