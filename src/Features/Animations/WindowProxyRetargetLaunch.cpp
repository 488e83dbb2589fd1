/*
 * Bounds the duration of a resumed proxy motion, with not-a-number handled apart.
 */
#include "Features/Animations/WindowProxyRetargetLaunch.h"

#include "Features/Animations/WindowTransitionPolicy.h"

#include <cmath>

namespace Vorazar::WindowProxyRetargetMotion {

double duration(double requested)
{
    // Comparisons with NaN are false, so clamping alone cannot be relied on to bound it.
    if (std::isnan(requested))
        return WindowTransitionPolicy::durationFloor;
    return WindowTransitionPolicy::clampedDuration(requested);
}

} // namespace Vorazar::WindowProxyRetargetMotion
