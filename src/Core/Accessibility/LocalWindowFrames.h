#pragma once

#include "Shared/Geometry.h"

#include <cstdint>
#include <optional>

namespace Vorazar {

// This process's own top-level windows, which the window accessibility executor reads and moves
// directly instead of through accessibility (a call into our own process from the executor
// would only wait for the main thread). Frames are in the Cocoa space (origin at the bottom left
// of the primary display, y up). Main thread only.
class LocalWindowFrames {
public:
    virtual ~LocalWindowFrames() = default;

    // The frame of our window with this window-server number; absent when none matches.
    virtual std::optional<Rect> frame(std::uint32_t windowNumber) = 0;
    // Moves and resizes our window at once, without animation or redisplay.
    virtual void setFrame(std::uint32_t windowNumber, const Rect &frame) = 0;
    // The primary display's height, which links the Cocoa and the accessibility space.
    virtual double primaryDisplayHeight() = 0;
};

} // namespace Vorazar
