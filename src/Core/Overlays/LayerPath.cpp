/*
 * Stores an outline as a flat list of elements that everything else reads. The builders append in
 * a fixed order, five elements for a rectangle and ten for a rounded one, and the recognisers rely
 * on those counts and that order to turn a path back into rectangles. Interpolation walks two
 * lists side by side, which works only while their kinds match. Painting, and the bounding box
 * with it, goes through the conversion to a QPainterPath.
 */
#include "Core/Overlays/LayerPath.h"

#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace Vorazar {

namespace {

// Control point distance of a cubic quarter circle, as a fraction of the radius.
constexpr double kappa = 0.5522847498307936;

// A fraction above 1 carries on past b: from 10 to 20 at 1.2 gives 22.
Point mix(Point a, Point b, double t) { return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; }

// How many entries of an element's `points` carry meaning; the rest are skipped when paths are
// blended or matched against an ideal.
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

void LayerPath::moveTo(Point p) { m_elements.append({ElementKind::moveTo, {p, {}, {}}}); }

void LayerPath::lineTo(Point p) { m_elements.append({ElementKind::lineTo, {p, {}, {}}}); }

// The end goes into the first slot, so points[0] is where the pen stops for lines and curves
// alike.
void LayerPath::curveTo(Point control1, Point control2, Point end)
{
    m_elements.append({ElementKind::curveTo, {end, control1, control2}});
}

void LayerPath::closeSubpath() { m_elements.append({ElementKind::close, {}}); }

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
    // A radius that is not finite counts as 0. For a 100 by 40 rectangle at the origin a radius of
    // 30 becomes 20 and k about 11.05, so the first corner runs from (80, 0) to (100, 20) with
    // controls near (91.05, 0) and (100, 8.95).
    const double r = std::clamp(std::isfinite(radius) ? radius : 0.0, 0.0, std::min(rect.width(), rect.height()) / 2);
    const double k = r * kappa;
    const double x0 = rect.minX(), y0 = rect.minY(), x1 = rect.maxX(), y1 = rect.maxY();
    // Ten elements whatever the radius: at 0 the curves shrink to the corner points but stay in
    // the list, so a square-cornered box still blends with a round one.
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

std::optional<LayerPath::RoundedRect> LayerPath::roundedRectShape() const
{
    const bool plain = m_elements.size() == 5;
    if (!plain && m_elements.size() != 10)
        return std::nullopt;
    const Rect box = boundingBox();
    // The outline starts one radius in from the left, so a box from x 0 whose first point lies at
    // x 10 has radius 10.
    const double radius = plain ? 0 : m_elements[0].points[0].x - box.minX();
    // Redrawing the guess and comparing settles it: two plain rectangles also make ten elements,
    // but their kinds differ from a rounded rectangle's.
    const LayerPath ideal = plain ? rects({box}) : roundedRect(box, radius);
    const auto near = [](Point a, Point b) { return std::abs(a.x - b.x) <= 1e-6 && std::abs(a.y - b.y) <= 1e-6; };
    const bool same = std::equal(m_elements.begin(), m_elements.end(), ideal.m_elements.begin(), ideal.m_elements.end(),
                                 [&](const Element &a, const Element &b) {
                                     for (int i = 0; i < pointCount(a.kind); ++i)
                                         if (!near(a.points[i], b.points[i]))
                                             return false;
                                     return a.kind == b.kind;
                                 });
    if (!same)
        return std::nullopt;
    return RoundedRect{box, radius};
}

std::optional<QList<Rect>> LayerPath::rectangles() const
{
    // An empty path passes and gives an empty list, not nullopt.
    if (m_elements.size() % 5 != 0)
        return std::nullopt;
    QList<Rect> found;
    for (qsizetype i = 0; i < m_elements.size(); i += 5) {
        const Element *e = &m_elements[i];
        const Point a = e[0].points[0], b = e[1].points[0], c = e[2].points[0], d = e[3].points[0];
        const bool shaped = e[0].kind == ElementKind::moveTo && e[1].kind == ElementKind::lineTo
            && e[2].kind == ElementKind::lineTo && e[3].kind == ElementKind::lineTo && e[4].kind == ElementKind::close;
        // These comparisons are exact, without the tolerance of roundedRectShape(), and the
        // corners must run in the order rects() draws them: the same rectangle traced the other
        // way round is refused.
        if (!shaped || b.y != a.y || c.x != b.x || d.y != c.y || d.x != a.x || !(b.x > a.x) || !(c.y > b.y))
            return std::nullopt;
        found << Rect(a.x, a.y, b.x - a.x, c.y - a.y);
    }
    return found;
}

bool LayerPath::hasSameShape(const LayerPath &other) const
{
    return std::equal(m_elements.begin(), m_elements.end(), other.m_elements.begin(), other.m_elements.end(),
                      [](const Element &a, const Element &b) { return a.kind == b.kind; });
}

LayerPath LayerPath::interpolated(const LayerPath &from, const LayerPath &to, double fraction)
{
    // Written as a negation so that a NaN fraction gives `from` too.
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

// Control points count, so the box can be larger than the curve itself; those of roundedRect() lie
// on the edges, so its box is the rectangle.
Rect LayerPath::boundingBox() const { return Rect::fromQRectF(toPainterPath().controlPointRect()); }

QPainterPath LayerPath::toPainterPath() const
{
    QPainterPath path;
    // The default odd-even rule would leave a hole where two rectangles overlap.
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
            // cubicTo() takes the end last, while the element keeps it first.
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
