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

} // namespace Vorazar::LayoutCalculator
