#pragma once

#include "Shared/Geometry.h"

namespace Vorazar {

// Rectangle rules shared by all animation geometry. Frames are points in one of three spaces:
// accessibility (origin top left of the primary display, y down), Cocoa (origin bottom left,
// y up) and stage-local (Cocoa orientation, origin at the stage display's bottom left).
namespace WindowProxyAnimationGeometry {

// Not null, not infinite, every component finite, positive width and height.
bool isUsable(const Rect &rect);

// Both frames usable, the tolerance finite and not negative, and min x, min y, width and
// height each within the tolerance.
bool framesApproximatelyMatch(const Rect &a, const Rect &b, double tolerance);

// The primary display height links the two global spaces; the formula is its own inverse:
// (minX, H - maxY, width, height) of the standardized rectangle.
Rect cocoaRect(const Rect &accessibilityRect, double primaryDisplayHeight);
Rect accessibilityRect(const Rect &cocoaRect, double primaryDisplayHeight);

} // namespace WindowProxyAnimationGeometry

} // namespace Vorazar
