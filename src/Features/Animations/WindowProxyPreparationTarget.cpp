/*
 * Keeps the source, target and release vectors of a transition under preparation, and answers from
 * them whether prepared work still fits after a redirect. update() replaces the target and vectors
 * but leaves the capture target alone, so coversDisplayMove() can compare a new move with the one
 * the stages were built for. beginSourceSettlement() makes layouts read the live frame until
 * updateSource() stores a settled one. finish() ends all these changes, while the queries keep
 * working on the last stored values.
 */
#include "Features/Animations/WindowProxyPreparationTarget.h"

#include "Features/Animations/WindowDragMomentumPolicy.h"
#include "Features/Animations/WindowProxyAnimationGeometry.h"

#include <algorithm>

namespace Vorazar {

// Both targets start equal; only m_target moves away from this value later.
WindowProxyPreparationTarget::WindowProxyPreparationTarget(const Rect &source, const Rect &target,
                                                           std::optional<MotionVector> releaseVelocity,
                                                           std::optional<MotionVector> assistingDirection)
    : m_source(source)
    , m_captureTarget(target)
    , m_target(target)
    , m_releaseVelocity(releaseVelocity)
    , m_assistingDirection(assistingDirection)
{
}

bool WindowProxyPreparationTarget::canAcceptReplacement(bool isSameWindow, bool animationsEnabled, bool reduceMotion,
                                                        bool hasExplicitDisplayTarget) const
{
    return m_acceptsUpdates && isSameWindow && animationsEnabled && !reduceMotion && !hasExplicitDisplayTarget;
}

bool WindowProxyPreparationTarget::update(const Rect &target, std::optional<MotionVector> releaseVelocity,
                                          std::optional<MotionVector> assistingDirection)
{
    if (!m_acceptsUpdates)
        return false;
    // Set even when the new target equals the old one. From here on allowsOriginalNativeRecovery()
    // is false and refreshedFallback() recomputes sampled candidates.
    m_hasReplacement = true;
    m_target = target;
    // Assigned without a check for absence, so a redirect without a velocity clears the earlier
    // one instead of mixing two throws.
    m_releaseVelocity = releaseVelocity;
    m_assistingDirection = assistingDirection;
    return true;
}

std::optional<Rect>
WindowProxyPreparationTarget::layoutSource(const std::function<std::optional<Rect>()> &readCurrentFrame) const
{
    // Calling an empty std::function would throw, so a missing reader gives no frame, just as a
    // failed read does.
    if (m_isSettlingSource)
        return readCurrentFrame ? readCurrentFrame() : std::nullopt;
    return m_source;
}

void WindowProxyPreparationTarget::beginSourceSettlement()
{
    if (m_acceptsUpdates)
        m_isSettlingSource = true;
}

void WindowProxyPreparationTarget::updateSource(const Rect &frame)
{
    if (!m_acceptsUpdates)
        return;
    // The new source also becomes the start for momentumDuration() and coversDisplayMove(). It has
    // to arrive before finish(), or the settlement stays open.
    m_source = frame;
    m_isSettlingSource = false;
}

Rect WindowProxyPreparationTarget::finish()
{
    m_acceptsUpdates = false;
    return m_target;
}

WindowTransitionCandidate WindowProxyPreparationTarget::refreshedFallback(const WindowTransitionCandidate &candidate,
                                                                          double baseDuration,
                                                                          double primaryDisplayHeight,
                                                                          WindowTransitionFallbackMode mode) const
{
    if (candidate.kind != WindowTransitionCandidate::Kind::sampledAX || !m_hasReplacement)
        return candidate;
    double duration = momentumDuration(baseDuration, primaryDisplayHeight);
    // The cap only shortens: a momentum duration of 0.30 s becomes 0.18 s, and 0.12 s stays.
    if (mode == WindowTransitionFallbackMode::snapDrop)
        duration = std::min(WindowTransitionPolicy::snapDropDurationCap, duration);
    return WindowTransitionCandidate::sampledAX(duration, candidate.framesPerSecond);
}

bool WindowProxyPreparationTarget::coversDisplayMove(const Rect &target,
                                                     const QList<WindowProxyDisplayCoverage::Display> &displays,
                                                     double primaryDisplayHeight) const
{
    // The stages were built for the settled source; a moving one proves nothing.
    if (m_isSettlingSource)
        return false;
    // Built from the capture target, not the latest one, because that is the move the stages were
    // prepared for. The query below uses the same padding.
    const auto coverage =
        WindowProxyDisplayCoverage::make(m_source, m_captureTarget, displays, primaryDisplayHeight, displayMovePadding);
    if (!coverage)
        return false;
    QList<Rect> frames;
    for (const auto &display : displays)
        frames.append(display.frameAccessibility);
    return coverage->covers(m_source, target, frames, displayMovePadding);
}

double WindowProxyPreparationTarget::momentumDuration(double baseDuration, double primaryDisplayHeight) const
{
    // Velocities are measured in Cocoa orientation, so the frames are compared there too.
    const Rect start = WindowProxyAnimationGeometry::cocoaRect(m_source, primaryDisplayHeight);
    // The latest target is used, so a redirect changes the distance as well as the vectors.
    const Rect target = WindowProxyAnimationGeometry::cocoaRect(m_target, primaryDisplayHeight);
    return WindowDragMomentumPolicy::momentumDuration(baseDuration, start, target, m_releaseVelocity,
                                                      m_assistingDirection);
}

} // namespace Vorazar
