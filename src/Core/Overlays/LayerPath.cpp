#include "Core/Overlays/LayerPath.h"

#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace Vorazar {

namespace {

// Control point distance of a cubic quarter circle, as a fraction of the radius.
constexpr double kappa = 0.5522847498307936;

Point mix(Point a, Point b, double t)
{
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}

int pointCount(LayerPath::ElementKind kind)
{
    switch (kind) {
    case LayerPath::ElementKind::moveTo:
    case LayerPath::ElementKind::lineTo:
        return 1;
    case LayerPath::ElementKind::curveTo:
        return 3;
    case LayerPath::ElementKind::close:
        return 0;
    }
    return 0;
}

} // namespace

void LayerPath::moveTo(Point p)
{
    m_elements.append({ElementKind::moveTo, {p, {}, {}}});
}

void LayerPath::lineTo(Point p)
{
    m_elements.append({ElementKind::lineTo, {p, {}, {}}});
}

void LayerPath::curveTo(Point control1, Point control2, Point end)
{
    m_elements.append({ElementKind::curveTo, {end, control1, control2}});
}

void LayerPath::closeSubpath()
{
    m_elements.append({ElementKind::close, {}});
}

LayerPath LayerPath::rects(const QList<Rect> &rects)
{
    LayerPath path;
    for (const Rect &r : rects) {
        if (!r.isFinite() || r.isEmpty())
            continue;
        path.moveTo({r.minX(), r.minY()});
        path.lineTo({r.maxX(), r.minY()});
        path.lineTo({r.maxX(), r.maxY()});
        path.lineTo({r.minX(), r.maxY()});
        path.closeSubpath();
    }
    return path;
}

LayerPath LayerPath::roundedRect(Rect rect, double radius)
{
    LayerPath path;
    if (!rect.isFinite() || rect.isEmpty())
        return path;
    const double r = std::clamp(std::isfinite(radius) ? radius : 0.0, 0.0,
                                std::min(rect.width(), rect.height()) / 2);
    const double k = r * kappa;
    const double x0 = rect.minX(), y0 = rect.minY(), x1 = rect.maxX(), y1 = rect.maxY();
    path.moveTo({x0 + r, y0});
    path.lineTo({x1 - r, y0});
    path.curveTo({x1 - r + k, y0}, {x1, y0 + r - k}, {x1, y0 + r});
    path.lineTo({x1, y1 - r});
    path.curveTo({x1, y1 - r + k}, {x1 - r + k, y1}, {x1 - r, y1});
    path.lineTo({x0 + r, y1});
    path.curveTo({x0 + r - k, y1}, {x0, y1 - r + k}, {x0, y1 - r});
    path.lineTo({x0, y0 + r});
    path.curveTo({x0, y0 + r - k}, {x0 + r - k, y0}, {x0 + r, y0});
    path.closeSubpath();
    return path;
}

bool LayerPath::hasSameShape(const LayerPath &other) const
{
    return std::equal(m_elements.begin(), m_elements.end(), other.m_elements.begin(), other.m_elements.end(),
                      [](const Element &a, const Element &b) { return a.kind == b.kind; });
}

LayerPath LayerPath::interpolated(const LayerPath &from, const LayerPath &to, double fraction)
{
    if (!(fraction > 0))
        return from;
    if (fraction == 1 || !from.hasSameShape(to))
        return to;
    LayerPath path = from;
    for (qsizetype i = 0; i < path.m_elements.size(); ++i) {
        Element &e = path.m_elements[i];
        for (int p = 0; p < pointCount(e.kind); ++p)
            e.points[p] = mix(e.points[p], to.m_elements[i].points[p], fraction);
    }
    return path;
}

Rect LayerPath::boundingBox() const
{
    return Rect::fromQRectF(toPainterPath().controlPointRect());
}

QPainterPath LayerPath::toPainterPath() const
{
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    for (const Element &e : m_elements) {
        switch (e.kind) {
        case ElementKind::moveTo:
            path.moveTo(e.points[0].x, e.points[0].y);
            break;
        case ElementKind::lineTo:
            path.lineTo(e.points[0].x, e.points[0].y);
            break;
        case ElementKind::curveTo:
            path.cubicTo(e.points[1].x, e.points[1].y, e.points[2].x, e.points[2].y, e.points[0].x, e.points[0].y);
            break;
        case ElementKind::close:
            path.closeSubpath();
            break;
        }
    }
    return path;
}

QString toString(const LayerPath &path)
{
    return QStringLiteral("LayerPath(%1 elements, %2)").arg(path.elements().size()).arg(toString(path.boundingBox()));
}

} // namespace Vorazar
