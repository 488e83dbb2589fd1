#pragma once

#include "Features/Layouts/WindowAction.h"
#include "Shared/Geometry.h"

#include <optional>

// Where a fixed layout's window sits inside a miniature: the same cells as real placements, with
// the margin and the divider given apart and no cap on the centre. View coordinates (y down).
namespace Vorazar::LayoutPreviewGeometry {

// The frame of the action inside `rect` inset by `contentInset`, neighbours `divider` apart.
// Nothing for the actions without a fixed frame, for a rect that is not finite or has no positive
// size, for a negative or NaN inset or divider, and when the inset area is not wider and taller
// than twice the divider.
std::optional<Rect> frame(WindowAction action, const Rect &rect, double contentInset, double divider);

} // namespace Vorazar::LayoutPreviewGeometry
