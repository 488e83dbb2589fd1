// Single-window placement: part of WindowManagerService. One layout action for one window:
// take over from a running animation, find the window's frame, screen and number, resolve a
// split-width step, compute the layout's frame with the gap and hand the frame change to the
// transition chooser as a new transition.

#include "Core/Windows/WindowManagerService.h"

#include "Core/Windows/FrameAnimationSlot.h"
#include "Core/Windows/NativeWindowTilingPolicy.h"
#include "Core/Windows/NativeWindowTilingService.h"
#include "Core/Windows/WindowActionResultDelivery.h"
#include "Core/Windows/WindowPlacementPlan.h"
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

// Only a split-cycle request resolves to an action other than the one asked for, so only its text
// names both, the request first and the chosen step after the dot.
QString describeResult(WindowAction action, WindowAction resolvedAction)
{
    return isSplitCycle(action) ? QStringLiteral("%1 · %2").arg(title(action), title(resolvedAction)) : title(action);
}

} // namespace

// One layout placement: the request, then what its phases find.
struct WindowManagerService::PlacementRun {
    WindowAction action = WindowAction::leftHalf;
    AXElement element;
    WindowTransitionFallbackMode fallbackMode = WindowTransitionFallbackMode::sampledAX;
    std::optional<std::uint32_t> preferredWindowID;
    std::optional<Rect> targetVisibleFrame;
    double requestTime = 0; // uptime
    std::optional<MotionVector> releaseVelocity;
    std::optional<MotionVector> assistingDirection;
    std::shared_ptr<WindowActionResultDelivery> result;

    // Taking the window over.
    std::optional<Rect> destinationVisibleFrame;
    std::shared_ptr<WindowProxyPreparationTarget> preparation; // a preparing proxy that takes the target
    // The step taken from a split cycle submitted earlier and still pending. It feeds the choice
    // of the next step and makes the plan serialize the commit.
    std::optional<WindowAction> pendingContinuation;
    // Stays empty when a preparation is joined, because the running animation is then left alone.
    std::optional<AnimationInterruption> interruption;
    WindowTransitionIdentifier transition; // begun on every road; the preparation's leaves it unused
    // Its window number may still be empty after planning; locatePlacementWindow fills it in.
    WindowPlacementPlan::Plan plan;
    // The window and its layout.
    Rect start;
    WindowPlacementPlan::Area area;
    // Equals the requested action unless that is a split cycle, where resolvePlacementTarget puts
    // the chosen step here.
    WindowAction resolvedAction = WindowAction::leftHalf;
    Rect target;
};

// Runs the phases in order on one PlacementRun: defer, take over, locate, resolve, then retarget
// or submit. False means the request was refused. True means it was accepted, which is not yet
// success: a deferred or pending placement gives its outcome later through the result.
bool WindowManagerService::applyPlacement(WindowAction action, AXElement element,
                                          WindowTransitionFallbackMode fallbackMode,
                                          std::optional<std::uint32_t> preferredWindowID,
                                          std::optional<Rect> targetVisibleFrame, std::optional<double> requestedAt,
                                          std::optional<MotionVector> releaseVelocity,
                                          std::optional<MotionVector> assistingDirection,
                                          std::shared_ptr<WindowActionResultDelivery> result)
{
    PlacementRun run;
    run.action = action;
    run.element = element;
    run.fallbackMode = fallbackMode;
    run.preferredWindowID = preferredWindowID;
    run.targetVisibleFrame = targetVisibleFrame;
    run.requestTime = requestedAt ? *requestedAt : m_scheduler.uptime();
    run.releaseVelocity = releaseVelocity;
    run.assistingDirection = assistingDirection;
    run.result = std::move(result);

    // Runs before the layout check, so any action other than a split cycle ends the sequence, even
    // one that is no layout.
    if (!isSplitCycle(action))
        endSplitCycleSequence();
    if (!isWindowLayout(action))
        return false;
    // Has to come before the takeover: a deferred request is retried from the start, so it must
    // not have interrupted an animation or cancelled a pending step yet.
    if (deferPlacementToTiling(run))
        return true;
    diagnose(QStringLiteral("layout_requested"), {{QStringLiteral("action"), rawValue(action)}});

    takeOverForPlacement(run);
    // Every exit from here on ends with the interruption's clean-up.
    if (!locatePlacementWindow(run) || !resolvePlacementTarget(run))
        return failPlacement(run);
    if (run.preparation) {
        retargetPreparation(run);
        return true;
    }
    return submitPlacement(run);
}

