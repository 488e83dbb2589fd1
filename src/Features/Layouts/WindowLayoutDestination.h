#pragma once

#include "Features/Layouts/WindowAction.h"
#include "Features/Layouts/WindowTilingArrangement.h"
#include "Shared/Geometry.h"

#include <QList>

#include <optional>

// Where placements actually put windows: layout frames snapped to whole points, the center
// placement that keeps a window's size, and the reverse question of which layout a frame occupies.
namespace Vorazar::WindowLayoutDestination {

// Snaps the four edges (not the size) to whole points, halves away from zero, so cells that touch
// keep touching. A size that comes out negative or not a number becomes 0.
Rect quantized(const Rect &rect);

// LayoutCalculator::frame, quantized.
std::optional<Rect> quantizedFrame(WindowAction action, const Rect &visibleFrame, double gap);

// The destination of a placement: quantizedFrame, except that center keeps the window's current
// size (no larger than the visible frame less twice the gap) and centres it on the visible frame.
// Nothing where quantizedFrame gives nothing, and for center when the current frame is not finite.
std::optional<Rect> frame(WindowAction action, const Rect &currentFrame, const Rect &visibleFrame, double gap);

// WindowTilingCalculator::frames, each quantized.
QList<Rect> tilingFrames(WindowTilingArrangement arrangement, int windowCount, const Rect &visibleFrame, double gap);

// The fixed layout the frame occupies within the tolerance (origin and size compared; the frame
// itself is not snapped). The first match in declaration order wins; center is tried last, by the
// size-keeping rule, so any window sitting in the middle counts as centred.
std::optional<WindowAction> matchingLayout(const Rect &frame, const Rect &visibleFrame, double gap, double tolerance);

} // namespace Vorazar::WindowLayoutDestination
