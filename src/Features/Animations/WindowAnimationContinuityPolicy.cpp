/*
 * Decides from opacities and frames read off a proxy's layers whether an interrupted window
 * animation can carry on with a proxy. The functions are pure and keep no state, so each answer is
 * as current as the values passed in. On-screen values take precedence over model values, and
 * unusable opacities count as absent.
 */
#include "Features/Animations/WindowAnimationContinuityPolicy.h"

#include <cmath>

namespace Vorazar::WindowAnimationContinuityPolicy {

namespace {

bool isValid(std::optional<float> opacity)
{
    return opacity && std::isfinite(*opacity) && *opacity >= 0 && *opacity <= 1;
}

} // namespace

QString toString(ProxyReuse reuse)
{
    return reuse == ProxyReuse::fullyVisible ? QStringLiteral("fullyVisible") : QStringLiteral("restoreOpacity");
}

bool allowsWindowProxy(bool interruptionOccurred, bool hasReusableProxy, bool completedHandoff,
                       bool allowsFreshCompositor)
{
    if (!interruptionOccurred)
        return true;
    return hasReusableProxy || completedHandoff || allowsFreshCompositor;
}

bool hasCompletedHandoff(std::optional<float> presentationOpacity, bool hasPendingCommit)
{
    // The comparison with zero is exact: a proxy at 0.001 is still fading, and an unknown opacity
    // does not count as finished.
    return presentationOpacity && *presentationOpacity == 0 && !hasPendingCommit;
}

Rect visibleProxyFrame(const std::optional<Rect> &presentationFrame,
                       const std::optional<Rect> &activeAnimationStartFrame, const Rect &modelFrame)
{
    if (presentationFrame)
        return *presentationFrame;
    if (activeAnimationStartFrame)
        return *activeAnimationStartFrame;
    return modelFrame;
}

std::optional<float> stageOpacity(std::optional<float> presentationOpacity, std::optional<float> modelOpacity,
                                  bool handoffAnimationActive)
{
    if (isValid(presentationOpacity))
        return presentationOpacity;
    // With no readable on-screen value, a running handoff is taken as fully opaque before the
    // model value is considered.
    if (handoffAnimationActive)
        return 1.0f;
    if (isValid(modelOpacity))
        return modelOpacity;
    return std::nullopt;
}

std::optional<ProxyReuse> proxyReuse(std::optional<float> presentationOpacity, bool proxyContentsMatchUnderlyingWindow)
{
    if (!isValid(presentationOpacity))
        return std::nullopt;
    const float opacity = *presentationOpacity;
    // Just under 1 counts as opaque, so 0.9995 is reused as it is, while 0.4 needs its opacity
    // restored.
    if (opacity >= 0.999f)
        return ProxyReuse::fullyVisible;
    if (opacity > 0)
        return ProxyReuse::restoreOpacity;
    // Only opacity 0 gets here. Raising it again would show outdated contents unless they still
    // match the window.
    if (proxyContentsMatchUnderlyingWindow)
        return ProxyReuse::restoreOpacity;
    return std::nullopt;
}

} // namespace Vorazar::WindowAnimationContinuityPolicy
