// Single-window placement: part of WindowManagerService. One layout action for one window:
// take over from a running animation, find the window's frame, screen and number, resolve a
// split-width step, compute the layout's frame with the gap and hand the frame change to the
// transition chooser as a new transition.

#include "Core/Windows/WindowManagerService.h"

#include "Core/Windows/FrameAnimationSlot.h"
#include "Core/Windows/NativeWindowTilingPolicy.h"
#include "Core/Windows/NativeWindowTilingService.h"
#include "Core/Windows/WindowActionResultDelivery.h"
#include "Core/Windows/Proxy/WindowProxyTransitionCoordinator.h"
#include "Core/Windows/Tiling/WindowTilingCoordinator.h"
#include "Features/Animations/WindowProxyAnimationGeometry.h"
#include "Features/Animations/WindowProxyPreparationTarget.h"
#include "Features/Layouts/NativeWindowLayoutCommand.h"
#include "Features/Layouts/WindowLayoutDestination.h"
#include "Shared/Format.h"
#include "Shared/Logging.h"
#include "Shared/Scheduler.h"

namespace Vorazar {

using Platform::AXElement;

namespace {

QString describeResult(WindowAction action, WindowAction resolvedAction)
{
    return isSplitCycle(action) ? QStringLiteral("%1 · %2").arg(title(action), title(resolvedAction)) : title(action);
}

} // namespace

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

    // While a tiling animation owns the screen its stage takes the request over and retries it,
    // with the first request's time, when it is done.
    const auto retry = [handle = weakHandle(), action, element, fallbackMode, preferredWindowID, targetVisibleFrame,
                        requestTime, releaseVelocity, assistingDirection, result] {
        WindowManagerService *self = handle.get();
        if (!self) {
            result->finish(false);
            return;
        }
        const auto retried =
            std::make_shared<WindowActionResultDelivery>([result](bool succeeded) { result->finish(succeeded); });
        retried->finishSubmission(self->applyPlacement(action, element, fallbackMode, preferredWindowID,
                                                       targetVisibleFrame, requestTime, releaseVelocity,
                                                       assistingDirection, retried));
    };
    if (m_tiling->deferTilingSuccessor(
            requestTime, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
            QStringLiteral("selection_or_stage_unavailable"), [result] { result->finish(false); }, retry)) {
        result->deferResult();
        return true;
    }

    diagnose(QStringLiteral("layout_requested"), {{QStringLiteral("action"), rawValue(action)}});

    const bool sameWindow = m_frameAnimation->element() == element;
    std::optional<Rect> destinationVisibleFrame = targetVisibleFrame;
    const std::optional<std::uint32_t> destinationDisplayID = m_frameAnimation->destinationDisplayID();
    if (!destinationVisibleFrame && sameWindow && destinationDisplayID) {
        if (const std::optional<Platform::Screen> screen = m_screenGeometry.screen(*destinationDisplayID))
            destinationVisibleFrame = m_screenGeometry.accessibilityRect(m_screenGeometry.placementFrame(*screen));
    }

    // A proxy still preparing for this window takes the new target instead of a new animation.
    const std::shared_ptr<WindowProxyPreparationTarget> &preparingProxyTarget =
        m_proxyTransition->preparingProxyTarget();
    const std::shared_ptr<WindowProxyPreparationTarget> preparation = preparingProxyTarget
            && preparingProxyTarget->canAcceptReplacement(sameWindow, m_preferences.windowAnimationsEnabled.value(),
                                                          m_interactionBackend.reduceMotion(),
                                                          targetVisibleFrame.has_value())
        ? preparingProxyTarget
        : nullptr;
    const bool joinsPreparation = preparation != nullptr;

    const bool pendingSplitWindow = m_pendingSplitCycleElement && *m_pendingSplitCycleElement == element;
    const std::optional<WindowAction> pendingContinuation =
        m_pendingSplitCycleIntent.continuingAction(action, pendingSplitWindow);
    m_pendingSplitCycleIntent.cancel();
    m_pendingSplitCycleElement.reset();

    const std::optional<AnimationInterruption> interruption =
        joinsPreparation ? std::nullopt : interruptFrameAnimation(element);
    // Begun on every road; the preparation's road leaves it unused.
    const WindowTransitionIdentifier transition =
        beginTransition(interruption ? interruption->transition : std::nullopt);
    takeDragRestore(element, std::nullopt);

