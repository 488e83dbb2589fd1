#pragma once

#include "Features/Diagnostics/WindowAnimationFailureReason.h"

#include <optional>

namespace Vorazar::WindowTransitionEligibility {

// The facts about one move that decide, before anything is captured, whether it may use the
// proxy animation.
struct Input {
    bool accessibilityGranted = false;
    bool animationsEnabled = false;
    bool reduceMotion = false;
    bool isExplicitDisplayMove = false;
    bool isSameDisplay = false;
    bool screenRecordingGranted = false;
    bool isProxyEligible = false;
    bool isFrameSettable = false;
    bool isSourceOnDisplay = false; // the start frame can be staged on its own display
    bool hasWindowID = false;
    bool hasSourceDisplay = false;
    bool allowsWindowProxy = false;
    bool coversDisplayMove = false; // a display coverage can stage every display the move crosses

    bool operator==(const Input &) const = default;
};

// The first check that fails, or nothing when the move may use the proxy animation.
std::optional<WindowAnimationFailureReason> compositorIneligibilityReason(const Input &input);

} // namespace Vorazar::WindowTransitionEligibility
