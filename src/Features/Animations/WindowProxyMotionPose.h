#pragma once

#include <QString>

#include <optional>

namespace Vorazar {

// Motion of a proxy on its stage. For now it holds the timing curve shared by the motion rules.
struct WindowProxyMotionPose {
    // A cubic Bézier timing curve from (0, 0) to (1, 1) through the control points (x1, y1) and
    // (x2, y2).
    struct Curve {
        double x1 = 0;
        double y1 = 0;
        double x2 = 1;
        double y2 = 1;

        // Absent when a value is not finite or an x lies outside 0 ... 1 (time must not run
        // backwards along the curve).
        static std::optional<Curve> make(double x1, double y1, double x2, double y2);

        // The eased progress at a time fraction: 0 at or before 0 (and for not a number), 1 at or
        // after 1; in between the curve is solved for x by 48 bisection steps.
        double progress(double t) const;

        bool operator==(const Curve &) const = default;
    };
};

QString toString(const WindowProxyMotionPose::Curve &curve);
void PrintTo(const WindowProxyMotionPose::Curve &curve, std::ostream *os);

} // namespace Vorazar
