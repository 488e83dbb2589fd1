/*
 * Works through a chain of refusals on the frames before and after a resize and ends with the one
 * test that can answer yes. Unusable frames are refused before the edges are compared.
 */
#include "Features/TilingAnimation/WindowTilingResizeVerificationPolicy.h"

#include "Features/Animations/WindowProxyAnimationGeometry.h"

#include <algorithm>
#include <cmath>

namespace Vorazar::WindowTilingResizeVerificationPolicy {

bool acceptsHeightClamp(const Rect &sourceBeforeResize, const Rect &observed, const Rect &target,
                        const Rect &displayFrame, const Rect &constraintFrame, const QList<Rect> &otherDisplayFrames,
                        bool hasRecoveringResize)
{
    if (!hasRecoveringResize)
        return false;
    const auto usable = [](const Rect &frame) { return WindowProxyAnimationGeometry::isUsable(frame); };
    const Rect &b = sourceBeforeResize;
    const Rect &o = observed;
    const Rect &t = target;
    if (!usable(b) || !usable(o) || !usable(t) || !usable(displayFrame) || !usable(constraintFrame)
        || !std::all_of(otherDisplayFrames.cbegin(), otherDisplayFrames.cend(), usable))
        return false;
    if (!displayFrame.insetBy(-1, -1).contains(constraintFrame) || !constraintFrame.insetBy(-1, -1).contains(t))
        return false;
    if (std::abs(o.minX() - b.minX()) > 1 || std::abs(o.minY() - b.minY()) > 1)
        return false;
    if (std::abs(o.width() - t.width()) > 1 || !(o.height() < t.height() - 1))
        return false;
    // A frame that still equals the source shows no resize yet, so it proves no clamp.
    if (std::abs(o.width() - b.width()) <= 1 && std::abs(o.height() - b.height()) <= 1)
        return false;
    // The third frame is the observed size at the target origin, where the window stands once it
    // is moved.
    const Rect passed[] = {b, o, Rect{t.origin, o.size}, t};
    for (const auto &frame : passed) {
        for (const auto &other : otherDisplayFrames) {
            if (other.intersects(frame))
                return false;
        }
    }
    // With an edge at 900, an observed top of 500 and a target height of 600, 400 points are
    // visible, so an observed height of 399 to 401 is accepted.
    for (const double edge : {displayFrame.maxY(), constraintFrame.maxY()}) {
        const double visible = std::min(edge - o.minY(), t.height());
        if (visible > 0 && visible < t.height() - 1 && std::abs(o.height() - visible) <= 1)
            return true;
    }
    return false;
}

} // namespace Vorazar::WindowTilingResizeVerificationPolicy
