/*
 * Computes where a proxy layer stands at a given media time, and keeps a session's record of its
 * motion or frozen frame. make() checks the values that frame() later divides by and blends;
 * frame() turns the time into a fraction, eases it through Curve::progress() and mixes the two
 * rectangles. In the state type, submit() and freeze() each clear what the other recorded, and the
 * readers answer only to the matching owner.
 */
#include "Features/Animations/WindowProxyMotionPose.h"

#include <algorithm>
#include <cmath>
#include <ostream>

namespace Vorazar {

namespace {

// One coordinate of the curve at parameter s. The end points are 0 and 1, so the first term drops
// out and the last is s cubed.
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
    // Only x is bounded. y1 and y2 may lie outside 0 to 1, which lets the progress overshoot the
    // target or dip below the start.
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
    // Halving works because x does not fall as s grows while x1 and x2 lie in 0 to 1, as make()
    // ensures. For t = 0.25 with x1 = 0 and x2 = 1, the first middle 0.5 gives x = 0.5, so high
    // becomes 0.5.
    for (int step = 0; step < 48; ++step) {
        const double mid = (low + high) / 2;
        if (bezier(mid, x1, x2) < t)
            low = mid;
        else
            high = mid;
    }
    return bezier((low + high) / 2, y1, y2);
}

std::optional<WindowProxyMotionPose> WindowProxyMotionPose::make(Owner owner, Rect start, Rect target, double beginTime,
                                                                 double duration, Curve curve)
{
    if (owner.windowID == 0 || !isValid(start) || !isValid(target))
        return std::nullopt;
    if (!(beginTime > 0) || !std::isfinite(beginTime) || !(duration > 0) || !std::isfinite(duration)
        || !std::isfinite(beginTime + duration))
        return std::nullopt;
    return WindowProxyMotionPose{owner, start, target, beginTime, duration, curve};
}

bool WindowProxyMotionPose::isValid(const Rect &frame)
{
    for (const double value : {frame.minX(), frame.minY(), frame.maxX(), frame.maxY(), frame.width(), frame.height()}) {
        if (!std::isfinite(value))
            return false;
    }
    return frame.width() > 0 && frame.height() > 0;
}

std::optional<Rect> WindowProxyMotionPose::frame(double time, Owner asker) const
{
    if (asker != owner || !std::isfinite(time) || time < 0)
        return std::nullopt;
    // With a begin time of 10 and a duration of 0.5, time 10.25 gives the fraction 0.5; on the
    // default curve an edge going from 100 to 300 is then at 200.
    const double p = curve.progress((time - beginTime) / duration);
    const auto mix = [p](double from, double to) { return from + (to - from) * p; };
    const Rect result(mix(start.minX(), target.minX()), mix(start.minY(), target.minY()),
                      mix(start.width(), target.width()), mix(start.height(), target.height()));
    // An overshooting curve can make a shrinking size negative: a width going from 100 to 10 is -8
    // at a progress of 1.2.
    if (!isValid(result))
        return std::nullopt;
    return result;
}

void WindowProxyMotionPoseState::submit(std::optional<WindowProxyMotionPose> pose)
{
    motion = std::move(pose);
    frozen.reset();
}

void WindowProxyMotionPoseState::freeze(Rect frame, WindowProxyMotionPose::Owner owner)
{
    // The motion is dropped even if the frame is then refused, so a refused freeze leaves the
    // state empty.
    motion.reset();
    if (owner.windowID != 0 && WindowProxyMotionPose::isValid(frame))
        frozen = Frozen{owner, frame};
    else
        frozen.reset();
}

std::optional<Rect> WindowProxyMotionPoseState::frozenFrame(WindowProxyMotionPose::Owner owner,
                                                            bool motionIsActive) const
{
    if (motionIsActive || !frozen || frozen->owner != owner)
        return std::nullopt;
    return frozen->frame;
}

std::optional<Rect> WindowProxyMotionPoseState::activeFrame(double time, WindowProxyMotionPose::Owner owner,
                                                            const std::optional<WindowProxyMotionPose> &installed,
                                                            bool isCurrent) const
{
    if (!isCurrent || !motion || !installed || *installed != *motion)
        return std::nullopt;
    return motion->frame(time, owner);
}

bool WindowProxyMotionPoseState::rebindFrozenFrame(WindowProxyMotionPose::Owner from, WindowProxyMotionPose::Owner to,
                                                   const Rect &certifiedFrame, bool motionIsActive)
{
    // The generations only have to differ; which is larger is not looked at. A refusal leaves the
    // frozen record as it was.
    if (motionIsActive || motion || !frozen || from.windowID != to.windowID || from.windowID == 0
        || from.generation == to.generation || frozen->owner != from || frozen->frame != certifiedFrame)
        return false;
    frozen->owner = to;
    return true;
}

std::int64_t displayFramesDuration(int count, double framesPerSecond)
{
    // A rate that is not a number fails the comparison and also becomes 60.
    const double rate = framesPerSecond >= 1 ? framesPerSecond : 60;
    // Rounding up keeps the duration from falling short of the frame: one frame at 60 gives
    // 16,666,667 nanoseconds.
    return static_cast<std::int64_t>(std::ceil(std::max(count, 1) / rate * 1e9));
}

QString toString(const WindowProxyMotionPose::Curve &curve)
{
    return QStringLiteral("Curve(%1, %2, %3, %4)").arg(curve.x1).arg(curve.y1).arg(curve.x2).arg(curve.y2);
}

void PrintTo(const WindowProxyMotionPose::Curve &curve, std::ostream *os) { *os << toString(curve).toStdString(); }

} // namespace Vorazar
