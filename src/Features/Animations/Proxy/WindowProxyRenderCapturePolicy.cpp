/*
 * Compares window frames, leaving the tolerance for position and size to the commit-frame rules.
 */
#include "Features/Animations/Proxy/WindowProxyRenderCapturePolicy.h"

#include "Features/Animations/WindowAnimationCommitFrames.h"

#include <cmath>

namespace Vorazar {

namespace WindowProxyRenderCapturePolicy {

bool accepts(const Rect &frame, const Rect &expected)
{
    return WindowAnimationCommitFrames::accepts(frame, expected, {});
}

bool needsRedraw(const Rect &from, const Rect &to)
{
    // The comparison is strict: going from 800 to 801 points wide needs no redraw, 802 does.
    return std::abs(from.width() - to.width()) > 1 || std::abs(from.height() - to.height()) > 1;
}

} // namespace WindowProxyRenderCapturePolicy

} // namespace Vorazar
