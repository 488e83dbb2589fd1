#pragma once

#include <QDebug>
#include <QRectF>
#include <QString>

namespace Vorazar {

// Geometry in points. Rect follows the desktop platform's rectangle rules rather than QRect's:
// a null rectangle (infinite origin, zero size) stands for "no rectangle", negative sizes are
// allowed and standardized by the accessors, and maxX is minX + width (no off-by-one edge).
struct Point {
    double x = 0;
    double y = 0;
    bool operator==(const Point &) const = default;
};

struct Size {
    double width = 0;
    double height = 0;
    bool operator==(const Size &) const = default;
};

struct Rect {
    Point origin;
    Size size;

    constexpr Rect() = default;
    constexpr Rect(Point o, Size s)
        : origin(o)
        , size(s)
    {
    }
    constexpr Rect(double x, double y, double w, double h)
        : origin{x, y}
        , size{w, h}
    {
    }

    static Rect null();
    static Rect infinite();

    bool operator==(const Rect &) const = default;

    bool isNull() const;
    bool isEmpty() const; // null, or zero width or height
    bool isInfinite() const;
    bool isFinite() const; // every component finite (a null rectangle is not)
    bool hasFiniteArea() const; // finite, with width and height above 0

    // Accessors work on the standardized rectangle; a null rectangle answers +inf for every
    // edge and 0 for its sizes.
    double minX() const;
    double midX() const;
    double maxX() const;
    double minY() const;
    double midY() const;
    double maxY() const;
    double width() const;
    double height() const;

    Rect standardized() const;
    Rect integral() const; // smallest whole-point rectangle containing this one
    Rect insetBy(double dx, double dy) const; // null when the inset turns a size negative
    Rect offsetBy(double dx, double dy) const;
    Rect intersection(const Rect &other) const; // null when they do not overlap
    Rect united(const Rect &other) const;
    bool intersects(const Rect &other) const;
    bool contains(Point p) const; // min edges inclusive, max edges exclusive
    bool contains(const Rect &other) const;
    Point center() const { return {midX(), midY()}; }

    QRectF toQRectF() const { return QRectF(minX(), minY(), width(), height()); }
    static Rect fromQRectF(const QRectF &r) { return {r.x(), r.y(), r.width(), r.height()}; }
};

QString toString(Point p);
QString toString(Size s);
QString toString(const Rect &r);

QDebug operator<<(QDebug debug, const Point &p);
QDebug operator<<(QDebug debug, const Size &s);
QDebug operator<<(QDebug debug, const Rect &r);

// For GoogleTest failure messages.
void PrintTo(const Point &p, std::ostream *os);
void PrintTo(const Size &s, std::ostream *os);
void PrintTo(const Rect &r, std::ostream *os);

} // namespace Vorazar
