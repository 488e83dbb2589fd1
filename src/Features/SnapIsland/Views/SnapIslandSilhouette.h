#pragma once

#include "Features/SnapIsland/SnapIslandPresentation.h"

#include <QPainterPath>
#include <QRectF>

namespace Vorazar {

// The island's outline in a rect at the origin, y down: attached to a notch, a neck as wide as
// the notch widening through two concave shoulders into a body with radius-22 corners;
// otherwise a rectangle with continuous radius-22 corners.
namespace SnapIslandSilhouette {

inline constexpr double cornerRadius = 22;

QPainterPath path(const QRectF &rect, const SnapIslandPresentation &presentation);

} // namespace SnapIslandSilhouette

} // namespace Vorazar
