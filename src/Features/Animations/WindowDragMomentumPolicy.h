#pragma once

#include "Features/Animations/MotionVector.h"
#include "Features/Animations/WindowProxyMotionPose.h"
#include "Shared/Geometry.h"

#include <QList>

#include <optional>

namespace Vorazar {

// Turns the pointer's speed at the release of a thrown window into a shorter duration and a
// snappier curve, so that a fast throw lands fast. Frames and velocities must share one space
// (callers pass Cocoa-space frames, in which the velocity is measured).
namespace WindowDragMomentumPolicy {

struct Sample {
    Point point; // pointer position, points
    double time = 0; // seconds on a monotonic clock

    bool operator==(const Sample &) const = default;
};

// Control points of the four timing curves.
WindowProxyMotionPose::Curve standardCurve(); // 0.2, 0.8, 0.2, 1.0
WindowProxyMotionPose::Curve displayReversalCurve(); // 0.15, 0.0, 0.2, 1.0
WindowProxyMotionPose::Curve quickThrowCurve(); // 0.14, 0.82, 0.2, 1.0
WindowProxyMotionPose::Curve fastThrowCurve(); // 0.08, 0.85, 0.2, 1.0

// The pointer velocity over the last 0.12 s before the release, capped at 4500 points per
// second; (0, 0) when it cannot be measured over at least 0.015 s.
MotionVector releaseVelocity(const QList<Sample> &samples, Point releasePoint, double releaseTime);

// The speed along the assisting direction when one is given, else along the travel from the
// start centre to the target centre (0 when they are 2 points apart or less).
double projectedVelocity(MotionVector velocity, const Rect &start, const Rect &target,
                         const std::optional<MotionVector> &assistingDirection);

// The base duration, shortened for a throw faster than 80 points per second over more than
// 2 points; never above the base, always within 0.06 ... 0.45 s (0.18 s for a not-a-number base).
double momentumDuration(double baseDuration, const Rect &start, const Rect &target,
                        const std::optional<MotionVector> &velocity,
                        const std::optional<MotionVector> &assistingDirection);

// The curve for the motion: display reversal, else by projected speed (above 450 fast, above
// 150 quick, else standard).
WindowProxyMotionPose::Curve timingFunction(bool reversesDisplay, const std::optional<MotionVector> &velocity,
                                            const Rect &start, const Rect &target,
                                            const std::optional<MotionVector> &assistingDirection);

} // namespace WindowDragMomentumPolicy

} // namespace Vorazar
