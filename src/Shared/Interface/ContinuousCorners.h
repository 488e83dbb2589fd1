#pragma once

#include <QPainterPath>
#include <QRectF>

namespace Vorazar {

// A rounded rectangle whose corners ease into the straight edges (curvature grows gradually
// instead of jumping as with circular arcs). `radius` is the nominal corner radius; the curve
// starts up to 1.28 radii from each corner and is limited to half of the shorter side.
QPainterPath continuousRoundedRect(const QRectF &rect, double radius);

// The same shape inset so that a stroke of `lineWidth` lies inside `rect`.
QPainterPath continuousRoundedBorder(const QRectF &rect, double radius, double lineWidth);

} // namespace Vorazar
