/*
 * Measures how fast the pointer was moving at release and turns that into a duration and a timing
 * curve. The velocity from releaseVelocity() is meant for momentumDuration() and timingFunction(),
 * which both reduce it through projectedVelocity() to a signed speed toward the target or along an
 * assisting direction. Slow, sideways or backward motion falls back to the base duration and the
 * standard curve. The functions keep no state. Conditions are largely written as negated
 * comparisons, so that a not-a-number value takes the fallback branch.
 */
#include "Features/Animations/WindowDragMomentumPolicy.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Vorazar::WindowDragMomentumPolicy {

namespace {

constexpr double sampleWindow = 0.12;
// A shorter span would magnify jitter: 3 points over 0.001 s would read as 3000 points per second.
constexpr double minimumSampleSpan = 0.015;
constexpr double maximumSpeed = 4500;
constexpr double throwThreshold = 80;
constexpr double minimumTravel = 2;
constexpr double durationStretch = 1.25;
constexpr double shortestDuration = 0.06;
constexpr double longestDuration = 0.45;
constexpr double durationWhenNotANumber = 0.18;
constexpr double quickThrowSpeed = 150;
constexpr double fastThrowSpeed = 450;

double centreDistance(const Rect &a, const Rect &b) { return std::hypot(b.midX() - a.midX(), b.midY() - a.midY()); }

} // namespace

WindowProxyMotionPose::Curve standardCurve() { return {0.2, 0.8, 0.2, 1.0}; }
WindowProxyMotionPose::Curve displayReversalCurve() { return {0.15, 0.0, 0.2, 1.0}; }
WindowProxyMotionPose::Curve quickThrowCurve() { return {0.14, 0.82, 0.2, 1.0}; }
WindowProxyMotionPose::Curve fastThrowCurve() { return {0.08, 0.85, 0.2, 1.0}; }

MotionVector releaseVelocity(const QList<Sample> &samples, Point releasePoint, double releaseTime)
{
    if (samples.isEmpty())
        return {};
    // The search runs from the front, so with samples in time order it finds the oldest one inside
    // the window, which gives the longest span to average over.
    const auto recent = std::find_if(samples.cbegin(), samples.cend(), [&](const Sample &s) {
        const double age = releaseTime - s.time;
        return age >= 0 && age <= sampleWindow;
    });
    // With no sample inside the window the last one is used, whatever its age. If it lies after
    // the release, dt is negative and the next check returns zero velocity.
    const Sample &sample = recent != samples.cend() ? *recent : samples.last();
    const double dt = releaseTime - sample.time;
    if (!(dt >= minimumSampleSpan))
        return {};
    MotionVector v{(releasePoint.x - sample.point.x) / dt, (releasePoint.y - sample.point.y) / dt};
    const double length = v.length();
    if (!(length > 0))
        return {};
    // Both components are scaled by the same factor, so the direction survives: (6000, 4500) has
    // length 7500 and becomes (3600, 2700).
    if (length > maximumSpeed)
        v = {v.dx / length * maximumSpeed, v.dy / length * maximumSpeed};
    return v;
}

double projectedVelocity(MotionVector velocity, const Rect &start, const Rect &target,
                         const std::optional<MotionVector> &assistingDirection)
{
    // Dot product with the direction's unit vector, so the direction's own length does not matter:
    // velocity (300, 400) along (0, 2) gives 800 / 2 = 400. Motion against the direction gives a
    // negative speed.
    if (assistingDirection && assistingDirection->length() > 0) {
        const MotionVector &d = *assistingDirection;
        return (velocity.dx * d.dx + velocity.dy * d.dy) / d.length();
    }
    const MotionVector travel{target.midX() - start.midX(), target.midY() - start.midY()};
    const double distance = travel.length();
    if (!(distance > minimumTravel))
        return 0;
    return (velocity.dx * travel.dx + velocity.dy * travel.dy) / distance;
}

double momentumDuration(double baseDuration, const Rect &start, const Rect &target,
                        const std::optional<MotionVector> &velocity,
                        const std::optional<MotionVector> &assistingDirection)
{
    // The threshold is tested per axis, not on the length: (70, 70) is about 99 points per second
    // overall but does not count as a throw.
    if (!velocity || !(std::abs(velocity->dx) > throwThreshold || std::abs(velocity->dy) > throwThreshold))
        return baseDuration;
    const double distance = centreDistance(start, target);
    if (!(distance > minimumTravel))
        return baseDuration;
    const double speed = projectedVelocity(*velocity, start, target, assistingDirection);
    if (!(speed > throwThreshold))
        return baseDuration;
    // For 300 points at 1500 points per second this is 0.2 * 1.25 = 0.25 s, which a base of 0.3 s
    // leaves alone and a base of 0.2 s cuts to 0.2.
    double t = std::max(distance / speed * durationStretch, shortestDuration);
    // A not-a-number base must not be swallowed by min().
    t = std::isnan(baseDuration) ? std::numeric_limits<double>::quiet_NaN() : std::min(t, baseDuration);
    if (std::isnan(t))
        return durationWhenNotANumber;
    // Only this path clamps; the early returns above hand the base back as it came.
    return std::clamp(t, shortestDuration, longestDuration);
}

WindowProxyMotionPose::Curve timingFunction(bool reversesDisplay, const std::optional<MotionVector> &velocity,
                                            const Rect &start, const Rect &target,
                                            const std::optional<MotionVector> &assistingDirection)
{
    // Tested first, so a display reversal wins over any throw speed.
    if (reversesDisplay)
        return displayReversalCurve();
    if (!velocity || !(centreDistance(start, target) > minimumTravel))
        return standardCurve();
    const double speed = projectedVelocity(*velocity, start, target, assistingDirection);
    if (speed > fastThrowSpeed)
        return fastThrowCurve();
    if (speed > quickThrowSpeed)
        return quickThrowCurve();
    return standardCurve();
}

} // namespace Vorazar::WindowDragMomentumPolicy
