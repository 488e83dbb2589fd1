#pragma once

#include "Features/Layouts/WindowAction.h"
#include "Shared/Geometry.h"

#include <optional>

// Frames of the fixed single-window layouts. Rectangles are in the accessibility space (origin
// top left, y down). The gap separates a window from the visible frame's edges; neighbouring cells
// are half a gap apart.
namespace Vorazar::LayoutCalculator {

// The gap the layouts use: a negative gap or one that is not a number counts as 0.
double effectiveGap(double gap);

// The frame of a fixed layout inside the visible frame, keeping its fractions. Nothing for split
// cycles, tilings and workspace actions, for a visible frame that is not finite, and when twice the
// gap leaves no room (it reaches the visible width or height): the result is always finite and
// positive in size.
std::optional<Rect> frame(WindowAction action, const Rect &visibleFrame, double gap);

// The cell of a fixed layout inside an area that is already inset, neighbouring cells `divider`
// apart. The centre takes 0.72 x 0.78 of the area, capped at 960 x 720 points when `capCenter`.
// Nothing for the actions without a fixed frame or when an edge leaves the range of a double.
std::optional<Rect> cell(WindowAction action, const Rect &area, double divider, bool capCenter);

} // namespace Vorazar::LayoutCalculator
