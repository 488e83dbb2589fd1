#include "Shared/Interface/ContinuousCorners.h"

#include <algorithm>

namespace Vorazar {

QPainterPath continuousRoundedRect(const QRectF &rect, double radius)
{
    QPainterPath path;
    const QRectF r = rect.normalized();
    if (r.isEmpty())
        return path;
    const double limit = std::min(r.width(), r.height()) / 2;
    const double extent = std::clamp(radius * 1.28, 0.0, limit);
    if (extent <= 0) {
        path.addRect(r);
        return path;
    }
    // The curve starts farther out than a circular arc and its control points sit a third of the
    // way from the corner, so it leaves the edge tangentially and bends gradually.
    const double pull = extent * 0.36;
    const double l = r.left(), t = r.top(), rt = r.right(), b = r.bottom();
    path.moveTo(l + extent, t);
    path.lineTo(rt - extent, t);
    path.cubicTo(rt - pull, t, rt, t + pull, rt, t + extent);
    path.lineTo(rt, b - extent);
    path.cubicTo(rt, b - pull, rt - pull, b, rt - extent, b);
    path.lineTo(l + extent, b);
    path.cubicTo(l + pull, b, l, b - pull, l, b - extent);
    path.lineTo(l, t + extent);
    path.cubicTo(l, t + pull, l + pull, t, l + extent, t);
    path.closeSubpath();
    return path;
}

QPainterPath continuousRoundedBorder(const QRectF &rect, double radius, double lineWidth)
{
    const double half = lineWidth / 2;
    return continuousRoundedRect(rect.adjusted(half, half, -half, -half), std::max(0.0, radius - half));
}

} // namespace Vorazar
