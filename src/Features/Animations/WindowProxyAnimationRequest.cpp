/*
 * Builds proxy animation requests and derives new ones from them without changing the original.
 * Both retargeted() overloads and restarted() choose a duration and a pair of vectors, then go
 * through replacing(), which copies everything else. A duration that depends on a release velocity
 * comes from momentumDuration(), which feeds the stored baseDuration to the momentum policy.
 */
#include "Features/Animations/WindowProxyAnimationRequest.h"

#include "Features/Animations/WindowDragMomentumPolicy.h"
#include "Features/Animations/WindowProxyAnimationGeometry.h"

namespace Vorazar {

WindowProxyAnimationRequest WindowProxyAnimationRequest::make(
    quint32 windowID, quint32 displayID, const Rect &startFrameAccessibility, const Rect &targetFrameAccessibility,
    double primaryDisplayHeight, double duration, std::optional<double> baseDuration, double backdropPadding,
    QList<Rect> pendingCommitFramesAccessibility, const WindowTransitionIdentifier &transition,
    std::optional<double> requestedAt, std::optional<qint32> ownerProcessIdentifier,
    std::optional<MotionVector> releaseVelocity, std::optional<MotionVector> assistingDirection)
{
    WindowProxyAnimationRequest request;
    request.windowID = windowID;
    request.displayID = displayID;
    request.startFrameAccessibility = startFrameAccessibility;
    request.targetFrameAccessibility = targetFrameAccessibility;
    request.primaryDisplayHeight = primaryDisplayHeight;
    request.duration = duration;
    // Keeps the duration before any momentum is applied, so later derivations have an unmodified
    // starting value.
    request.baseDuration = baseDuration.value_or(duration);
    request.backdropPadding = backdropPadding;
    request.pendingCommitFramesAccessibility = std::move(pendingCommitFramesAccessibility);
    request.transition = transition;
    request.requestedAt = requestedAt;
    request.ownerProcessIdentifier = ownerProcessIdentifier;
    request.releaseVelocity = releaseVelocity;
    request.assistingDirection = assistingDirection;
    return request;
}

// Leaves baseDuration untouched on purpose: if a base of 0.3 was shortened to 0.2 by one throw,
// the next derivation starts from 0.3 again and adjustments do not pile up. The window,
// transition, request time, pending commit frames and padding carry over as well.
WindowProxyAnimationRequest WindowProxyAnimationRequest::replacing(const Rect &start, const Rect &target,
                                                                   std::optional<quint32> newDisplayID,
                                                                   double newDuration,
                                                                   std::optional<MotionVector> newVelocity,
                                                                   std::optional<MotionVector> newDirection) const
{
    WindowProxyAnimationRequest copy = *this;
    copy.startFrameAccessibility = start;
    copy.targetFrameAccessibility = target;
    // An absent display keeps the current one, whereas absent vectors below clear the stored ones.
    if (newDisplayID)
        copy.displayID = *newDisplayID;
    copy.duration = newDuration;
    copy.releaseVelocity = newVelocity;
    copy.assistingDirection = newDirection;
    return copy;
}

// Both frames are flipped to match the orientation of the vectors; otherwise vertical motion would
// have the opposite sign to the velocity. With a primary display height of 1000, a frame at y 100
// and 200 high gets a Cocoa min y of 1000 - 300 = 700.
double WindowProxyAnimationRequest::momentumDuration(const Rect &start, const Rect &target,
                                                     const std::optional<MotionVector> &velocity,
                                                     const std::optional<MotionVector> &direction) const
{
    // Release velocities are measured in Cocoa orientation.
    return WindowDragMomentumPolicy::momentumDuration(
        baseDuration, WindowProxyAnimationGeometry::cocoaRect(start, primaryDisplayHeight),
        WindowProxyAnimationGeometry::cocoaRect(target, primaryDisplayHeight), velocity, direction);
}

WindowProxyAnimationRequest WindowProxyAnimationRequest::retargeted(const Rect &target,
                                                                    std::optional<quint32> newDisplayID) const
{
    // The target is compared exactly, without a tolerance, so even a tiny shift drops the
    // momentum. No display given counts as the same display.
    const bool unchanged = target == targetFrameAccessibility && (!newDisplayID || *newDisplayID == displayID);
    if (unchanged)
        return replacing(startFrameAccessibility, target, newDisplayID, duration, releaseVelocity, assistingDirection);
    return replacing(startFrameAccessibility, target, newDisplayID, baseDuration, std::nullopt, std::nullopt);
}

WindowProxyAnimationRequest WindowProxyAnimationRequest::retargeted(const Rect &target,
                                                                    std::optional<quint32> newDisplayID,
                                                                    std::optional<MotionVector> newVelocity,
                                                                    std::optional<MotionVector> newDirection) const
{
    // Unlike the overload without vectors, this one makes no exception for an unchanged target:
    // the new vectors replace the old even when absent. A direction without a velocity is stored
    // but does not affect the duration.
    const double newDuration =
        newVelocity ? momentumDuration(startFrameAccessibility, target, newVelocity, newDirection) : baseDuration;
    return replacing(startFrameAccessibility, target, newDisplayID, newDuration, newVelocity, newDirection);
}

WindowProxyAnimationRequest WindowProxyAnimationRequest::restarted(const Rect &from) const
{
    // The stored velocity is kept, but the current duration was worked out for the old start
    // frame, so it is computed again from the new one.
    const double newDuration = releaseVelocity
        ? momentumDuration(from, targetFrameAccessibility, releaseVelocity, assistingDirection)
        : baseDuration;
    return replacing(from, targetFrameAccessibility, std::nullopt, newDuration, releaseVelocity, assistingDirection);
}

} // namespace Vorazar
