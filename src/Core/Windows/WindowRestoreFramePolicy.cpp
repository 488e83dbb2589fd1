/*
 * Computes where a window goes when it gets its remembered size back, either under the pointer or
 * centred on its old top edge.
 */
#include "Core/Windows/WindowRestoreFramePolicy.h"

#include <algorithm>
#include <cmath>

namespace Vorazar {

Rect WindowRestoreFramePolicy::frameRestoring(Size size, Point grabbedAt, const Rect &frame, Point pointer)
{
    // Grabbed 750 into a width of 1000 gives 0.75, so a new width of 400 starts 300 left of the
    // pointer.
    double fx = frame.width() > 0 ? (grabbedAt.x - frame.minX()) / frame.width() : 0.5;
    fx = std::isfinite(fx) ? std::clamp(fx, 0.0, 1.0) : 0.5;
    double dy = grabbedAt.y - frame.minY();
    dy = std::isfinite(dy) ? std::clamp(dy, 0.0, std::max(0.0, size.height)) : 0.0;
    return {pointer.x - fx * size.width, pointer.y - dy, size.width, size.height};
}

Rect WindowRestoreFramePolicy::frameRestoringKeepingTopCenter(Size size, const Rect &frame)
{
    return {frame.midX() - 0.5 * size.width, frame.minY(), size.width, size.height};
}

} // namespace Vorazar
