#pragma once

#include "Features/Diagnostics/WindowAnimationFailureReason.h"

namespace Vorazar {

// Nothing presents a staged proxy yet: a run whose stage was built and ordered in ends
// unavailable and its stage is closed, so the window service falls back to its other paths.
struct WindowProxyPresentationStandIn {
    static constexpr WindowAnimationFailureReason reason = WindowAnimationFailureReason::stageUnavailable;
};

} // namespace Vorazar
