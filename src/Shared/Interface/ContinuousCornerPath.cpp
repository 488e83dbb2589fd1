/*
 * Builds closed outlines from straight edges and one cubic curve per corner, and stacks such
 * outlines to paint a soft shadow. The border, top-rounded and shadow functions all go through the
 * four-radius roundedRect(), so its limits hold for them too.
 */
#include "Shared/Interface/ContinuousCornerPath.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace Vorazar::ContinuousCornerPath {

namespace {

// The control points lie this fraction of the corner's extent from the corner; with it the
// curve's midpoint meets the midpoint of a circular corner of the same radius.
constexpr double controlFraction = 0.178;

// How far a corner of radius `radius` reaches along its edges, at most half the shorter side.
double extent(double radius, const QRectF &rect)
{
    // Written as a negation so that NaN, which fails every comparison, also gives 0.
    if (!(radius > 0))
        return 0;
    // In a 100 by 20 rectangle a radius of 10 would reach 15.28, and is held to 10.
    return std::min(radius * extentFactor, std::min(rect.width(), rect.height()) / 2);
}

} // namespace

QPainterPath roundedRect(const QRectF &rect, double radius)
{
    return roundedRect(rect, radius, radius, radius, radius);
}

QPainterPath roundedRect(const QRectF &input, double topLeft, double topRight, double bottomRight, double bottomLeft)
{
    QPainterPath path;
    // A negative width or height is flipped first, so only a zero size counts as empty below.
    const QRectF rect = input.normalized();
    if (!std::isfinite(rect.x()) || !std::isfinite(rect.y()) || !std::isfinite(rect.width())
        || !std::isfinite(rect.height()) || rect.isEmpty())
        return path;

    const double tl = extent(topLeft, rect), tr = extent(topRight, rect);
    const double br = extent(bottomRight, rect), bl = extent(bottomLeft, rect);
    const double c = controlFraction;
    const double left = rect.left(), right = rect.right(), top = rect.top(), bottom = rect.bottom();

    // Clockwise from the end of the top left corner; a corner of extent 0 adds no curve and its
    // two lines meet in a point.
    path.moveTo(left + tl, top);
    path.lineTo(right - tr, top);
    if (tr > 0)
        path.cubicTo(right - tr * c, top, right, top + tr * c, right, top + tr);
    path.lineTo(right, bottom - br);
    if (br > 0)
        path.cubicTo(right, bottom - br * c, right - br * c, bottom, right - br, bottom);
    path.lineTo(left + bl, bottom);
    if (bl > 0)
        path.cubicTo(left + bl * c, bottom, left, bottom - bl * c, left, bottom - bl);
    path.lineTo(left, top + tl);
    if (tl > 0)
        path.cubicTo(left, top + tl * c, left + tl * c, top, left + tl, top);
    path.closeSubpath();
    return path;
}

QPainterPath topRoundedRect(const QRectF &rect, double radius) { return roundedRect(rect, radius, radius, 0, 0); }

QPainterPath roundedBorder(const QRectF &rect, double radius, double lineWidth)
{
    // The radius shrinks with the inset: a line of 2 on a radius of 10 insets by 1 and rounds by
    // 9.
    const double half = lineWidth / 2;
    return roundedRect(rect.adjusted(half, half, -half, -half), std::max(0.0, radius - half));
}

void paintShadow(QPainter &painter, const QRectF &rect, double cornerRadius, const QColor &color, double blurRadius,
                 QPointF offset)
{
    if (rect.isEmpty() || color.alpha() == 0)
        return;
    const bool blurs = std::isfinite(blurRadius) && blurRadius > 0;
    // A blur of 2.4 gives 2 rings spaced 1.2 apart; without blur a single shape is filled at full
    // colour.
    const int rings = blurs ? std::max(1, int(std::lround(blurRadius))) : 1;
    const double spacing = blurs ? blurRadius / rings : 0;
    const QRectF shadow = rect.translated(offset);
    QColor ring = color;
    // Each ring is a filled shape, so they pile up inward. With alpha 0.4 and 4 rings each has
    // 0.1: the outermost band shows 0.1, the middle about 0.34.
    ring.setAlphaF(color.alphaF() / float(rings));
    for (int i = rings; i >= 1; --i) {
        const double spread = spacing * i;
        painter.fillPath(roundedRect(shadow.adjusted(-spread, -spread, spread, spread), cornerRadius + spread), ring);
    }
}

} // namespace Vorazar::ContinuousCornerPath
