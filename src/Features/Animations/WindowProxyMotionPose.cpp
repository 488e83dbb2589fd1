#include "Features/Animations/WindowProxyMotionPose.h"

#include <cmath>
#include <ostream>

namespace Vorazar {

namespace {

double bezier(double s, double c1, double c2)
{
    const double r = 1 - s;
    return 3 * r * r * s * c1 + 3 * r * s * s * c2 + s * s * s;
}

} // namespace

std::optional<WindowProxyMotionPose::Curve> WindowProxyMotionPose::Curve::make(double x1, double y1, double x2,
                                                                                double y2)
{
    for (const double value : {x1, y1, x2, y2}) {
        if (!std::isfinite(value))
            return std::nullopt;
    }
    if (x1 < 0 || x1 > 1 || x2 < 0 || x2 > 1)
        return std::nullopt;
    return Curve{x1, y1, x2, y2};
}

double WindowProxyMotionPose::Curve::progress(double t) const
{
    if (!(t > 0))
        return 0;
    if (t >= 1)
        return 1;
    double low = 0, high = 1;
    for (int step = 0; step < 48; ++step) {
        const double mid = (low + high) / 2;
        if (bezier(mid, x1, x2) < t)
            low = mid;
        else
            high = mid;
    }
    return bezier((low + high) / 2, y1, y2);
}

QString toString(const WindowProxyMotionPose::Curve &curve)
{
    return QStringLiteral("Curve(%1, %2, %3, %4)").arg(curve.x1).arg(curve.y1).arg(curve.x2).arg(curve.y2);
}

void PrintTo(const WindowProxyMotionPose::Curve &curve, std::ostream *os)
{
    *os << toString(curve).toStdString();
}

} // namespace Vorazar
