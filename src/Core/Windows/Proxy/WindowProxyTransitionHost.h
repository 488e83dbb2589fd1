#pragma once

#include "Core/Windows/WindowServiceHost.h"
#include "Core/Accessibility/WindowAccessibilityTarget.h"
#include "Core/Windows/WindowFinishedTransition.h"
#include "Features/Diagnostics/WindowTransitionReport.h"
#include "Platform/AXValue.h"
#include "Shared/Geometry.h"
#include "Shared/Logging.h"

#include <QCoro/QCoroTask>
#include <QMap>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <optional>
#include <stop_token>

namespace Vorazar {

// What the proxy transition coordinator asks of the window service it runs in. A proxy run
// reports its transition through the service and falls back to the service's own frame writes;
// while it lasts it is the current run of the frame-animation slot handed to the coordinator.
// What every frame-animation part asks is WindowFrameAnimationHost's. Main thread only.
class WindowProxyTransitionHost : public WindowFrameAnimationHost {
public:
    // --- Transitions and their reports --------------------------------------------------------
    // A native fallback placed the window through the application's Window menu.
    virtual void finishNativePlacement(const WindowTransitionIdentifier &transition) = 0;

    // --- The desktop under the run --------------------------------------------------------------
    // Whether a proxy stage can be shown now (a compositing manager runs).
    virtual bool isScreenCaptureAvailable() const = 0;
    // How many active-Space switches the service has seen.
    virtual std::uint64_t activeSpaceSwitches() const = 0;

    // --- Frames of the current run --------------------------------------------------------------
    // The element with the current run's window number.
    virtual WindowAccessibilityTarget animationTarget(Platform::AXElement element) const = 0;
    // One frame of the running transition; false once it is no longer current.
    virtual QCoro::Task<bool> setAnimationFrame(Rect frame, Platform::AXElement element, std::optional<Rect> previous,
                                                QUuid animationIdentifier, bool retryCannotComplete,
                                                std::optional<bool> positionSettable, bool recoverSize,
                                                std::stop_token token) = 0;
    // The sampled accessibility animation, run inside the proxy run as its fallback.
    virtual QCoro::Task<bool> runSampledAccessibilityTimeline(Rect start, Rect target, Platform::AXElement element,
                                                              double duration, std::optional<std::uint32_t> displayID,
                                                              double requestedFramesPerSecond,
                                                              QUuid animationIdentifier, std::stop_token token) = 0;
};

} // namespace Vorazar
