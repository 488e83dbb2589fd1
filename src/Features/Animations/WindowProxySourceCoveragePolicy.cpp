/*
 * Decides by size and intersection alone whether one display's stage can hold a frame.
 */
#include "Features/Animations/WindowProxySourceCoveragePolicy.h"

#include <algorithm>
#include <cmath>

namespace Vorazar::WindowProxySourceCoveragePolicy {

bool canStage(const Rect &sourceFrame, const Rect &on, const QList<Rect> &otherDisplayFrames)
{
    const double width = sourceFrame.width(), height = sourceFrame.height();
    if (!std::isfinite(width) || !std::isfinite(height) || !(width > 0) || !(height > 0))
        return false;
    // The display passed as `on` must not also be in otherDisplayFrames, or a frame that meets it
    // is refused below.
    if (!on.intersects(sourceFrame))
        return false;
    return std::none_of(otherDisplayFrames.cbegin(), otherDisplayFrames.cend(),
                        [&](const Rect &other) { return other.intersects(sourceFrame); });
}

} // namespace Vorazar::WindowProxySourceCoveragePolicy
