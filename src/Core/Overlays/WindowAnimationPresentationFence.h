#pragma once

#include <optional>

namespace Vorazar {

// Watches successive display refreshes and passes once a refresh that was prepared while the
// content existed has been displayed. Times are seconds on the display link's clock.
struct WindowAnimationPresentationFence {
    // The target time of the first refresh that saw the content; empty until then.
    std::optional<double> nextFrame;

    // True once the content has been displayed. A refresh with non-finite times, or a target
    // not after its own time, is ignored; one without the content disarms the fence.
    bool observe(double timestamp, double targetTimestamp, bool hasPresentation);

    bool operator==(const WindowAnimationPresentationFence &) const = default;
};

} // namespace Vorazar
