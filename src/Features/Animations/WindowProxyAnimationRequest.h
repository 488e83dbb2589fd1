#pragma once

#include "Features/Animations/MotionVector.h"
#include "Features/Diagnostics/WindowTransitionIdentifier.h"
#include "Shared/Geometry.h"

#include <QList>

#include <optional>

namespace Vorazar {

// What one proxy animation is asked to do. Frames are in accessibility coordinates; durations
// and times in seconds; vectors in Cocoa orientation. Momentum recomputations always start from
// baseDuration.
struct WindowProxyAnimationRequest {
    quint32 windowID = 0;
    quint32 displayID = 0;
    Rect startFrameAccessibility;
    Rect targetFrameAccessibility;
    double primaryDisplayHeight = 0;
    double duration = 0;
    double baseDuration = 0;
    double backdropPadding = 0;
    QList<Rect> pendingCommitFramesAccessibility; // written by an earlier commit, not yet confirmed
    WindowTransitionIdentifier transition;
    std::optional<double> requestedAt; // uptime of the user's request
    std::optional<qint32> ownerProcessIdentifier;
    std::optional<MotionVector> releaseVelocity;
    std::optional<MotionVector> assistingDirection;

    // An absent base duration is the duration.
    static WindowProxyAnimationRequest
    make(quint32 windowID, quint32 displayID, const Rect &startFrameAccessibility, const Rect &targetFrameAccessibility,
         double primaryDisplayHeight, double duration, std::optional<double> baseDuration, double backdropPadding,
         QList<Rect> pendingCommitFramesAccessibility, const WindowTransitionIdentifier &transition,
         std::optional<double> requestedAt = std::nullopt, std::optional<qint32> ownerProcessIdentifier = std::nullopt,
         std::optional<MotionVector> releaseVelocity = std::nullopt,
         std::optional<MotionVector> assistingDirection = std::nullopt);

    // The same request aimed at a new target. An unchanged target on the same display keeps the
    // duration and vectors; otherwise the base duration applies and the vectors are dropped.
    WindowProxyAnimationRequest retargeted(const Rect &target, std::optional<quint32> displayID) const;

    // Aimed at a new target with new release vectors; the duration is the momentum duration of
    // the new throw, or the base duration without a velocity.
    WindowProxyAnimationRequest retargeted(const Rect &target, std::optional<quint32> displayID,
                                           std::optional<MotionVector> releaseVelocity,
                                           std::optional<MotionVector> assistingDirection) const;

    // The same request started from a new (observed) source frame.
    WindowProxyAnimationRequest restarted(const Rect &from) const;

    bool operator==(const WindowProxyAnimationRequest &) const = default;

private:
    WindowProxyAnimationRequest replacing(const Rect &start, const Rect &target, std::optional<quint32> displayID,
                                          double duration, std::optional<MotionVector> releaseVelocity,
                                          std::optional<MotionVector> assistingDirection) const;
    double momentumDuration(const Rect &start, const Rect &target, const std::optional<MotionVector> &velocity,
                            const std::optional<MotionVector> &direction) const;
};

} // namespace Vorazar