// Hands the coordinator two callbacks, one that gives the request up with a failed result and one
// that runs it again. False means nothing was deferred and the placement goes on now.
bool WindowManagerService::deferPlacementToTiling(const PlacementRun &run)
{
    // While a tiling animation owns the screen its stage takes the request over and retries it,
    // with the first request's time, when it is done.
    const auto retry = [handle = weakHandle(), action = run.action, element = run.element,
                        fallbackMode = run.fallbackMode, preferredWindowID = run.preferredWindowID,
                        targetVisibleFrame = run.targetVisibleFrame, requestTime = run.requestTime,
                        releaseVelocity = run.releaseVelocity, assistingDirection = run.assistingDirection,
                        result = run.result] {
        // The retry runs at a later time, when the service may be gone. The weak handle detects
        // that, and the caller still gets its answer.
        WindowManagerService *self = handle.get();
        if (!self) {
            result->finish(false);
            return;
        }
        // The retry gets a delivery of its own that forwards to the first one. The first was
        // already marked as deferred, while the new applyPlacement call may finish at once, stay
        // pending or be deferred again.
        const auto retried =
            std::make_shared<WindowActionResultDelivery>([result](bool succeeded) { result->finish(succeeded); });
        retried->finishSubmission(self->applyPlacement(action, element, fallbackMode, preferredWindowID,
                                                       targetVisibleFrame, requestTime, releaseVelocity,
                                                       assistingDirection, retried));
    };
    if (!m_tiling->deferTilingSuccessor(
            run.requestTime, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
            QStringLiteral("selection_or_stage_unavailable"), [result = run.result] { result->finish(false); }, retry))
        return false;
    run.result->deferResult();
    return true;
}

// Settles what happens to work already under way for the window, then plans the placement from it.
// The slot's window and destination display and the pending split step are read first, because the
// later steps here interrupt the animation and cancel the intent.
void WindowManagerService::takeOverForPlacement(PlacementRun &run)
{
    const bool sameWindow = m_frameAnimation->element() == run.element;
    run.destinationVisibleFrame = run.targetVisibleFrame;
    const std::optional<std::uint32_t> destinationDisplayID = m_frameAnimation->destinationDisplayID();
    // A window still moving to another display is laid out on the display it is heading for, not
    // the one it happens to be over. This applies only when the caller named no frame of its own.
    if (!run.destinationVisibleFrame && sameWindow && destinationDisplayID) {
        if (const std::optional<Platform::Screen> screen = m_screenGeometry.screen(*destinationDisplayID))
            run.destinationVisibleFrame = m_screenGeometry.accessibilityRect(m_screenGeometry.placementFrame(*screen));
    }

    // A proxy still preparing for this window takes the new target instead of a new animation.
    const std::shared_ptr<WindowProxyPreparationTarget> &preparingProxyTarget =
        m_proxyTransition->preparingProxyTarget();
    // The last argument tells whether the caller named a frame. A frame derived above from the
    // destination display does not count as one.
    if (preparingProxyTarget
        && preparingProxyTarget->canAcceptReplacement(sameWindow, m_preferences.windowAnimationsEnabled.value(),
                                                      m_interactionBackend.reduceMotion(),
                                                      run.targetVisibleFrame.has_value()))
        run.preparation = preparingProxyTarget;

    const bool pendingSplitWindow = m_pendingSplitCycleElement && *m_pendingSplitCycleElement == run.element;
    // Must be asked before the cancel below, which drops the pending step. Cancel and reset run
    // whatever the window, so a step pending for another window is forgotten too.
    run.pendingContinuation = m_pendingSplitCycleIntent.continuingAction(run.action, pendingSplitWindow);
    m_pendingSplitCycleIntent.cancel();
    m_pendingSplitCycleElement.reset();

    // A joined preparation has to keep running to take the new target, so nothing is interrupted
    // in that case.
    if (!run.preparation)
        run.interruption = interruptFrameAnimation(run.element);
    run.transition = beginTransition(run.interruption ? run.interruption->transition : std::nullopt);
    takeDragRestore(run.element, std::nullopt);

    WindowPlacementPlan::Input plan;
    if (run.interruption) {
        // The plan learns only whether a reservation is held. The reservation itself stays in the
        // interruption until submitPlacement passes it on with the request.
        plan.interruption = WindowPlacementPlan::Interruption{
            run.interruption->windowID, run.interruption->retargetReservation.has_value(),
            run.interruption->completedHandoff, run.interruption->allowsFreshCompositor};
    }
    plan.joinsPreparation = run.preparation != nullptr;
    // The plan uses this number only when a preparation is joined, and then the slot's animation
    // was not interrupted above.
    plan.slotWindowID = m_frameAnimation->windowID();
    plan.preferredWindowID = run.preferredWindowID;
    plan.continuesPendingStep = run.pendingContinuation.has_value();
    run.plan = WindowPlacementPlan::plan(plan);
}

