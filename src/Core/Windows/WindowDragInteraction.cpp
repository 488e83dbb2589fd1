// Windows dropped into a layout and title-bar presses that may start a drag: part of
// WindowManagerService.

#include "Core/Windows/WindowActionResultDelivery.h"
#include "Core/Windows/WindowManagerService.h"
#include "Features/Animations/Proxy/WindowProxyAnimationController.h"

namespace Vorazar {

using Platform::AXElement;

bool WindowManagerService::apply(WindowAction action, AXElement element, WindowTransitionFallbackMode fallbackMode,
                                 std::optional<std::uint32_t> preferredWindowID, std::optional<Rect> targetVisibleFrame,
                                 std::optional<double> requestedAt, std::optional<MotionVector> releaseVelocity,
                                 std::optional<MotionVector> assistingDirection, ActionCompletion completion)
{
    const auto result = std::make_shared<WindowActionResultDelivery>(std::move(completion));
    const bool accepted = applyPlacement(action, element, fallbackMode, preferredWindowID, targetVisibleFrame,
                                         requestedAt, releaseVelocity, assistingDirection, result);
    result->finishSubmission(accepted);
    return accepted;
}

std::optional<std::uint32_t> WindowManagerService::prepareForInteractiveTransition(AXElement element, const Rect &frame)
{
    if (m_interactionBackend.prepareInteractiveTransition)
        return m_interactionBackend.prepareInteractiveTransition(element, frame);
    if (!m_preferences.windowAnimationsEnabled.value() || m_interactionBackend.reduceMotion()
        || !m_interactionBackend.screenRecordingGranted() || !isEligibleForWindowProxy(element))
        return std::nullopt;
    const auto windowID = windowIdentifier(element, frame);
    if (windowID && m_windowProxyAnimation)
        m_windowProxyAnimation->prepareForInteractiveTransition(*windowID);
    return windowID;
}

} // namespace Vorazar
