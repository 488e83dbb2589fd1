/*
 * Limits a late blend to the time left: 0.05 s before the later end gives 0.05, 0.3 s gives 0.08.
 */
#include "Features/Animations/Proxy/WindowProxyRenderHandoff.h"

#include <algorithm>

namespace Vorazar {

double WindowProxyRenderHandoff::remainingBlendDuration(double motionEndsAt, double now) const
{
    const double end = std::max(motionEndsAt, endsAt.value_or(0));
    return std::clamp(end - now, 0.0, maximumBlendDuration);
}

} // namespace Vorazar
