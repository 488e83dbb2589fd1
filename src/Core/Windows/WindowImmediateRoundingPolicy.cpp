/*
 * Decides whether a window that stopped a few points short of its target may be left there, and
 * how sure that result is. `accepts` comes first and rejects at the first condition that fails;
 * `placement` then grades an accepted frame by whether the window left its source.
 */
#include "Core/Windows/WindowImmediateRoundingPolicy.h"

#include "Features/Animations/WindowMinimumSizeResponsePolicy.h"
#include "Features/Animations/WindowProxyAnimationGeometry.h"

#include <cmath>

namespace Vorazar::WindowImmediateRoundingPolicy {

constexpr auto framesApproximatelyMatch = &WindowProxyAnimationGeometry::framesApproximatelyMatch;

bool accepts(const Rect &observed, const Rect &target, const Rect &afterCorrectionObserved,
             const std::optional<Rect> &visibleFrame, const std::optional<Rect> &appKitVisibleFrame)
{
    if (!framesApproximatelyMatch(observed, afterCorrectionObserved, unmovedTolerance))
        return false;
    // Written as a negated `<=` so that a NaN coordinate is rejected too.
    if (!(std::abs(observed.minX() - target.minX()) <= positionTolerance)
        || !(std::abs(observed.minY() - target.minY()) <= positionTolerance))
        return false;
    if (!framesApproximatelyMatch(observed, target, roundingTolerance))
        return false;
    if (!visibleFrame)
        return false;
    if (WindowMinimumSizeResponsePolicy::matchesDockReservation(target, observed, *visibleFrame, appKitVisibleFrame))
        return false;
    return visibleFrame->insetBy(-unmovedTolerance, -unmovedTolerance).contains(observed);
}

WindowPlacementOutcome placement(const Rect &observed, const std::optional<Rect> &source)
{
    // If the window started 797 wide, is still 797 and the target was 800, rounding and not moving
    // look the same.
    if (!source || framesApproximatelyMatch(observed, *source, unmovedTolerance))
        return WindowPlacementOutcome::unverified;
    return WindowPlacementOutcome::placed;
}

} // namespace Vorazar::WindowImmediateRoundingPolicy
