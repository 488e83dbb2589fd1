#pragma once

#include "Shared/Geometry.h"

namespace Vorazar {

// (minX, H - maxY, width, height): one formula converts a frame both ways between the y-up
// screen space and the y-down accessibility space of a primary display H points high.
inline Rect flipped(const Rect &rect, double primaryHeight)
{
    const Rect s = rect.standardized();
    return {s.minX(), primaryHeight - s.maxY(), s.width(), s.height()};
}

} // namespace Vorazar
