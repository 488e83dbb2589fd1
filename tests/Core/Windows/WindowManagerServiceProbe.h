#pragma once

#include "Core/Windows/WindowManagerService.h"
#include "Core/Windows/WindowActionResultDelivery.h"
#include "Features/Animations/WindowProxyPreparationTarget.h"

#include <memory>
#include <utility>

namespace Vorazar::Testing {

// Sets the window service's state that only later subsystems fill in (a proxy still preparing,
// drag-away restores, screen capture) and reads back what has no accessor.
class WindowManagerServiceProbe {
public:
    explicit WindowManagerServiceProbe(WindowManagerService &service) : m_service(service) {}

    void setPreparingProxyTarget(std::shared_ptr<WindowProxyPreparationTarget> target)
    {
        m_service.m_preparingProxyTarget = std::move(target);
    }
    void addDragRestore(const QUuid &key, WindowManagerService::DragRestoreInFlight restore)
    {
        m_service.m_dragRestoresInFlight.insert(key, std::move(restore));
    }
    void setScreenCaptureAvailable(bool available) { m_service.m_screenCaptureAvailable = available; }
    bool isSplitCyclePending() const { return m_service.m_pendingSplitCycleIntent.isPending(); }
    // A placement onto an explicit visible frame, as a drop onto a display asks for it.
    bool placeOnto(WindowAction action, Platform::AXElement element, Rect targetVisibleFrame)
    {
        auto result = std::make_shared<WindowActionResultDelivery>(nullptr);
        const bool accepted = m_service.applyPlacement(action, element, WindowTransitionFallbackMode::snapDrop,
                                                       std::nullopt, targetVisibleFrame, std::nullopt, std::nullopt,
                                                       std::nullopt, result);
        result->finishSubmission(accepted);
        return accepted;
    }

private:
    WindowManagerService &m_service;
};

} // namespace Vorazar::Testing
