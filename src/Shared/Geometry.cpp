/*
 * Does rectangle arithmetic on edges held as doubles. The edge accessors go through
 * standardized(), so a rectangle with negative sizes acts as the same area with positive ones,
 * while its stored fields stay as they are. Operations that combine or move rectangles settle the
 * null case first, because infinite edges would spoil the arithmetic after it. intersects() is
 * built on intersection() and adds the demand for a real area.
 */
#include "Shared/Geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <ostream>

namespace Vorazar {

namespace {
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double big = std::numeric_limits<double>::max();
} // namespace

Rect Rect::null() { return {inf, inf, 0, 0}; }
// Centred on zero so that the far edge stays finite: -big / 2 + big is big / 2.
Rect Rect::infinite() { return {-big / 2, -big / 2, big, big}; }

// Only the origin decides, whatever the size holds, so test for null with this rather than by
// comparing with null().
bool Rect::isNull() const { return std::isinf(origin.x) && origin.x > 0 && std::isinf(origin.y) && origin.y > 0; }
bool Rect::isEmpty() const { return isNull() || size.width == 0 || size.height == 0; }
bool Rect::isInfinite() const { return *this == infinite(); }
bool Rect::isFinite() const
{
    return std::isfinite(origin.x) && std::isfinite(origin.y) && std::isfinite(size.width)
        && std::isfinite(size.height);
}

// width() and height() are absolute, so a rectangle stored with negative sizes can pass.
bool Rect::hasFiniteArea() const { return isFinite() && width() > 0 && height() > 0; }

Rect Rect::standardized() const
{
    if (isNull())
        return null();
    Rect r = *this;
    // The origin moves to the opposite edge: x 10 with width -4 becomes x 6 with width 4.
    if (r.size.width < 0) {
        r.origin.x += r.size.width;
        r.size.width = -r.size.width;
    }
    if (r.size.height < 0) {
        r.origin.y += r.size.height;
        r.size.height = -r.size.height;
    }
    return r;
}

double Rect::minX() const { return isNull() ? inf : standardized().origin.x; }
double Rect::minY() const { return isNull() ? inf : standardized().origin.y; }
double Rect::width() const { return isNull() ? 0 : std::abs(size.width); }
double Rect::height() const { return isNull() ? 0 : std::abs(size.height); }
double Rect::maxX() const { return isNull() ? inf : minX() + width(); }
double Rect::maxY() const { return isNull() ? inf : minY() + height(); }
double Rect::midX() const { return isNull() ? inf : minX() + width() / 2; }
double Rect::midY() const { return isNull() ? inf : minY() + height() / 2; }

Rect Rect::integral() const
{
    if (isNull())
        return null();
    const Rect s = standardized();
    // Rounds the edges outwards rather than the size: x 0.5 with width 1 spans 0.5 to 1.5 and
    // becomes 0 to 2, where rounding the width alone would leave part of it uncovered.
    const double x0 = std::floor(s.minX()), y0 = std::floor(s.minY());
    const double x1 = std::ceil(s.maxX()), y1 = std::ceil(s.maxY());
    return {x0, y0, x1 - x0, y1 - y0};
}

Rect Rect::insetBy(double dx, double dy) const
{
    if (isNull())
        return null();
    // Standardized first, so that a positive inset shrinks the rectangle whatever the sign of its
    // stored size; a negative inset grows it.
    Rect s = standardized();
    s.origin.x += dx;
    s.origin.y += dy;
    s.size.width -= 2 * dx;
    s.size.height -= 2 * dy;
    // Written as a negation so that a NaN size also gives null. A size of exactly 0 passes: width
    // 10 inset by 5 keeps a rectangle of width 0.
    if (!(s.size.width >= 0) || !(s.size.height >= 0))
        return null();
    return s;
}

Rect Rect::offsetBy(double dx, double dy) const
{
    if (isNull())
        return null();
    Rect s = standardized();
    s.origin.x += dx;
    s.origin.y += dy;
    return s;
}

Rect Rect::intersection(const Rect &other) const
{
    if (isNull() || other.isNull())
        return null();
    const double x0 = std::max(minX(), other.minX()), y0 = std::max(minY(), other.minY());
    const double x1 = std::min(maxX(), other.maxX()), y1 = std::min(maxY(), other.maxY());
    // Rectangles that only touch are let through with a zero size: 0 to 10 and 10 to 20 meet in x
    // 10, width 0.
    if (x1 < x0 || y1 < y0)
        return null();
    return {x0, y0, x1 - x0, y1 - y0};
}

Rect Rect::united(const Rect &other) const
{
    // Null adds nothing to a union; its +inf edges would otherwise push the far edges to infinity.
    // An empty rectangle that is not null still extends the result to its position.
    if (isNull())
        return other.standardized();
    if (other.isNull())
        return standardized();
    const double x0 = std::min(minX(), other.minX()), y0 = std::min(minY(), other.minY());
    const double x1 = std::max(maxX(), other.maxX()), y1 = std::max(maxY(), other.maxY());
    return {x0, y0, x1 - x0, y1 - y0};
}

// Stricter than a non-null intersection: a shared edge or corner does not count.
bool Rect::intersects(const Rect &other) const
{
    const Rect r = intersection(other);
    return !r.isNull() && r.width() > 0 && r.height() > 0;
}

bool Rect::contains(Point p) const
{
    if (isNull())
        return false;
    // The half-open test gives a point on the border of two adjoining rectangles to just one of
    // them, and a rectangle of zero width or height contains no point.
    return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY();
}

// The far edges are inclusive here, unlike for a point, so a rectangle that is not null and has no
// NaN contains itself.
bool Rect::contains(const Rect &other) const
{
    if (isNull() || other.isNull())
        return false;
    // Edge comparisons: a union can differ from either rectangle by rounding alone.
    return other.minX() >= minX() && other.maxX() <= maxX() && other.minY() >= minY() && other.maxY() <= maxY();
}

QString toString(Point p) { return QStringLiteral("(%1, %2)").arg(p.x).arg(p.y); }
QString toString(Size s) { return QStringLiteral("(%1 x %2)").arg(s.width).arg(s.height); }
QString toString(const Rect &r)
{
    if (r.isNull())
        return QStringLiteral("(null)");
    // Shows the fields as stored, so a negative size stays visible.
    return QStringLiteral("(%1, %2, %3, %4)").arg(r.origin.x).arg(r.origin.y).arg(r.size.width).arg(r.size.height);
}

// Without noquote(), QDebug would put quotation marks around the string.
QDebug operator<<(QDebug debug, const Point &p) { return debug.noquote() << toString(p); }
QDebug operator<<(QDebug debug, const Size &s) { return debug.noquote() << toString(s); }
QDebug operator<<(QDebug debug, const Rect &r) { return debug.noquote() << toString(r); }

void PrintTo(const Point &p, std::ostream *os) { *os << toString(p).toStdString(); }
void PrintTo(const Size &s, std::ostream *os) { *os << toString(s).toStdString(); }
void PrintTo(const Rect &r, std::ostream *os) { *os << toString(r).toStdString(); }

} // namespace Vorazar
