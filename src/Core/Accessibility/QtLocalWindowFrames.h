#pragma once

#include "Core/Accessibility/LocalWindowFrames.h"

namespace Vorazar {

// Our own windows are the application's top-level Qt windows, found by their native window
// number. Frames are outer frames (decorations included), converted from Qt's virtual-desktop
// coordinates with the primary screen's top left as the origin of the accessibility space.
class QtLocalWindowFrames final : public LocalWindowFrames {
public:
    std::optional<Rect> frame(std::uint32_t windowNumber) override;
    void setFrame(std::uint32_t windowNumber, const Rect &frame) override;
    double primaryDisplayHeight() override;
};

} // namespace Vorazar