// Fills in the start frame, the window number and the layout area. It fails when no frame can be
// had or no screen is found for the window; a missing window number alone does not stop the
// placement.
bool WindowManagerService::locatePlacementWindow(PlacementRun &run)
{
    std::optional<Rect> start;
    // After an interruption the frame comes from what the interruption handed over, not from a new
    // read of the window. A joined preparation is given the read as a function and decides the
    // source itself.
    if (run.interruption)
        start = run.interruption->frame;
    else if (run.preparation)
        start = run.preparation->layoutSource([&] { return windowFrame(run.element); });
    else
        start = windowFrame(run.element);
    if (!start)
        return false;
    run.start = *start;
    // A reference into the plan, so a number found here is also the one used by the restore record
    // and the transition request.
    std::optional<std::uint32_t> &windowID = run.plan.windowID;
    // A known number is returned without asking the window. An empty answer is not remembered, so
    // the next call asks again.
    const ScreenGeometry::WindowNumberSupplier windowNumber = [&]() -> std::optional<std::uint32_t> {
        if (!windowID)
            windowID = windowIdentifier(run.element, run.start);
        return windowID;
    };
    const std::optional<Platform::Screen> screen = m_screenGeometry.screenForWindow(windowNumber, run.start);
    if (!screen)
        return false;
    // Called for its effect on the plan: screenForWindow may find the screen without needing the
    // number, and the later phases still want it.
    windowNumber();
    run.area = WindowPlacementPlan::area(m_screenGeometry.accessibilityRect(m_screenGeometry.placementFrame(*screen)),
                                         run.destinationVisibleFrame);
    return true;
}

// Turns the request into one concrete action and its frame. The target is written only on success,
// and failPlacement does not read it.
bool WindowManagerService::resolvePlacementTarget(PlacementRun &run)
{
    std::optional<WindowAction> resolved = run.action;
    if (isSplitCycle(run.action)) {
        std::optional<WindowAction> continuing;
        // Continues from the last recorded step, if there is one. The resolver is told whether it
        // belongs to the same window and how the times compare.
        if (m_splitCycleProgress) {
            continuing = SplitCycleResolver::continuation(
                m_splitCycleProgress->cycleAction, m_splitCycleProgress->resolvedAction,
                m_splitCycleProgress->requestedAt, run.action, m_splitCycleProgress->element == run.element,
                m_scheduler.uptime());
        }
        // Gets both continuations: the recorded step of an applied layout, and the pending step of
        // one whose write had not finished when this request came in.
        resolved = SplitCycleResolver::nextAction(run.action, run.start, run.area.visibleFrame,
                                                  m_preferences.snapGap.value(), continuing, run.pendingContinuation);
    }
    if (!resolved)
        return false;
    run.resolvedAction = *resolved;
    const std::optional<Rect> target = layoutTarget(run.resolvedAction, run.start, run.area.visibleFrame);
    if (!target) {
        warnWhenTheGapRefuses(run.resolvedAction, run.start, run.area.visibleFrame);
        return false;
    }
    run.target = *target;
    return true;
}

// The transition was begun during the takeover, so it is reported as finished here even though no
// frame change was submitted. The false return carries the failure to the caller.
bool WindowManagerService::failPlacement(const PlacementRun &run)
{
    reportTransitionFinished(
        run.transition, run.requestTime,
        WindowTransitionAnimationOutcome::immediate(WindowAnimationFailureReason::layoutUnresolved),
        FinishedTransition{});
    cleanUpInterruption(run.interruption);
    return false;
}

