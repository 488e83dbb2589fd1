#pragma once

#include "Core/Overlays/LayerPath.h"
#include "Shared/Geometry.h"

#include <QList>

namespace Vorazar {

// The mask that shows a surface's backdrop only over chosen frames. Pure.
namespace WindowProxyBackdropMask {

// The stage frames as plain rectangles in the coordinates of a backdrop layer placed at
// frameInStage; overlapping frames show their union, an empty list hides the whole backdrop.
LayerPath path(const QList<Rect> &stageFrames, const Rect &frameInStage);

} // namespace WindowProxyBackdropMask

} // namespace Vorazar
