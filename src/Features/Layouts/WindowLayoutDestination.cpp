/*
 * Turns layout and tiling results into frames on whole points, and finds which layout a given
 * frame already has. Placement and matching share quantizedFrame() and the center rule in frame(),
 * so a window is compared with the same numbers it was placed by. This holds only while both are
 * given the same visible frame and gap, as nothing is remembered between calls.
 */
#include "Features/Layouts/WindowLayoutDestination.h"

#include "Features/Layouts/LayoutCalculator.h"
#include "Features/Layouts/WindowTilingCalculator.h"

#include <algorithm>
#include <cmath>

namespace Vorazar::WindowLayoutDestination {

namespace {

// NaN fails the comparison and so becomes 0, as a negative length does.
double nonNegative(double length) { return length >= 0 ? length : 0; }

// Origin and size within the tolerance; any difference that is not a number fails.
bool matches(const Rect &candidate, const Rect &frame, double tolerance)
{
    return tolerance >= std::abs(candidate.minX() - frame.minX())
        && tolerance >= std::abs(candidate.minY() - frame.minY())
        && tolerance >= std::abs(candidate.width() - frame.width())
        && tolerance >= std::abs(candidate.height() - frame.height());
}

} // namespace

Rect quantized(const Rect &rect)
{
    if (rect.isNull())
        return Rect::null();
    // std::round takes halves away from zero.
    const Rect r = rect.standardized();
    // Touching cells from 0 to 33.4 and from 33.4 to 66.8 become 0 to 33 and 33 to 67: widths 33
    // and 34 with one shared edge.
    const double x0 = std::round(r.origin.x);
    const double y0 = std::round(r.origin.y);
    const double x1 = std::round(r.origin.x + r.size.width);
    const double y1 = std::round(r.origin.y + r.size.height);
    return {x0, y0, nonNegative(x1 - x0), nonNegative(y1 - y0)};
}

std::optional<Rect> quantizedFrame(WindowAction action, const Rect &visibleFrame, double gap)
{
    const std::optional<Rect> layout = LayoutCalculator::frame(action, visibleFrame, gap);
    if (!layout)
        return std::nullopt;
    return quantized(*layout);
}

std::optional<Rect> frame(WindowAction action, const Rect &currentFrame, const Rect &visibleFrame, double gap)
{
    std::optional<Rect> destination = quantizedFrame(action, visibleFrame, gap);
    if (!destination || action != WindowAction::center)
        return destination;

    // A window whose frame could not be read has no size to keep.
    if (!currentFrame.isFinite())
        return std::nullopt;
    const double g = LayoutCalculator::effectiveGap(gap);
    // On a visible frame of 1000 by 800 at the origin with g = 10, a 1200 by 500 window becomes
    // 980 by 500 at (10, 150).
    const double width = std::min(visibleFrame.width() - 2 * g, currentFrame.width());
    const double height = std::min(visibleFrame.height() - 2 * g, currentFrame.height());
    return quantized(Rect(visibleFrame.midX() - width / 2, visibleFrame.midY() - height / 2, width, height));
}

QList<Rect> tilingFrames(WindowTilingArrangement arrangement, int windowCount, const Rect &visibleFrame, double gap)
{
    QList<Rect> result = WindowTilingCalculator::frames(arrangement, windowCount, visibleFrame, gap);
    for (Rect &tile : result)
        tile = quantized(tile);
    return result;
}

std::optional<WindowAction> matchingLayout(const Rect &frame, const Rect &visibleFrame, double gap, double tolerance)
{
    // A negative or NaN tolerance becomes 0, which still lets an exact match through.
    const double t = tolerance >= 0 ? tolerance : 0;
    for (WindowAction action : allWindowActions) {
        if (!hasFixedWindowFrame(action) || action == WindowAction::center)
            continue;
        const std::optional<Rect> candidate = quantizedFrame(action, visibleFrame, gap);
        if (candidate && matches(*candidate, frame, t))
            return action;
    }
    // The frame stands in as the current window, so a size that fits is kept and the position
    // decides. The qualified name is needed because the parameter `frame` hides the function.
    const std::optional<Rect> centered = WindowLayoutDestination::frame(WindowAction::center, frame, visibleFrame, gap);
    if (centered && matches(*centered, frame, t))
        return WindowAction::center;
    return std::nullopt;
}

} // namespace Vorazar::WindowLayoutDestination
