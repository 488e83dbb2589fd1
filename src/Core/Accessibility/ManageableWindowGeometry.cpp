/*
 * Decides whether a frame's numbers can be computed with, and whether the window is big enough,
 * from the raw origin and size.
 */
#include "Core/Accessibility/ManageableWindowGeometry.h"

#include <cmath>

namespace Vorazar::ManageableWindowGeometry {

namespace {

// -2^63 is representable, 2^63 is not; both are exact doubles.
bool truncatesToInt64(double value)
{
    const double truncated = std::trunc(value);
    return truncated >= -9223372036854775808.0 && truncated < 9223372036854775808.0;
}

} // namespace

bool isValid(const Rect &frame)
{
    const double x = frame.origin.x, y = frame.origin.y;
    const double width = frame.size.width, height = frame.size.height;
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(width) || !std::isfinite(height))
        return false;
    if (!(width > 0) || !(height > 0))
        return false;
    // Two finite numbers can still overflow when added: an x and a width of 1e308 each give
    // infinity.
    if (!std::isfinite(x + width) || !std::isfinite(y + height))
        return false;
    return truncatesToInt64(x) && truncatesToInt64(y);
}

bool isLargeEnough(const Rect &frame)
{
    return isValid(frame) && frame.size.width >= minimumWidth && frame.size.height >= minimumHeight;
}

} // namespace Vorazar::ManageableWindowGeometry