// This road has no completion callback, so the description, the cycle progress and the layout
// notification that placementCompletion handles elsewhere are done here at once.
void WindowManagerService::retargetPreparation(const PlacementRun &run)
{
    // The preparing proxy takes the new target; no new animation starts.
    run.preparation->update(run.target, run.releaseVelocity, run.assistingDirection);
    // The restore record belongs to the transition already in the slot, so it is changed under
    // that id. The one begun for this run has no record.
    const std::optional<WindowTransitionIdentifier> joined = m_frameAnimation->transition();
    if (joined)
        retargetRestoreRecord(joined->id, run.plan.windowID, run.resolvedAction, run.start, run.target);
    m_frameAnimation->retarget(m_screenGeometry, run.target);
    m_lastActionDescription = describeResult(run.action, run.resolvedAction);
    recordSplitCycleProgress(run.action, run.resolvedAction, run.element);
    diagnose(QStringLiteral("preparation_retargeted"),
             {{QStringLiteral("action"), rawValue(run.action)},
              {QStringLiteral("joined_transition_id"), joined ? uuidText(joined->id) : QStringLiteral("unknown")},
              {QStringLiteral("start_frame"), IssueDemoEvent::describe(run.start)},
              {QStringLiteral("target_frame"), IssueDemoEvent::describe(run.target)}});
    if (m_onLayoutApplied)
        m_onLayoutApplied(run.resolvedAction);
    cleanUpInterruption(run.interruption);
}

// Returns an empty function when the policy rules the system's own tiling out, and otherwise one
// that performs it when called. The requested action is used, which is also the final one, since
// the policy is told about split cycles.
std::function<NativeWindowTilingPlacement()> WindowManagerService::nativePlacementRecovery(const PlacementRun &run)
{
    // The application's own Window-menu item may place the window instead of frame writes.
    const std::optional<AnimationInterruption> &interruption = run.interruption;
    if (!NativeWindowTilingRecoveryPolicy::isEligible(
            m_preferences.windowAnimationsEnabled.value(), m_preferences.preferNativeWindowTiling.value(),
            nativeWindowLayoutCommand(run.action).has_value(), isSplitCycle(run.action), run.area.onCurrentDisplay,
            interruption.has_value(), interruption && interruption->completedHandoff))
        return {};
    // May be called after applyPlacement has returned, so it holds copies and a weak handle
    // instead of a reference to the run.
    return [handle = weakHandle(), action = run.action, element = run.element] {
        WindowManagerService *self = handle.get();
        if (!self)
            return NativeWindowTilingPlacement::declined;
        // A tiling function set in the interaction backend takes the place of the service.
        const NativeWindowTilingPlacement placement = self->m_interactionBackend.nativeTiling
            ? self->m_interactionBackend.nativeTiling(action, element)
            : self->m_nativeWindowTiling->perform(action, element);
        if (wasAttempted(placement))
            self->m_lastActionDescription = QStringLiteral("%1 · system").arg(title(action));
        return placement;
    };
}

