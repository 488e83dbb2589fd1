#pragma once

#include "Shared/Geometry.h"

#include <QString>

#include <optional>

namespace Vorazar {

// Whether a running or interrupted proxy may be continued, reused or is finished, read from its
// layers: the presentation (on-screen) values against the model values. Opacities are single
// precision, as layers keep them; one is valid when present, finite and within 0 ... 1.
namespace WindowAnimationContinuityPolicy {

enum class ProxyReuse {
    fullyVisible, // fully opaque: reuse as it is
    restoreOpacity, // partly faded, or faded out but still showing the window: reuse at opacity 1
};

QString toString(ProxyReuse reuse);

bool allowsWindowProxy(bool interruptionOccurred, bool hasReusableProxy, bool completedHandoff,
                       bool allowsFreshCompositor);

// The proxy faded out completely and no commit is pending.
bool hasCompletedHandoff(std::optional<float> presentationOpacity, bool hasPendingCommit);

Rect visibleProxyFrame(const std::optional<Rect> &presentationFrame,
                       const std::optional<Rect> &activeAnimationStartFrame, const Rect &modelFrame);

std::optional<float> stageOpacity(std::optional<float> presentationOpacity, std::optional<float> modelOpacity,
                                  bool handoffAnimationActive);

std::optional<ProxyReuse> proxyReuse(std::optional<float> presentationOpacity, bool proxyContentsMatchUnderlyingWindow);

} // namespace WindowAnimationContinuityPolicy

} // namespace Vorazar
