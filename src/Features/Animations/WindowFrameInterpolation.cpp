/*
 * Blends origin and size between two frames with one eased factor, so all four values start and
 * arrive together.
 */
#include "Features/Animations/WindowFrameInterpolation.h"

namespace Vorazar::WindowFrameInterpolation {

Rect frame(const Rect &from, const Rect &to, double progress)
{
    double u = 0;
    if (progress >= 1)
        u = 1;
    else if (progress >= 0)
        u = progress;
    // Slow at both ends: u = 0.25 gives 2.5 * 0.0625 = 0.15625, and u = 0.5 gives exactly 0.5.
    const double e = (3 - 2 * u) * u * u;
    return {from.minX() + (to.minX() - from.minX()) * e, from.minY() + (to.minY() - from.minY()) * e,
            from.width() + (to.width() - from.width()) * e, from.height() + (to.height() - from.height()) * e};
}

} // namespace Vorazar::WindowFrameInterpolation
