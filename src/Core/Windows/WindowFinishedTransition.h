#pragma once

#include "Features/Animations/WindowProxyAnimationTimings.h"
#include "Features/Diagnostics/WindowTransitionOutcome.h"
#include "Platform/AXValue.h"
#include "Shared/Geometry.h"

#include <optional>

namespace Vorazar {

// How a transition whose path ran to its end went.
struct WindowFinishedTransition {
    bool succeeded = false;
    std::optional<Rect> targetFrame;
    std::optional<Rect> observedFrame;
    std::optional<double> recoveryDuration; // seconds
    std::optional<WindowPlacementOutcome> placementOverride; // default: placed or failed
    std::optional<WindowProxyAnimationTimings> timingsOverride;
    // The window written; a write the window manager had not carried out is looked at again for
    // a while, and its landing is logged when it comes late.
    std::optional<Platform::AXElement> window;
};

// A window as read when its transition was cut short.
struct WindowObservedFrame {
    Platform::AXElement window;
    Rect frame;
};

} // namespace Vorazar
