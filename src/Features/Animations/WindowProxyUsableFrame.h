#pragma once

#include "Features/Animations/WindowProxyAnimationGeometry.h"
#include "Shared/Geometry.h"

#include <cmath>

namespace Vorazar {

// A usable frame (not null, not infinite, finite components, positive size) whose far edges are
// finite too: a huge origin plus a huge size can overflow.
inline bool isUsableWithFiniteEdges(const Rect &rect)
{
    return WindowProxyAnimationGeometry::isUsable(rect) && std::isfinite(rect.maxX()) && std::isfinite(rect.maxY());
}

} // namespace Vorazar
