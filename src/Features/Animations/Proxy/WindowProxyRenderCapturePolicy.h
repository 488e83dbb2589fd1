#pragma once

#include "Shared/Geometry.h"

namespace Vorazar {

// The rules a live render of a window is judged by. Pure.
namespace WindowProxyRenderCapturePolicy {

// Both frames usable (finite, positive sizes) and each of minimum x, minimum y, width and
// height within 4 points.
bool accepts(const Rect &frame, const Rect &expected);
// The width or the height changes by more than 1 point; a move alone never needs a redraw.
bool needsRedraw(const Rect &from, const Rect &to);

} // namespace WindowProxyRenderCapturePolicy

} // namespace Vorazar
