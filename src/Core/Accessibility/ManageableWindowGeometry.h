#pragma once

#include "Shared/Geometry.h"

namespace Vorazar {

// The frame rules every reader of window frames shares.
namespace ManageableWindowGeometry {

inline constexpr double minimumWidth = 80;
inline constexpr double minimumHeight = 50;

// Finite components, a positive width and height as delivered (not standardized), finite
// maximum edges, and an origin that truncates to a signed 64-bit integer.
bool isValid(const Rect &frame);
// Valid, and at least 80 by 50 points.
bool isLargeEnough(const Rect &frame);

} // namespace ManageableWindowGeometry

} // namespace Vorazar