    // Every exit from here on ends with the interruption's clean-up.
    const auto failLayout = [&] {
        reportTransitionFinished(
            transition, requestTime,
            WindowTransitionAnimationOutcome::immediate(WindowAnimationFailureReason::layoutUnresolved),
            FinishedTransition{});
        cleanUpInterruption(interruption);
        return false;
    };

    std::optional<Rect> start;
    if (interruption)
        start = interruption->frame;
    else if (preparation)
        start = preparation->layoutSource([&] { return windowFrame(element); });
    else
        start = windowFrame(element);
    if (!start)
        return failLayout();
    std::optional<std::uint32_t> windowID;
    if (joinsPreparation && m_frameAnimation->windowID())
        windowID = m_frameAnimation->windowID();
    else if (interruption && interruption->windowID)
        windowID = interruption->windowID;
    else
        windowID = preferredWindowID;
    const ScreenGeometry::WindowNumberSupplier windowNumber = [&]() -> std::optional<std::uint32_t> {
        if (!windowID)
            windowID = windowIdentifier(element, *start);
        return windowID;
    };
    const std::optional<Platform::Screen> screen = m_screenGeometry.screenForWindow(windowNumber, *start);
    if (!screen)
        return failLayout();
    windowNumber();
    const Rect currentVisibleFrame = m_screenGeometry.accessibilityRect(m_screenGeometry.placementFrame(*screen));
    const Rect visibleFrame = destinationVisibleFrame ? *destinationVisibleFrame : currentVisibleFrame;

    std::optional<WindowAction> resolved = action;
    if (isSplitCycle(action)) {
        std::optional<WindowAction> continuing;
        if (m_splitCycleProgress) {
            continuing = SplitCycleResolver::continuation(
                m_splitCycleProgress->cycleAction, m_splitCycleProgress->resolvedAction,
                m_splitCycleProgress->requestedAt, action, m_splitCycleProgress->element == element,
                m_scheduler.uptime());
        }
        resolved = SplitCycleResolver::nextAction(action, *start, visibleFrame, m_preferences.snapGap.value(),
                                                  continuing, pendingContinuation);
    }
    if (!resolved)
        return failLayout();
    const WindowAction resolvedAction = *resolved;
    const bool targetOnCurrentDisplay = !destinationVisibleFrame
        || WindowProxyAnimationGeometry::framesApproximatelyMatch(currentVisibleFrame, *destinationVisibleFrame, 4.0);
    const std::optional<Rect> target = layoutTarget(resolvedAction, *start, visibleFrame);
    if (!target) {
        warnWhenTheGapRefuses(resolvedAction, *start, visibleFrame);
        return failLayout();
    }

    if (joinsPreparation) {
        // The preparing proxy takes the new target; no new animation starts.
        preparation->update(*target, releaseVelocity, assistingDirection);
        const std::optional<WindowTransitionIdentifier> joined = m_frameAnimation->transition();
        if (joined)
            retargetRestoreRecord(joined->id, windowID, resolvedAction, *start, *target);
        m_frameAnimation->setDestinationFrame(*target);
        m_lastActionDescription = describeResult(action, resolvedAction);
        recordSplitCycleProgress(action, resolvedAction, element);
        diagnose(QStringLiteral("preparation_retargeted"),
                 {{QStringLiteral("action"), rawValue(action)},
                  {QStringLiteral("joined_transition_id"), joined ? uuidText(joined->id) : QStringLiteral("unknown")},
                  {QStringLiteral("start_frame"), IssueDemoEvent::describe(*start)},
                  {QStringLiteral("target_frame"), IssueDemoEvent::describe(*target)}});
        if (m_onLayoutApplied)
            m_onLayoutApplied(resolvedAction);
        cleanUpInterruption(interruption);
        return true;
    }

