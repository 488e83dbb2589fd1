#pragma once

#include "Shared/Geometry.h"

#include <QString>

namespace Vorazar {

// One frame write through accessibility: the position attribute carrying a point, or the size
// attribute carrying a size, in accessibility coordinates. Lists of them run in order.
struct WindowAccessibilityAttribute {
    enum class Kind {
        position,
        size,
    };

    Kind kind = Kind::position;
    Point position; // used when kind is position
    Size size; // used when kind is size

    static WindowAccessibilityAttribute makePosition(Point point) { return {Kind::position, point, {}}; }
    static WindowAccessibilityAttribute makeSize(Size value) { return {Kind::size, {}, value}; }

    bool operator==(const WindowAccessibilityAttribute &) const = default;
};

QString toString(WindowAccessibilityAttribute::Kind kind);
QString toString(const WindowAccessibilityAttribute &attribute);
void PrintTo(const WindowAccessibilityAttribute &attribute, std::ostream *os);

} // namespace Vorazar
