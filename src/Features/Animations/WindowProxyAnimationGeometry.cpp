#include "Features/Animations/WindowProxyAnimationGeometry.h"

#include <cmath>

namespace Vorazar::WindowProxyAnimationGeometry {

bool isUsable(const Rect &rect)
{
    if (rect.isNull() || rect.isInfinite())
        return false;
    if (!std::isfinite(rect.minX()) || !std::isfinite(rect.minY()) || !std::isfinite(rect.width())
        || !std::isfinite(rect.height()))
        return false;
    return rect.width() > 0 && rect.height() > 0;
}

bool framesApproximatelyMatch(const Rect &a, const Rect &b, double tolerance)
{
    if (!isUsable(a) || !isUsable(b) || !std::isfinite(tolerance) || !(tolerance >= 0))
        return false;
    // A not-a-number difference fails every comparison.
    return std::abs(a.minX() - b.minX()) <= tolerance && std::abs(a.minY() - b.minY()) <= tolerance
        && std::abs(a.width() - b.width()) <= tolerance && std::abs(a.height() - b.height()) <= tolerance;
}

Rect cocoaRect(const Rect &accessibilityRect, double primaryDisplayHeight)
{
    if (accessibilityRect.isNull())
        return Rect::null();
    return {accessibilityRect.minX(), primaryDisplayHeight - accessibilityRect.maxY(), accessibilityRect.width(),
            accessibilityRect.height()};
}

Rect accessibilityRect(const Rect &cocoaRect, double primaryDisplayHeight)
{
    if (cocoaRect.isNull())
        return Rect::null();
    return {cocoaRect.minX(), primaryDisplayHeight - cocoaRect.maxY(), cocoaRect.width(), cocoaRect.height()};
}

} // namespace Vorazar::WindowProxyAnimationGeometry
