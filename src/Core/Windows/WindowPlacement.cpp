// Single-window placement: part of WindowManagerService. One layout action for one window:
// read its frame and screen, compute the layout's frame with the gap, and hand the frame change
// to the transition chooser as a new transition.
//
// This is the plain road: no tiling hand-off, no retargeting of a preparing proxy, no
// split-width steps (a split cycle cannot be resolved yet and fails as unresolved), no native
// Window-menu recovery and no remembered sizes.

#include "Core/Windows/WindowManagerService.h"

#include "Core/Accessibility/AccessibilityElement.h"
#include "Core/Windows/WindowActionResultDelivery.h"
#include "Features/Layouts/WindowLayoutDestination.h"
#include "Shared/Format.h"
#include "Shared/Scheduler.h"

namespace Vorazar {

using Platform::AXElement;

bool WindowManagerService::applyPlacement(WindowAction action, AXElement element,
                                          WindowTransitionFallbackMode fallbackMode,
                                          std::optional<std::uint32_t> preferredWindowID,
                                          std::optional<Rect> targetVisibleFrame, std::optional<double> requestedAt,
                                          std::optional<MotionVector> releaseVelocity,
                                          std::optional<MotionVector> assistingDirection,
                                          std::shared_ptr<WindowActionResultDelivery> result)
{
    const double requestTime = requestedAt ? *requestedAt : m_scheduler.uptime();
    if (!isSplitCycle(action))
        endSplitCycleSequence();
    if (!isWindowLayout(action))
        return false;
    diagnose(QStringLiteral("layout_requested"), {{QStringLiteral("action"), rawValue(action)}});

    // A request for the window that is moving takes it over; its run reports itself superseded.
    std::optional<WindowTransitionIdentifier> interrupted;
    if (m_frameAnimationElement == element)
        interrupted = supersedeFrameAnimation();
    const WindowTransitionIdentifier transition = beginTransition(interrupted);

    const auto failLayout = [&] {
        reportTransitionFinished(transition, requestTime,
                                 WindowTransitionAnimationOutcome::immediate(WindowAnimationFailureReason::layoutUnresolved),
                                 FinishedTransition{});
        return false;
    };

    const std::optional<Rect> start = windowFrame(element);
    if (!start)
        return failLayout();
    std::optional<std::uint32_t> windowID = preferredWindowID;
    const ScreenGeometry::WindowNumberSupplier windowNumber = [&]() -> std::optional<std::uint32_t> {
        if (!windowID) {
            windowID = m_interactionBackend.windowIdentifier
                ? m_interactionBackend.windowIdentifier(element, *start)
                : AccessibilityElement(m_accessibility, element).windowServerIdentifier();
        }
        return windowID;
    };
    const std::optional<Platform::Screen> screen = m_screenGeometry.screenForWindow(windowNumber, *start);
    if (!screen)
        return failLayout();
    const Rect visibleFrame = targetVisibleFrame
        ? *targetVisibleFrame
        : m_screenGeometry.accessibilityRect(m_screenGeometry.placementFrame(*screen));
    // Split-width steps need the split-cycle resolver, which this build lacks.
    if (isSplitCycle(action))
        return failLayout();
    const WindowAction resolvedAction = action;
    const std::optional<Rect> target = layoutTarget(resolvedAction, *start, visibleFrame);
    if (!target)
        return failLayout();

    const auto finishLayout = [handle = weakHandle(), transition, element, action, resolvedAction, start = *start,
                               target = *target, result](bool succeeded) {
        WindowManagerService *self = handle.get();
        if (!self)
            return;
        if (succeeded) {
            self->raise(element);
            self->m_lastActionDescription = self->m_lastNativePlacementTransitionID == transition.id
                ? QStringLiteral("%1 · macOS").arg(title(action))
                : title(action);
            if (self->m_onLayoutApplied)
                self->m_onLayoutApplied(resolvedAction);
        }
        self->diagnose(QStringLiteral("layout_finished"),
                       {{QStringLiteral("action"), rawValue(action)},
                        {QStringLiteral("transition_id"), uuidText(transition.id)},
                        {QStringLiteral("resolved_action"), rawValue(resolvedAction)},
                        {QStringLiteral("succeeded"), Format::flag(succeeded)},
                        {QStringLiteral("start_frame"), IssueDemoEvent::describe(start)},
                        {QStringLiteral("target_frame"), IssueDemoEvent::describe(target)}});
        result->finish(succeeded);
    };

    FrameTransitionRequest request;
    request.start = *start;
    request.target = *target;
    request.element = element;
    request.transition = transition;
    request.requestedAt = requestTime;
    request.preferredWindowID = windowID;
    request.fallbackMode = fallbackMode;
    request.releaseVelocity = releaseVelocity;
    request.assistingDirection = assistingDirection;
    request.onImmediateCompletion = finishLayout;
    switch (transitionFrame(std::move(request))) {
    case FrameTransitionSubmission::pendingImmediateWrite:
        result->deferResult();
        return true;
    case FrameTransitionSubmission::handled:
        finishLayout(true);
        return true;
    case FrameTransitionSubmission::refused:
        finishLayout(false);
        return false;
    }
    return false;
}

std::optional<Rect> WindowManagerService::layoutTarget(WindowAction action, const Rect &frame,
                                                       const Rect &visibleFrame) const
{
    return WindowLayoutDestination::frame(action, frame, visibleFrame, m_preferences.snapGap.value());
}

} // namespace Vorazar
