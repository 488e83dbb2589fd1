#pragma once

#include "Core/Windows/NativeWindowTilingPlacement.h"
#include "Features/Animations/MotionVector.h"
#include "Features/Animations/WindowProxyRetargetReservation.h"
#include "Features/Animations/WindowTransitionPolicy.h"
#include "Features/Diagnostics/WindowTransitionIdentifier.h"
#include "Platform/AXValue.h"
#include "Shared/Geometry.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace Vorazar {

// One frame change handed to the window service's transition chooser; frames in the
// accessibility space.
struct WindowFrameTransitionRequest {
    Rect start;
    Rect target;
    Platform::AXElement element;
    WindowTransitionIdentifier transition;
    double requestedAt = 0; // uptime
    bool isExplicitDisplayMove = false;
    std::optional<std::uint32_t> preferredWindowID;
    std::optional<WindowProxyRetargetReservation> retargetReservation;
    bool requiresSerializedCommit = false;
    bool allowsWindowProxy = true;
    WindowTransitionFallbackMode fallbackMode = WindowTransitionFallbackMode::sampledAX;
    std::function<NativeWindowTilingPlacement()> nativeRecovery;
    std::optional<MotionVector> releaseVelocity;
    std::optional<MotionVector> assistingDirection;
    // Called when an immediate write is done, with whether it succeeded.
    std::function<void(bool)> onImmediateCompletion;
};

} // namespace Vorazar
