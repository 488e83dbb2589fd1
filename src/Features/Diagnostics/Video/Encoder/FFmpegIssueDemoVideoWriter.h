#pragma once

#include "Features/Diagnostics/Video/IssueDemoVideoWriter.h"

#include <functional>
#include <memory>

namespace Vorazar {

// Writes H.264 (libx264, High profile, no B-frames) into a fragmented MPEG-4 file with
// libavformat, in fragments of at most the configured duration, so that a file cut short plays
// up to its last fragment. Frames are converted from BGRA to NV12 (video range) and encoded on a
// thread of the writer's own behind a queue of two frames: while it is full the writer is not
// ready for more, so a late frame is dropped by the caller and memory stays bounded.
//
// What libav and the encoder report about the writer's own work goes to its debug log (from the
// encoding thread too), never to the terminal.
class FFmpegIssueDemoVideoWriter final : public IssueDemoVideoWriter {
public:
    // Takes one line; called from any thread. None: the lines are dropped.
    using DebugLog = std::function<void(const QString &line)>;

    explicit FFmpegIssueDemoVideoWriter(QString filePath, DebugLog debugLog = {});
    ~FFmpegIssueDemoVideoWriter() override;

    static IssueDemoVideoWriterFactory factory(DebugLog debugLog = {});
    // Frames waiting for the encoder at most.
    static constexpr int queueCapacity = 2;

    bool addVideoInput(const IssueDemoVideoSettings &settings) override;
    bool startWriting() override;
    void startSession(double sourceTime) override;
    bool isReadyForMoreMediaData() const override;
    bool append(const QImage &image, double presentationTime) override;
    void markInputAsFinished() override;
    void finishWriting(std::function<void()> completion) override;
    void cancelWriting() override;
    Status status() const override;
    std::optional<ErrorChain> error() const override;

private:
    struct Encoder;
    std::unique_ptr<Encoder> m_encoder;
};

} // namespace Vorazar
