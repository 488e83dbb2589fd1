/*
 * Reduces the timings of a proxy transition to the values its reports carry, keeping an unmeasured
 * time distinct from zero.
 */
#include "Features/Animations/WindowProxyAnimationTimings.h"

namespace Vorazar {

std::optional<WindowTransitionPhases>
WindowProxyAnimationTimings::phases(const std::optional<WindowProxyAnimationTimings> &timings)
{
    if (!timings)
        return std::nullopt;
    return WindowTransitionPhases::make(timings->preflight, timings->capture, timings->stage, timings->presentation);
}

std::optional<double> WindowProxyAnimationTimings::tilingPreparation(bool canAttemptCompositor,
                                                                     bool reusesPresentedStage, double elapsed)
{
    // Tested before reuse, so a presented stage gives no value, rather than 0, when the compositor
    // cannot be attempted.
    if (!canAttemptCompositor)
        return std::nullopt;
    if (reusesPresentedStage)
        return 0.0;
    return elapsed;
}

} // namespace Vorazar
