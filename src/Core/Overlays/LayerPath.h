#pragma once

#include "Shared/Geometry.h"

#include <QList>

#include <optional>

class QPainterPath;

namespace Vorazar {

// A closed outline of lines and cubic curves, in the layer's own coordinates. Two paths have
// one shape when their elements have the same kinds in the same order; only those interpolate.
class LayerPath {
public:
    enum class ElementKind { moveTo, lineTo, curveTo, close };
    struct Element {
        ElementKind kind = ElementKind::moveTo;
        // The end point first; a curve's two control points follow.
        Point points[3];
        bool operator==(const Element &) const = default;
    };

    void moveTo(Point p);
    void lineTo(Point p);
    void curveTo(Point control1, Point control2, Point end);
    void closeSubpath();

    // One closed subpath per rectangle; empty and non-finite rectangles are left out.
    static LayerPath rects(const QList<Rect> &rects);
    // A rectangle with corners of the radius (clamped to half the shorter side), drawn with
    // cubic quarter circles, so rounded rectangles of any size share one shape.
    static LayerPath roundedRect(Rect rect, double radius);

    const QList<Element> &elements() const { return m_elements; }
    bool isEmpty() const { return m_elements.isEmpty(); }
    bool hasSameShape(const LayerPath &other) const;
    // Point by point between paths of one shape; a path of another shape jumps to `to` (at any
    // fraction above 0).
    static LayerPath interpolated(const LayerPath &from, const LayerPath &to, double fraction);
    Rect boundingBox() const;

    struct RoundedRect {
        Rect rect;
        double radius = 0;
    };
    // The rectangle and corner radius when the path is one rectangle or one rounded rectangle
    // as `rects` and `roundedRect` draw them (points within a millionth).
    std::optional<RoundedRect> roundedRectShape() const;
    // The rectangles when the path is made of them only, each as `rects` draws it.
    std::optional<QList<Rect>> rectangles() const;

    // Filled with the winding rule, so overlapping rectangles add up to their union.
    QPainterPath toPainterPath() const;

    bool operator==(const LayerPath &) const = default;

private:
    QList<Element> m_elements;
};

QString toString(const LayerPath &path);

} // namespace Vorazar
