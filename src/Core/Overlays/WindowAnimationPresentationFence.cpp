/*
 * Remembers when the first refresh with the content is due and passes from that time on.
 */
#include "Core/Overlays/WindowAnimationPresentationFence.h"

#include <cmath>

namespace Vorazar {

bool WindowAnimationPresentationFence::observe(double timestamp, double targetTimestamp, bool hasPresentation)
{
    if (!std::isfinite(timestamp) || !std::isfinite(targetTimestamp) || targetTimestamp <= timestamp)
        return false;
    if (!hasPresentation) {
        nextFrame.reset();
        return false;
    }
    if (!nextFrame) {
        nextFrame = targetTimestamp;
        return false;
    }
    // Armed by a refresh at 1.00 with target 1.02, it passes at 1.02.
    return timestamp >= *nextFrame;
}

} // namespace Vorazar
