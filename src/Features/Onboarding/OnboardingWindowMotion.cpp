/*
 * Turns the window animation policies' results into a duration and curve for the sample windows,
 * and converts those into Qt's easing curve and milliseconds. Placement and drop share the same
 * gate and the same duration clamp; they differ in whether a throw's velocity shapes the motion.
 */
#include "Features/Onboarding/OnboardingWindowMotion.h"

#include "Features/Animations/WindowDragMomentumPolicy.h"
#include "Features/Animations/WindowTransitionPolicy.h"

#include <cmath>

namespace Vorazar {

namespace {

std::array<float, 4> motionControlPoints(const WindowProxyMotionPose::Curve &curve)
{
    return {float(curve.x1), float(curve.y1), float(curve.x2), float(curve.y2)};
}

} // namespace

std::optional<OnboardingWindowMotion> OnboardingWindowMotion::placement(double duration, bool animationsEnabled,
                                                                        bool reduceMotion)
{
    if (!animationsEnabled || reduceMotion)
        return std::nullopt;
    // A placement has no throw behind it, so the policy gets no velocity and empty rectangles.
    const auto curve = WindowDragMomentumPolicy::timingFunction(false, std::nullopt, Rect{}, Rect{}, std::nullopt);
    return OnboardingWindowMotion{WindowTransitionPolicy::clampedDuration(duration), motionControlPoints(curve)};
}

std::optional<OnboardingWindowMotion> OnboardingWindowMotion::drop(const Rect &from, const Rect &to,
                                                                   const std::optional<MotionVector> &velocity,
                                                                   double duration, bool animationsEnabled,
                                                                   bool reduceMotion)
{
    if (!animationsEnabled || reduceMotion)
        return std::nullopt;
    // Momentum adjusts the requested duration first and the clamp comes last, so a throw cannot
    // push the result outside the policy's limits.
    const double momentum = WindowDragMomentumPolicy::momentumDuration(duration, from, to, velocity, std::nullopt);
    const auto curve = WindowDragMomentumPolicy::timingFunction(false, velocity, from, to, std::nullopt);
    return OnboardingWindowMotion{WindowTransitionPolicy::clampedDuration(momentum), motionControlPoints(curve)};
}

QEasingCurve OnboardingWindowMotion::easingCurve() const
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    // Qt starts the spline at (0, 0) by itself, so one segment ending at (1, 1) completes the
    // curve.
    curve.addCubicBezierSegment(QPointF(controlPoints[0], controlPoints[1]),
                                QPointF(controlPoints[2], controlPoints[3]), QPointF(1, 1));
    return curve;
}

int OnboardingWindowMotion::durationMilliseconds() const
{
    // NaN and infinity give 0 because they have no meaningful integer value, and negative
    // durations are raised to 0. A duration of 0.14 s becomes 140.
    return std::isfinite(duration) ? int(std::lround(std::max(duration, 0.0) * 1000)) : 0;
}

namespace OnboardingPreviewMotion {

OnboardingWindowMotion appear() { return {0.12, {0.0f, 0.0f, 0.58f, 1.0f}}; }

OnboardingWindowMotion retarget() { return {0.14, {0.16f, 1.0f, 0.3f, 1.0f}}; }

} // namespace OnboardingPreviewMotion

} // namespace Vorazar
