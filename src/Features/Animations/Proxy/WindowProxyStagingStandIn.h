#pragma once

#include "Features/Diagnostics/WindowAnimationFailureReason.h"

namespace Vorazar {

// The proxy stage is not in this build: a run whose capture wait has ended drops what it
// captured and ends unavailable, so the window service falls back to its other paths.
struct WindowProxyStagingStandIn {
    static constexpr WindowAnimationFailureReason reason = WindowAnimationFailureReason::stageUnavailable;
};

} // namespace Vorazar