    // The application's own Window-menu item may place the window instead of frame writes.
    std::function<NativeWindowTilingPlacement()> nativeRecovery;
    if (NativeWindowTilingRecoveryPolicy::isEligible(
            m_preferences.windowAnimationsEnabled.value(), m_preferences.preferNativeWindowTiling.value(),
            nativeWindowLayoutCommand(action).has_value(), isSplitCycle(action), targetOnCurrentDisplay,
            interruption.has_value(), interruption && interruption->completedHandoff)) {
        nativeRecovery = [handle = weakHandle(), action, element] {
            WindowManagerService *self = handle.get();
            if (!self)
                return NativeWindowTilingPlacement::declined;
            const NativeWindowTilingPlacement placement = self->m_interactionBackend.nativeTiling
                ? self->m_interactionBackend.nativeTiling(action, element)
                : self->m_nativeWindowTiling->perform(action, element);
            if (wasAttempted(placement))
                self->m_lastActionDescription = QStringLiteral("%1 · system").arg(title(action));
            return placement;
        };
    }

    registerRestoreRecord(transition.id, windowID, resolvedAction, *start, *target,
                          interruption && interruption->transition ? std::optional(interruption->transition->id)
                                                                   : std::nullopt);

    const bool heldReservation = interruption && interruption->retargetReservation;
    const auto finishLayout = [handle = weakHandle(), transition, element, action, resolvedAction, start = *start,
                               target = *target, result, heldReservation](bool succeeded) {
        WindowManagerService *self = handle.get();
        if (!self)
            return;
        self->m_pendingSplitCycleIntent.finish(transition.id);
        if (!self->m_pendingSplitCycleIntent.isPending())
            self->m_pendingSplitCycleElement.reset();
        if (succeeded) {
            if (!heldReservation)
                self->raise(element);
            self->m_lastActionDescription =
                !isSplitCycle(action) && self->m_lastNativePlacementTransitionID == transition.id
                ? QStringLiteral("%1 · system").arg(title(action))
                : describeResult(action, resolvedAction);
            self->recordSplitCycleProgress(action, resolvedAction, element);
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
    request.retargetReservation = interruption ? interruption->retargetReservation : std::nullopt;
    request.requiresSerializedCommit =
        pendingContinuation.has_value() || (interruption && !interruption->completedHandoff);
    request.allowsWindowProxy = !interruption || interruption->retargetReservation || interruption->completedHandoff
        || interruption->allowsFreshCompositor;
    request.fallbackMode = fallbackMode;
    request.releaseVelocity = releaseVelocity;
    request.assistingDirection = assistingDirection;
    request.nativeRecovery = std::move(nativeRecovery);
    return submitCommandTransition(std::move(request), finishLayout, *result, interruption, [&] {
        if (isSplitCycle(action)) {
            m_pendingSplitCycleIntent.submit(transition.id, action, resolvedAction);
            m_pendingSplitCycleElement = element;
        }
    });
}

bool WindowManagerService::submitCommandTransition(FrameTransitionRequest request, const ActionCompletion &finish,
                                                   WindowActionResultDelivery &result,
                                                   const std::optional<AnimationInterruption> &interruption,
                                                   const std::function<void()> &whileWriting)
{
    request.onImmediateCompletion = finish;
    bool accepted = true;
    switch (transitionFrame(std::move(request))) {
    case FrameTransitionSubmission::pendingImmediateWrite:
        if (whileWriting)
            whileWriting();
        result.deferResult();
        break;
    case FrameTransitionSubmission::handled:
        finish(true);
        break;
    case FrameTransitionSubmission::refused:
        finish(false);
        accepted = false;
        break;
    }
    cleanUpInterruption(interruption);
    return accepted;
}

std::optional<Rect> WindowManagerService::layoutTarget(WindowAction action, const Rect &frame,
                                                       const Rect &visibleFrame) const
{
    return WindowLayoutDestination::frame(action, frame, visibleFrame, m_preferences.snapGap.value());
}

void WindowManagerService::warnWhenTheGapRefuses(WindowAction action, const Rect &frame, const Rect &visibleFrame)
{
    const double gap = m_preferences.snapGap.value();
    if (gap == m_gapReportedRefusing || !WindowLayoutDestination::frame(action, frame, visibleFrame, 0))
        return;
    m_gapReportedRefusing = gap;
    qCWarning(lcWindowing).noquote()
        << QStringLiteral("the gap of %1 points (\"snapGap\") leaves no room for %2 in a visible frame of %3 x %4 "
                          "points; layouts it does not fit are refused")
               .arg(QString::number(gap), rawValue(action), QString::number(visibleFrame.width()),
                    QString::number(visibleFrame.height()));
}

} // namespace Vorazar
