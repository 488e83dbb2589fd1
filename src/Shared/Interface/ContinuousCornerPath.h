#pragma once

#include <QColor>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>

class QPainter;

namespace Vorazar {

// Rounded rectangles with continuous ("squircle") corners: each corner is one cubic curve that
// starts 1.528 radii from the corner, so the edge bends into the corner gradually instead of
// meeting a circular arc. Radii are clamped so two corners never overlap; a radius of 0 (or
// NaN, or negative) gives the plain rectangle, an empty or invalid rectangle an empty path.
namespace ContinuousCornerPath {

// How far along each edge a corner of radius r reaches: 1.528 r.
inline constexpr double extentFactor = 1.528;

QPainterPath roundedRect(const QRectF &rect, double radius);
// Corners in the order top left, top right, bottom right, bottom left.
QPainterPath roundedRect(const QRectF &rect, double topLeft, double topRight, double bottomRight, double bottomLeft);
// Rounded top corners over square bottom ones: a title strip or a menu bar.
QPainterPath topRoundedRect(const QRectF &rect, double radius);
// The rounded rectangle inset so that a stroke of `lineWidth` lies inside `rect`.
QPainterPath roundedBorder(const QRectF &rect, double radius, double lineWidth);

// The soft shadow of a rounded rectangle: `color` (its alpha the shadow's opacity) fading out
// over `blurRadius` beyond the shifted edge, in rings one point apart.
void paintShadow(QPainter &painter, const QRectF &rect, double cornerRadius, const QColor &color, double blurRadius,
                 QPointF offset);

} // namespace ContinuousCornerPath

} // namespace Vorazar
