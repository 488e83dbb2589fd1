// Windows dropped into a layout and title-bar presses that may start a drag: part of
// WindowManagerService.

#include "Core/Windows/WindowActionResultDelivery.h"
#include "Core/Windows/WindowManagerService.h"
#include "Features/Animations/Proxy/WindowProxyAnimationController.h"
#include "Platform/Displays.h"
#include "Platform/WindowServer.h"

namespace Vorazar {

using Platform::AXElement;

// Wraps the completion in a delivery and passes the request to applyPlacement; the return value
// says whether it was accepted.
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
    // A function set on the backend replaces the whole decision, including the preference and
    // permission checks below.
    if (m_interactionBackend.prepareInteractiveTransition)
        return m_interactionBackend.prepareInteractiveTransition(element, frame);
    // Checked before the window number is looked up, so no lookup is made when a proxy could not
    // be used anyway.
    if (!m_preferences.windowAnimationsEnabled.value() || m_interactionBackend.reduceMotion()
        || !m_interactionBackend.screenRecordingGranted() || !isEligibleForWindowProxy(element))
        return std::nullopt;
    const auto windowID = windowIdentifier(element, frame);
    // The number is returned even when there is no proxy controller to prepare.
    if (windowID && m_windowProxyAnimation)
        m_windowProxyAnimation->prepareForInteractiveTransition(*windowID);
    return windowID;
}

std::optional<std::int64_t> WindowManagerService::shownDesktopSpace() const
{
    // Display 0 is asked about when no main display is known.
    return m_spaceMembership.currentDesktopSpace(m_displays.mainDisplayID().value_or(0));
}

bool WindowManagerService::returnToSpace(std::uint32_t windowID, std::int64_t space)
{
    // The window first: shown the other way round, the desktop would show without it a moment.
    const bool moved = m_spaceMembership.requestMoveWindow(windowID, space);
    // Tried even if the window could not be moved. No answer counts as a failure, and the caller
    // gets true just when both steps worked.
    const bool shown = m_windowServer.showSpace(space).value_or(false);
    // Either step may have changed what the window server reports, so the cached metadata is
    // dropped whatever their outcome.
    invalidateCachedCGWindowMetadata();
    return moved && shown;
}

} // namespace Vorazar
