#pragma once

#include "Core/Overlays/LayerPath.h"
#include "Shared/Geometry.h"

#include <QList>

#include <optional>

namespace Vorazar {

// Where a stage surface shows its backdrop: the image layers and the mask that shows them only
// over chosen frames. Pure.
namespace WindowProxyBackdropLayout {

// The frame of a captured backdrop's image layer in the coordinates of a backdrop layer placed
// at backdropLayerFrame (stage space) on a stage at stageFrameCocoa; none when the backdrop
// (accessibility space) does not meet the surface's screen (Cocoa space).
std::optional<Rect> imageFrame(const Rect &backdropFrame, double primaryDisplayHeight, const Rect &screenFrame,
                               const Rect &stageFrameCocoa, const Rect &backdropLayerFrame);

// The stage frames as plain rectangles in the coordinates of a backdrop layer placed at
// frameInStage; overlapping frames show their union, an empty list hides the whole backdrop.
LayerPath path(const QList<Rect> &stageFrames, const Rect &frameInStage);

} // namespace WindowProxyBackdropLayout

} // namespace Vorazar
