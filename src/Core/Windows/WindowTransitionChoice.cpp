// How one frame change is shown: part of WindowManagerService. This build has neither the
// proxy animator nor the sampled accessibility animation, so every frame change that may happen
// at all is one immediate write, reported with the reason the proxy could not be used.

#include "Core/Windows/WindowManagerService.h"

#include "Features/Diagnostics/WindowTransitionEligibility.h"

namespace Vorazar {

WindowManagerService::FrameTransitionSubmission WindowManagerService::transitionFrame(FrameTransitionRequest request)
{
    const auto refuse = [&](WindowAnimationFailureReason reason) {
        FinishedTransition finished;
        finished.targetFrame = request.target;
        reportTransitionFinished(request.transition, request.requestedAt,
                                 WindowTransitionAnimationOutcome::immediate(reason), finished);
        return FrameTransitionSubmission::refused;
    };

    WindowTransitionEligibility::Input facts;
    facts.accessibilityGranted = m_interactionBackend.accessibilityGranted();
    if (!facts.accessibilityGranted)
        return refuse(WindowAnimationFailureReason::accessibilityDenied);
    facts.isFrameSettable = request.retargetReservation || canSetFrame(request.start, request.target, request.element);
    if (!facts.isFrameSettable)
        return refuse(WindowAnimationFailureReason::frameNotSettable);

    const std::optional<Platform::Screen> source = m_screenGeometry.screenContainingCenterOf(request.start);
    const std::optional<Platform::Screen> destination = m_screenGeometry.screenContainingCenterOf(request.target);
    const bool hasSourceDisplay = source && source->displayID;
    const std::optional<std::uint32_t> targetDisplay = destination ? destination->displayID : std::nullopt;
    facts.animationsEnabled = m_preferences.windowAnimationsEnabled.value();
    facts.reduceMotion = m_interactionBackend.reduceMotion();
    facts.isExplicitDisplayMove = request.isExplicitDisplayMove;
    facts.isSameDisplay = hasSourceDisplay && source->displayID == targetDisplay;
    facts.screenRecordingGranted = m_interactionBackend.screenRecordingGranted();
    facts.isProxyEligible = request.retargetReservation || isEligibleForWindowProxy(request.element);
    facts.isSourceOnDisplay = hasSourceDisplay;
    facts.hasWindowID = request.preferredWindowID.has_value();
    facts.hasSourceDisplay = hasSourceDisplay;
    facts.allowsWindowProxy = request.allowsWindowProxy;
    const WindowAnimationFailureReason reason = WindowTransitionEligibility::compositorIneligibilityReason(facts)
                                                    .value_or(WindowAnimationFailureReason::invalidRequest);

    startImmediateAXTransition(request.target, request.element, request.preferredWindowID, targetDisplay,
                               request.transition, request.requestedAt, reason, request.retargetReservation,
                               std::move(request.onImmediateCompletion));
    return FrameTransitionSubmission::pendingImmediateWrite;
}

} // namespace Vorazar
