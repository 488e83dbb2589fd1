/*
 * Decides from plain values (frames, pointer positions, timings) whether pointer activity is a
 * window being dragged, whether its release may snap, and whether a jump or desktop switch was a
 * warp. Nothing is remembered between calls, so the caller carries the press frame, the read count
 * and the hold times. The size check underlies the move check, and the release check uses both.
 */
#include "Features/EdgeSnap/WindowDragRecognitionPolicy.h"

#include <algorithm>
#include <cmath>

namespace Vorazar::WindowDragRecognitionPolicy {

bool tracksDrags(bool edgeSnapEnabled, bool snapIslandEnabled, bool aeroShakeEnabled)
{
    return edgeSnapEnabled || snapIslandEnabled || aeroShakeEnabled;
}

bool isTitleBarPress(Point point, const Rect &cocoaFrame)
{
    const Rect inner = cocoaFrame.insetBy(titleBarInset, titleBarInset);
    // With maxY 900 and height 800 the press must be at y 836 or higher, yet still inside the
    // inset that ends at 894. In a frame under 64 pt tall the whole inset area counts.
    return !inner.isNull() && inner.contains(point)
        && point.y >= cocoaFrame.maxY() - std::min(cocoaFrame.height(), titleBarMaximumHeight);
}

bool sizeStayedStable(const Rect &initialFrame, const Rect &currentFrame)
{
    return std::abs(currentFrame.width() - initialFrame.width()) <= frameTolerance
        && std::abs(currentFrame.height() - initialFrame.height()) <= frameTolerance;
}

bool isWindowMove(bool startedInTitleBar, const Rect &initialFrame, const Rect &currentFrame)
{
    if (!startedInTitleBar)
        return false;
    // Resizing from the left or bottom edge shifts the origin too, so a shifted origin proves a
    // move only together with a stable size.
    const bool moved = std::abs(currentFrame.minX() - initialFrame.minX()) > frameTolerance
        || std::abs(currentFrame.minY() - initialFrame.minY()) > frameTolerance;
    return moved && sizeStayedStable(initialFrame, currentFrame);
}

bool canSnapOnRelease(bool observedWindowMove, bool startedInTitleBar, const Rect &initialFrame,
                      const Rect &releaseFrame)
{
    // A move seen earlier stays valid when the window is released back where it started. That path
    // skips isWindowMove, so the title-bar and size conditions are tested here as well.
    return startedInTitleBar && sizeStayedStable(initialFrame, releaseFrame)
        && (observedWindowMove || isWindowMove(startedInTitleBar, initialFrame, releaseFrame));
}

bool pointerJumped(Point previous, Point current, const Rect &displayFrame)
{
    // Strictly more than half: on a display 1920 wide, a step of 960 is no jump and one of 961 is.
    return std::abs(current.x - previous.x) > displayFrame.width() / 2
        || std::abs(current.y - previous.y) > displayFrame.height() / 2;
}

bool findsWindowHeldInPlace(const Rect &pressFrame, const Rect &readFrame, const Rect &visibleFrame)
{
    const auto near = [](double a, double b) { return std::abs(a - b) <= frameTolerance; };
    const bool unmoved = near(pressFrame.minX(), readFrame.minX()) && near(pressFrame.minY(), readFrame.minY())
        && sizeStayedStable(pressFrame, readFrame);
    // One edge per axis must touch: a left half at full height qualifies, a window touching only
    // the left side halfway up does not.
    const bool flushSide = near(pressFrame.minX(), visibleFrame.minX()) || near(pressFrame.maxX(), visibleFrame.maxX());
    const bool flushEnd = near(pressFrame.minY(), visibleFrame.minY()) || near(pressFrame.maxY(), visibleFrame.maxY());
    return unmoved && flushSide && flushEnd;
}

bool recognitionReadCounts(bool heldInPlace, bool windowManagerHoldsTiles, double secondsSincePress)
{
    return !(heldInPlace && windowManagerHoldsTiles && secondsSincePress < heldInPlaceReadSpan);
}

bool isAtOuterEdge(Point point, const Rect &displayFrame, const QList<Rect> &displayFrames)
{
    constexpr double reach = 2;
    // A point 1 pt past the edge that lies on another display: the edge is shared.
    const auto shared = [&](Point beyond) {
        return std::any_of(displayFrames.cbegin(), displayFrames.cend(),
                           [&](const Rect &frame) { return frame.contains(beyond); });
    };
    // Distances are signed, so a point already past the edge also counts as within reach. The
    // probe keeps the pointer's other coordinate, so an edge that another display borders only in
    // part is shared only along that stretch.
    return (point.x - displayFrame.minX() <= reach && !shared({displayFrame.minX() - 1, point.y}))
        || (displayFrame.maxX() - point.x <= reach && !shared({displayFrame.maxX() + 1, point.y}))
        || (point.y - displayFrame.minY() <= reach && !shared({point.x, displayFrame.minY() - 1}))
        || (displayFrame.maxY() - point.y <= reach && !shared({point.x, displayFrame.maxY() + 1}));
}

bool isEdgeWarp(bool pointerJumped, bool zoneHeld, std::optional<double> outerEdgeHold, bool displayChanged)
{
    const bool heldAtOuterEdge = outerEdgeHold && *outerEdgeHold >= minimumEdgeWarpHold;
    // After a change of display, a held zone needs 0.25 s at an outer edge: 0.3 passes, 0.1 does
    // not.
    return pointerJumped || (zoneHeld && (heldAtOuterEdge || !displayChanged));
}

bool shouldPerformAXRead(int readCount, std::optional<int> limit, std::optional<double> lastReadTime,
                         double currentTime)
{
    if (limit && readCount >= *limit)
        return false;
    // The first read has no earlier time and is never held back by the interval.
    if (lastReadTime && currentTime - *lastReadTime < minimumReadInterval)
        return false;
    return true;
}

} // namespace Vorazar::WindowDragRecognitionPolicy
