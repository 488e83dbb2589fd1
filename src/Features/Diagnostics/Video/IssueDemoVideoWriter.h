#pragma once

#include "Shared/ErrorChain.h"

#include <QImage>
#include <QString>

#include <expected>
#include <functional>
#include <memory>
#include <optional>

namespace Vorazar {

// How one display's video is encoded.
struct IssueDemoVideoSettings {
    int width = 2;
    int height = 2;
    // Bits per second.
    std::int64_t averageBitRate = 2'500'000;
    int expectedFrameRate = 12;
    // A key frame at least every this many frames.
    int maxKeyFrameInterval = 24;
    bool allowFrameReordering = false;
    // Seconds of video per fragment of the file.
    double fragmentDuration = 1.0;

    bool operator==(const IssueDemoVideoSettings &) const = default;
};

// The fragmented MPEG-4 writer of one video, with an asset writer's operations. Called from one
// thread at a time (the sink's queue); finishWriting's completion may come from another thread.
class IssueDemoVideoWriter {
public:
    // The status codes reports carry.
    enum class Status { unknown = 0, writing = 1, completed = 2, failed = 3, cancelled = 4 };

    virtual ~IssueDemoVideoWriter() = default;

    // Adds the single video input; false when the writer cannot take it.
    virtual bool addVideoInput(const IssueDemoVideoSettings &settings) = 0;
    // Opens the file for writing; false (and error() says why, where it knows) on failure.
    virtual bool startWriting() = 0;
    // Frame times are measured from here (seconds on the uptime clock).
    virtual void startSession(double sourceTime) = 0;
    // False while frames wait for the encoder: a frame offered then is dropped by the caller.
    virtual bool isReadyForMoreMediaData() const = 0;
    // Queues one BGRA frame at its time; false (and error()) on failure.
    virtual bool append(const QImage &image, double presentationTime) = 0;
    virtual void markInputAsFinished() = 0;
    // Ends the file; the completion runs once it is written or failed.
    virtual void finishWriting(std::function<void()> completion) = 0;
    // Abandons the file.
    virtual void cancelWriting() = 0;
    virtual Status status() const = 0;
    virtual std::optional<ErrorChain> error() const = 0;
};

// Creates the writer of a file; the error when it cannot.
using IssueDemoVideoWriterFactory =
    std::function<std::expected<std::unique_ptr<IssueDemoVideoWriter>, ErrorChain>(QString filePath)>;

} // namespace Vorazar
