#pragma once

#include <QString>

#include <cmath>
#include <ostream>

namespace Vorazar {

// A two-component vector: a pointer velocity in points per second, or a direction. Velocities
// are measured in Cocoa orientation (y up), like the frames they are compared with.
struct MotionVector {
    double dx = 0;
    double dy = 0;

    double length() const { return std::hypot(dx, dy); }
    bool operator==(const MotionVector &) const = default;
};

inline QString toString(const MotionVector &v) { return QStringLiteral("(%1, %2)").arg(v.dx).arg(v.dy); }

inline void PrintTo(const MotionVector &v, std::ostream *os) { *os << toString(v).toStdString(); }

} // namespace Vorazar
