#pragma once

#include "Features/Animations/WindowProxyAnimationTimings.h"
#include "Features/Diagnostics/WindowTransitionOutcome.h"
#include "Platform/AXValue.h"
#include "Shared/Geometry.h"

#include <QList>

#include <optional>

namespace Vorazar {

// One window of a run that moves several (a tiling): where it started, its tile, and where it
// was read last (none: unread).
struct WindowReportedFrame {
    Platform::AXElement window;
    std::optional<Rect> start;
    Rect target;
    std::optional<Rect> observed;
};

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
    // A run of several windows names each; each is followed as a single window's move is.
    QList<WindowReportedFrame> windows;
};

// A window as read when its transition was cut short.
struct WindowObservedFrame {
    Platform::AXElement window;
    Rect frame;
};

} // namespace Vorazar
