#pragma once

#include "Platform/ScreenStream.h"

namespace Vorazar {

namespace Platform {
class CaptureExclusions;
}

// Display streams over X11: each stream has a thread and a connection of its own that takes a
// display still (the root, or the RENDER composition under a compositing manager, read through
// MIT-SHM) at most once per minimum frame interval, with the cursor drawn at the pointer when
// asked. A frame equal to the one before is delivered as idle, without an image. While the
// configured queue depth of frames waits for the output, newer frames are dropped.
class X11ScreenStreams final : public Platform::ScreenStreams {
public:
    struct Options {
        QString displayName; // empty: $DISPLAY
        bool useSharedMemory = true;
    };

    explicit X11ScreenStreams(Options options, const Platform::CaptureExclusions *exclusions = nullptr);
    ~X11ScreenStreams() override;

    std::expected<std::unique_ptr<Platform::ScreenStream>, ErrorChain>
    makeStream(Platform::ShareableDisplay display, Platform::ScreenStreamConfiguration configuration,
               Platform::ScreenStreamOutput &output, SerialQueue &queue) override;

private:
    Options m_options;
    const Platform::CaptureExclusions *m_exclusions;
};

} // namespace Vorazar
