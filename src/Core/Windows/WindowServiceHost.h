#pragma once

#include "Core/Windows/WindowFinishedTransition.h"
#include "Features/Diagnostics/WindowTransitionReport.h"
#include "Platform/AXValue.h"
#include "Shared/Geometry.h"
#include "Shared/Logging.h"

#include <QMap>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <optional>

namespace Vorazar {

// What every owned part of the window service asks of the service it runs in: its diagnostics and
// its inventory's invalidations. Main thread only.
class WindowServiceHost {
public:
    virtual ~WindowServiceHost() = default;

    virtual void diagnose(const QString &name, QMap<QString, QString> details) = 0;
    virtual void invalidateCachedRunningApplications() = 0;
    virtual void invalidateCachedCGWindowMetadata() = 0;
};

// What a part that runs the service's frame animation (a tiling run, a proxy transition) asks
// besides: the master switch, the windowing log and its transition's reports. The frame-animation slot they share is
// handed to each part itself (FrameAnimationSlot).
class WindowFrameAnimationHost : public WindowServiceHost {
public:
    virtual bool masterEnabled() const = 0;
    virtual void logWindowing(LogLevel level, const QString &message) const = 0;
    // Whether `window`, read at `frame`, stands at `target`: the one judgement of where a move
    // ended (within 4 points, or at the window's own rounding of the target's size).
    virtual bool standsAt(Platform::AXElement window, const Rect &frame, const Rect &target) const = 0;

    virtual void reportTransitionFinished(const WindowTransitionIdentifier &transition, double requestedAt,
                                          const WindowTransitionAnimationOutcome &animation,
                                          const WindowFinishedTransition &finished) = 0;
    virtual void reportTransitionEnded(const WindowTransitionIdentifier &transition, double requestedAt,
                                       std::optional<Rect> targetFrame,
                                       std::optional<WindowTransitionAnimationOutcome> sampledAnimation = std::nullopt,
                                       std::optional<WindowProxyAnimationTimings> timingsOverride = std::nullopt,
                                       std::optional<WindowObservedFrame> observed = std::nullopt,
                                       const QList<WindowReportedFrame> &windows = {}) = 0;

    virtual void invalidateSnapshotCache(std::optional<std::uint32_t> windowID) = 0;
};

} // namespace Vorazar
