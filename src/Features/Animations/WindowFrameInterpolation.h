#pragma once

#include "Shared/Geometry.h"

namespace Vorazar {

namespace WindowFrameInterpolation {

// The frame at a progress between two frames with smoothstep easing, read through the
// standardized frames. Progress below 0 or not a number gives the start, 1 or more the target.
// No rounding.
Rect frame(const Rect &from, const Rect &to, double progress);

} // namespace WindowFrameInterpolation

} // namespace Vorazar