// Builds the closure that ends a submitted placement, with copies of all it needs because the run
// is a local of applyPlacement. It may run during submission or after a pending write.
WindowManagerService::ActionCompletion WindowManagerService::placementCompletion(const PlacementRun &run)
{
    const bool heldReservation = run.interruption && run.interruption->retargetReservation;
    return [handle = weakHandle(), transition = run.transition, element = run.element, action = run.action,
            resolvedAction = run.resolvedAction, start = run.start, target = run.target, result = run.result,
            heldReservation](bool succeeded) {
        WindowManagerService *self = handle.get();
        if (!self)
            return;
        // Finished by transition id, because a newer step may be pending by now. The element is
        // forgotten only when no step is pending any more, since the next request compares its
        // window with it.
        self->m_pendingSplitCycleIntent.finish(transition.id);
        if (!self->m_pendingSplitCycleIntent.isPending())
            self->m_pendingSplitCycleElement.reset();
        if (succeeded) {
            // A placement that took over a retarget reservation does not raise the window again.
            if (!heldReservation)
                self->raiseAfterMove(element);
            // Three texts are possible: the title with "system" when this very transition was
            // placed natively, the title and the resolved step for a split cycle, and the plain
            // title otherwise.
            self->m_lastActionDescription =
                !isSplitCycle(action) && self->m_lastNativePlacementTransitionID == transition.id
                ? QStringLiteral("%1 · system").arg(title(action))
                : describeResult(action, resolvedAction);
            // Recorded on success only, so the next cycle request does not continue from a step
            // that failed.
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
        // Comes last, so whoever receives the result finds the description and cycle progress
        // already updated.
        result->finish(succeeded);
    };
}

bool WindowManagerService::submitPlacement(PlacementRun &run)
{
    std::function<NativeWindowTilingPlacement()> nativeRecovery = nativePlacementRecovery(run);
    const std::optional<AnimationInterruption> &interruption = run.interruption;
    // Registered before the submission, because submitCommandTransition can run the completion
    // before it returns. The id of an interrupted transition goes along when there was one.
    registerRestoreRecord(run.transition.id, run.plan.windowID, run.resolvedAction, run.start, run.target,
                          interruption && interruption->transition ? std::optional(interruption->transition->id)
                                                                   : std::nullopt);
    const ActionCompletion finishLayout = placementCompletion(run);

    FrameTransitionRequest request;
    request.start = run.start;
    request.target = run.target;
    request.element = run.element;
    request.transition = run.transition;
    request.requestedAt = run.requestTime;
    // The number found while locating the window, which may differ from the one the caller
    // preferred.
    request.preferredWindowID = run.plan.windowID;
    request.retargetReservation = interruption ? interruption->retargetReservation : std::nullopt;
    request.requiresSerializedCommit = run.plan.requiresSerializedCommit;
    request.allowsWindowProxy = run.plan.allowsWindowProxy;
    request.fallbackMode = run.fallbackMode;
    request.releaseVelocity = run.releaseVelocity;
    request.assistingDirection = run.assistingDirection;
    request.nativeRecovery = std::move(nativeRecovery);
    // The function passed here may refer to the local run, since submitCommandTransition calls it
    // before returning and does not keep it. It notes the cycle step as pending only when the
    // write is pending; placementCompletion later finishes it under the same transition id.
    return submitCommandTransition(std::move(request), finishLayout, *run.result, interruption, [&] {
        if (isSplitCycle(run.action)) {
            m_pendingSplitCycleIntent.submit(run.transition.id, run.action, run.resolvedAction);
            m_pendingSplitCycleElement = run.element;
        }
    });
}

// Submits the request and turns the answer into a result. A handled or refused request runs the
// completion right here; a pending write leaves it to onImmediateCompletion and defers the result.
// The return value is false only for a refusal.
bool WindowManagerService::submitCommandTransition(FrameTransitionRequest request, const ActionCompletion &finish,
                                                   WindowActionResultDelivery &result,
                                                   const std::optional<AnimationInterruption> &interruption,
                                                   const std::function<void()> &whileWriting)
{
    request.onImmediateCompletion = finish;
    bool accepted = true;
    switch (transitionFrame(std::move(request))) {
    case FrameTransitionSubmission::pendingImmediateWrite:
        // Noted before control returns to the caller, so a following request can already continue
        // from the pending step.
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
    // Runs after the switch for all three answers, so the interruption is still intact while the
    // completion or the pending note runs.
    cleanUpInterruption(interruption);
    return accepted;
}

std::optional<Rect> WindowManagerService::layoutTarget(WindowAction action, const Rect &frame,
                                                       const Rect &visibleFrame) const
{
    return WindowLayoutDestination::frame(action, frame, visibleFrame, m_preferences.snapGap.value());
}

// Warns once for a gap value in a row, not for each refused layout. With a gap of 40 that refuses,
// the first refusal is logged and later ones at 40 are silent; a refusal at 60 is logged again,
// and so is a later one back at 40.
void WindowManagerService::warnWhenTheGapRefuses(WindowAction action, const Rect &frame, const Rect &visibleFrame)
{
    const double gap = m_preferences.snapGap.value();
    // The layout is tried again with a gap of 0. If that gives no frame either, the gap is not the
    // cause, so nothing is logged and the value is not remembered.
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
