/*
 * Computes where a window lands when it moves between displays, and the order in which displays
 * are cycled. A move starts from the pending destination of the same window if there is one, so
 * repeated moves build on the intended place and not on a half-animated frame. The landing frame
 * keeps its relative position, and its size unless the target is too small.
 */
#include "Features/Animations/WindowAnimationDestinationPolicy.h"

#include "Features/Animations/WindowAnimationTimeline.h"

#include <algorithm>
#include <numeric>

namespace Vorazar::WindowAnimationDestinationPolicy {

std::optional<Rect> visibleFrame(const std::optional<Rect> &explicitFrame, bool isSameWindow,
                                 std::optional<quint32> destinationDisplayID,
                                 const std::function<std::optional<Rect>(quint32)> &resolve)
{
    if (explicitFrame)
        return explicitFrame;
    if (isSameWindow && destinationDisplayID && resolve)
        return resolve(*destinationDisplayID);
    return std::nullopt;
}

Rect displayMoveSource(const Rect &observedFrame, const std::optional<Rect> &pendingDestination, bool isSameWindow)
{
    if (isSameWindow && pendingDestination)
        return *pendingDestination;
    return observedFrame;
}

Rect displayMoveTarget(const Rect &committedFrame, const Rect &sourceFrame, const Rect &targetFrame, double gap)
{
    // A negative or NaN gap counts as 0.
    const double inset = gap >= 0 ? gap : 0;
    const Rect source = sourceFrame.insetBy(inset, inset);
    const Rect target = targetFrame.insetBy(inset, inset);
    // With no gap, a 500x400 window at 250,200 on a 1000x800 display at 0,0 gives 0.25 for both
    // axes. On a 2000x1000 display at 1000,0 it lands at 1500,250. The divisor of at least 1
    // prevents division by zero when the inset uses up the source.
    const double relX = (committedFrame.minX() - source.minX()) / std::max(source.width(), 1.0);
    const double relY = (committedFrame.minY() - source.minY()) / std::max(source.height(), 1.0);
    const double w = std::min(target.width(), committedFrame.width());
    const double h = std::min(target.height(), committedFrame.height());
    // The relative offset scales with the whole inset target, not with its free space; the clamp
    // below keeps the window inside.
    const auto clampX = [&](double x) { return std::min(target.maxX() - w, std::max(x, target.minX())); };
    const auto clampY = [&](double y) { return std::min(target.maxY() - h, std::max(y, target.minY())); };
    double x = clampX(target.minX() + relX * target.width());
    double y = clampY(target.minY() + relY * target.height());
    // Rounding can push the window past a fractional edge, so it is clamped again; there the edge
    // wins over whole points.
    x = clampX(WindowAnimationTimeline::rounded(x));
    y = clampY(WindowAnimationTimeline::rounded(y));
    return {x, y, w, h};
}

QList<qsizetype> displayCycleOrder(const QList<Rect> &frames)
{
    QList<qsizetype> order(frames.size());
    std::iota(order.begin(), order.end(), 0);
    // Origins 1000,0 then 0,0 then 0,900 give the order 2, 1, 0. The stable sort keeps input order
    // for displays with equal origins.
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        const double ax = frames[a].minX(), bx = frames[b].minX();
        if (ax != bx)
            return ax < bx;
        return frames[a].minY() > frames[b].minY();
    });
    return order;
}

} // namespace Vorazar::WindowAnimationDestinationPolicy
