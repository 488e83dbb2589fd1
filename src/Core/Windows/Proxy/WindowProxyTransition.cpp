// The proxy transition: part of WindowProxyTransitionCoordinator. A compositor candidate hands
// the proxy controller a request and six callbacks; the controller captures, stages and moves the
// window's image and calls back whenever the real frame may be written underneath. The run's task
// then reads where the window really is, resolves the outcome, runs a fallback when the capture
// or the commit failed or the stage went away, and reports the transition once. Main thread only; every step after a
// suspension checks that the run is still current before it touches shared state.

#include "Core/Windows/Proxy/WindowProxyTransitionCoordinator.h"

#include "Core/Accessibility/WindowAccessibilityExecutor.h"
#include "Core/Accessibility/WindowFrameWriteSessionPreparation.h"
#include "Core/Windows/FrameAnimationSlot.h"
#include "Core/Windows/ScreenGeometry.h"
#include "Core/Windows/WindowImmediatePlacement.h"
#include "Core/Windows/Proxy/WindowProxyTransitionHost.h"
#include "Features/Animations/Proxy/WindowProxyAnimationController.h"
#include "Features/Animations/Proxy/WindowProxyAnimationDriving.h"
#include "Features/Animations/WindowProxyAnimationGeometry.h"
#include "Features/Animations/WindowProxyAnimationRequest.h"
#include "Features/Animations/WindowProxyPreparationTarget.h"
#include "Features/Diagnostics/IssueDemoEvent.h"
#include "Platform/Accessibility.h"
#include "Shared/Format.h"
#include "Shared/Scheduler.h"

namespace Vorazar {

using Platform::AXElement;

namespace {

// The proxy's backdrop reaches this far around the moving window.
constexpr double proxyBackdropPadding = 64;

QCoro::Task<> untilReady(std::shared_ptr<WindowFrameWriteSessionPreparation> preparation)
{
    auto waiting = preparation->waitUntilReady();
    co_await waiting;
}

QString describeOptional(const std::optional<Rect> &frame)
{
    return frame ? IssueDemoEvent::describe(*frame) : QStringLiteral("unknown");
}

// The size the run's window takes when written with `requested`; none where the platform does
// not say or the service is gone.
QCoro::Task<std::optional<Size>> roundedProxyRunSize(std::shared_ptr<WindowAccessibilityExecutor> executor,
                                                     AXElement element, Size requested, std::stop_token token)
{
    if (!executor)
        co_return std::nullopt;
    auto asking = WindowImmediatePlacement::platformRoundedSize(executor.get(), element, requested, token);
    co_return co_await asking;
}

// Where a window counts as settled at its target.
constexpr double settledTolerance = 4;

// A window that lost its identity may only be between two window managers: one replacing the
// other lets it go and leaves it unlisted, and so unreadable, until it frames it again. Its frame
// is looked for again this often, this many times, before the report.
constexpr std::uint64_t relistPauseNanoseconds = 100'000'000;
constexpr int relistLooks = 30;

} // namespace

// Everything one run keeps from its start to its report.
struct WindowProxyTransitionCoordinator::ProxyRun {
    QUuid id; // the transition's id, the run's identity while it is current
    WindowTransitionIdentifier transition;
    double requestedAt = 0;
    Rect requestedTarget;
    AXElement element;
    std::uint32_t windowID = 0;
    std::uint32_t displayID = 0;
    WindowProxyAnimationRequest request;
    std::shared_ptr<WindowProxyPreparationTarget> preparationTarget;
    WindowTransitionFallbackMode fallbackMode = WindowTransitionFallbackMode::sampledAX;
    WindowTransitionCandidate captureFailureFallback;
    WindowTransitionCandidate commitFailureFallback;
    std::function<NativeWindowTilingPlacement()> nativeRecovery;
    std::shared_ptr<WindowProxyAnimationDriving> driver;
    // The consumed reservation of a frozen proxy this run continues.
    std::optional<WindowProxyRetargetReservation> retargetReservation;
    // The executor the frame-write session opens on, kept for as long as the session.
    std::shared_ptr<WindowAccessibilityExecutor> sessions;
    std::stop_token token;

    std::shared_ptr<WindowFrameWriteSessionPreparation> preparation;
    // The last target the controller reported once the application constrained the frame.
    std::optional<Rect> constrainedTarget;
    WindowProxyAnimationOutcome initialOutcome = WindowProxyAnimationOutcome::cancelled();
    // A fresh proxy from where the window settled after a retarget gave up; none otherwise.
    std::optional<WindowProxyAnimationOutcome> restagedOutcome;
    // The preparation target's own target when it was finished, and the target the run ends at.
    std::optional<Rect> requestedTargetAtFinish;
    std::optional<Rect> finalTarget;
    std::uint64_t activeSpaceSwitches = 0;
};

void WindowProxyTransitionCoordinator::startWindowProxyTransition(ProxyTransitionStart start)
{
    WindowFrameTransitionRequest &request = start.request;
    auto run = std::make_shared<ProxyRun>();
    run->captureFailureFallback = WindowTransitionPolicy::runtimeFailureFallback(start.candidates, true);
    run->commitFailureFallback = WindowTransitionPolicy::runtimeFailureFallback(start.candidates, false);
    run->preparationTarget = std::make_shared<WindowProxyPreparationTarget>(
        start.start, start.target, request.releaseVelocity, request.assistingDirection);

    // Frames an earlier commit of this window wrote and nobody verified yet.
    const QList<Rect> pendingFrames = m_pendingCompositorElement && *m_pendingCompositorElement == request.element
        ? m_pendingCompositorFrames.frames
        : QList<Rect>{};
    run->token = m_frameAnimation.becomeCurrent(request.transition, request.element, start.windowID, start.displayID,
                                                start.target);
    m_preparingProxyTarget = request.retargetReservation ? nullptr : run->preparationTarget;

    run->id = request.transition.id;
    run->transition = request.transition;
    run->requestedAt = request.requestedAt;
    run->requestedTarget = start.target;
    run->element = request.element;
    run->windowID = start.windowID;
    run->displayID = start.displayID;
    run->fallbackMode = request.fallbackMode;
    run->nativeRecovery = std::move(request.nativeRecovery);
    run->driver = m_proxyDriver;
    run->sessions = m_frameTransactions;
    m_frameAnimation.watchDisplaysUnder(m_screenGeometry, {start.start}, {start.target});
    run->activeSpaceSwitches = m_host.activeSpaceSwitches();
    run->request = WindowProxyAnimationRequest::make(
        start.windowID, start.displayID, start.start, start.target, m_screenGeometry.primaryHeight(), start.duration,
        m_preferences.windowAnimationDuration.value(), proxyBackdropPadding, pendingFrames, request.transition,
        request.requestedAt, m_accessibility.processIdentifier(request.element), request.releaseVelocity,
        request.assistingDirection);
    // A frozen proxy this transition may take over starts moving in this very turn; the run then
    // continues it instead of capturing the window again.
    if (request.retargetReservation && m_windowProxyAnimation
        && consumeRetargetReservation(*request.retargetReservation)) {
        m_windowProxyAnimation->launchRetarget(run->request, *request.retargetReservation);
        run->retargetReservation = request.retargetReservation;
    } else if (m_windowProxyAnimation) {
        // A window the capture catalog does not list yet is listed while the run waits for its turn.
        m_windowProxyAnimation->loadCatalogUnlessListed(start.windowID, run->request.ownerProcessIdentifier);
    }
    runWindowProxyTransition(weakHandle(), std::move(run));
}

bool WindowProxyTransitionCoordinator::isLiveProxyRun(const ProxyRun &run) const
{
    // A master switch turned off ends the run as a lost one would.
    return !run.token.stop_requested() && isLiveAnimation(run.id);
}

bool WindowProxyTransitionCoordinator::lostOnlyItsStage(const ProxyRun &run) const
{
    return !m_host.isScreenCaptureAvailable() && m_host.activeSpaceSwitches() == run.activeSpaceSwitches
        && m_frameAnimation.isCurrentOn(run.id, m_screenGeometry);
}

WindowProxyAnimationCallbacks WindowProxyTransitionCoordinator::proxyRunCallbacks(WeakHandle handle,
                                                                                  std::shared_ptr<ProxyRun> run)
{
    WindowProxyAnimationCallbacks callbacks;
    callbacks.prepareToPresent = [preparation = run->preparation] { return untilReady(preparation); };
    callbacks.resolvePreparedTarget = [handle, run]() -> std::optional<WindowProxyPreparedTarget> {
        const Rect target = run->preparationTarget->finish();
        const WindowProxyTransitionCoordinator *self = handle.get();
        const bool current = self && self->isCurrentAnimation(run->id);
        const std::uint32_t displayID = current && self->m_frameAnimation.destinationDisplayID()
            ? *self->m_frameAnimation.destinationDisplayID()
            : run->displayID;
        return WindowProxyPreparedTarget{target, displayID, run->preparationTarget->releaseVelocity(),
                                         run->preparationTarget->assistingDirection()};
    };
    callbacks.preparationWasRetargeted = [target = run->preparationTarget] { return target->hasReplacement(); };
    callbacks.targetDidChange = [handle, run](Rect target) {
        run->constrainedTarget = target;
        WindowProxyTransitionCoordinator *self = handle.get();
        if (self && self->isCurrentAnimation(run->id))
            self->m_frameAnimation.retarget(self->m_screenGeometry, target);
    };
    callbacks.commitDidPublish = [handle, run](Rect verified) {
        WindowProxyTransitionCoordinator *self = handle.get();
        if (!self || run->token.stop_requested() || !self->m_pendingCompositorElement
            || *self->m_pendingCompositorElement != run->element)
            return;
        if (self->m_pendingCompositorFrames.retireVerifiedFrame(verified, run->id, self->m_frameAnimation.identifier()))
            self->m_pendingCompositorElement.reset();
    };
    callbacks.commitTarget = [handle, run](Rect expectedCurrentFrame, Rect frame) {
        return commitProxyRunFrame(handle, run, expectedCurrentFrame, frame);
    };
    callbacks.roundedSize = [handle, run](Size requested) {
        const WindowProxyTransitionCoordinator *self = handle.get();
        return roundedProxyRunSize(self ? self->m_compositorAccessibility : nullptr, run->element, requested,
                                   run->token);
    };
    return callbacks;
}

QCoro::Task<WindowProxyAnimationCommitResult>
WindowProxyTransitionCoordinator::commitProxyRunFrame(WeakHandle handle, std::shared_ptr<ProxyRun> run,
                                                      Rect expectedCurrentFrame, Rect frame)
{
    if (!handle.get())
        co_return WindowProxyAnimationCommitResult::sourceChanged;
    // No frame is written before the application's session is open.
    auto waiting = run->preparation->waitUntilReady();
    const auto current = [run](const WindowProxyTransitionCoordinator &self) {
        return !run->token.stop_requested() && self.isCurrentAnimation(run->id);
    };
    WindowProxyTransitionCoordinator *self = co_await handle.after(waiting, current);
    if (!self)
        co_return WindowProxyAnimationCommitResult::sourceChanged;
    auto committing =
        self->commitWindowProxyFrame(frame, run->element, expectedCurrentFrame, run->id, run->displayID, run->token);
    co_return co_await committing;
}

QCoro::Task<> WindowProxyTransitionCoordinator::runWindowProxyTransition(WeakHandle handle,
                                                                         std::shared_ptr<ProxyRun> run)
{
    using Kind = WindowProxyAnimationOutcome::Kind;
    Scheduler *const scheduler = &handle.get()->m_scheduler;
    // Like any task, the run begins on a later turn, never inside the request that started it.
    auto turn = scheduler->sleepNanoseconds(0, run->token);
    const auto startsCurrent = [run](WindowProxyTransitionCoordinator &self) {
        if (!run->token.stop_requested() && self.isCurrentAnimation(run->id))
            return true;
        self.m_host.reportTransitionEnded(run->transition, run->requestedAt, run->requestedTarget);
        return false;
    };
    WindowProxyTransitionCoordinator *self = co_await handle.after(turn, startsCurrent);
    if (!self)
        co_return;

    run->preparation = std::make_shared<WindowFrameWriteSessionPreparation>(
        *run->sessions, self->m_accessibility.processIdentifier(run->element));
    if (run->token.stop_requested() || !self->isCurrentAnimation(run->id)) {
        self->endProxyRun(*run, run->requestedTarget);
        co_return;
    }

    // The motion. The callbacks hold the run, not the other way round.
    if (run->retargetReservation && self->m_windowProxyAnimation) {
        auto ready = run->preparation->waitUntilReady();
        // Gone or ended, the run's sessions close (finishing twice closes them once).
        if (!(self = co_await handle.after(ready, endsUnlessLive(run, run->requestedTarget)))) {
            run->preparation->finish();
            co_return;
        }
        auto retargeting = self->m_windowProxyAnimation->retarget(run->request, *run->retargetReservation,
                                                                  proxyRunCallbacks(handle, run), run->token);
        const auto retargeted = co_await handle.after(retargeting);
        run->initialOutcome = retargeted.value;
        if (!retargeted.owner) {
            run->preparation->finish();
            co_return;
        }
        auto restaging = restageProxyRun(handle, run);
        self = co_await handle.after(restaging);
    } else {
        auto animating = run->driver->animate(run->request, proxyRunCallbacks(handle, run), run->token);
        const auto animated = co_await handle.after(animating);
        run->initialOutcome = animated.value;
        self = animated.owner;
    }
    if (!self) {
        run->preparation->finish();
        co_return;
    }

    run->requestedTargetAtFinish = run->preparationTarget->finish();
    run->finalTarget = run->constrainedTarget ? run->constrainedTarget : run->requestedTargetAtFinish;
    const Rect finalTarget = *run->finalTarget;

    auto waiting = run->preparation->waitUntilReady();
    if (!(self = co_await handle.after(waiting, endsUnlessLive(run, finalTarget)))) {
        run->preparation->finish();
        co_return;
    }

    auto reading = self->m_compositorAccessibility->frame(self->animationTarget(run->element), run->token);
    const auto [reader, observed] = co_await handle.after(reading, endsUnlessLive(run, finalTarget));
    if (!(self = reader)) {
        run->preparation->finish();
        co_return;
    }

    const WindowProxyAnimationOutcome resolved =
        run->initialOutcome.resolvingRecovery(run->restagedOutcome, observed, finalTarget);
    self->logWindowing(LogLevel::info,
                       QStringLiteral("Compositor outcome=%1 restaged=%2 observed=%3")
                           .arg(toString(run->initialOutcome), restagedDescription(*run),
                                observed ? toString(*observed) : QStringLiteral("nil")));

    const std::uint32_t fallbackDisplay = self->m_frameAnimation.destinationDisplayID().value_or(run->displayID);
    const WindowProxyPreparationTarget &preparationTarget = *run->preparationTarget;
    const WindowTransitionCandidate captureFallback = preparationTarget.refreshedFallback(
        run->captureFailureFallback, run->request.baseDuration, run->request.primaryDisplayHeight, run->fallbackMode);
    const WindowTransitionCandidate commitFallback = preparationTarget.refreshedFallback(
        run->commitFailureFallback, run->request.baseDuration, run->request.primaryDisplayHeight, run->fallbackMode);

    switch (resolved.kind) {
    case Kind::completed: {
        self->dropCachesAfterProxyMove(run->windowID);
        auto finishing = readFrameAndFinish(handle, run, WindowTransitionAnimationOutcome::compositor(), true,
                                            std::nullopt, std::nullopt);
        co_await finishing;
        co_return;
    }
    case Kind::cancelled:
        // Superseded or stopped, the desktop switched or a display changed: the run ends where it
        // is. Only a stage that went with the compositing manager (a panel made anew for its end
        // moves just a work area) leaves the placement to finish without the glide, as after a
        // failed commit.
        if (!self->isLiveProxyRun(*run) || !self->lostOnlyItsStage(*run)) {
            auto ending = endProxyRunOnADisplay(handle, run, observed);
            co_await ending;
            co_return;
        }
        break;
    case Kind::unavailable:
    case Kind::captureFailed:
    case Kind::committedFrame:
    case Kind::commitFailed:
        break;
    }
    // A target computed for a display that is gone is never written, and no move goes on once a
    // display it moves on went away. A failed commit may have written part of the target onto
    // that display before it went away.
    if (!self->m_screenGeometry.liesOnADisplay(finalTarget)
        || self->m_frameAnimation.lostADisplay(self->m_screenGeometry)) {
        const bool commitFailed = resolved.kind == Kind::committedFrame || resolved.kind == Kind::commitFailed;
        auto ending = endProxyRunOnADisplay(handle, run, commitFailed ? observed : std::nullopt);
        co_await ending;
        co_return;
    }

    // A fallback places the window inside this run.
    const bool captureFailed = resolved.kind == Kind::unavailable || resolved.kind == Kind::captureFailed;
    const double recoveryStart = scheduler->uptime();
    WindowProxyFallbackResult result;
    if (captureFailed) {
        auto falling = self->runWindowProxyCaptureFallback(
            run->element, finalTarget, run->id, fallbackDisplay, captureFallback,
            preparationTarget.allowsOriginalNativeRecovery() ? run->nativeRecovery : nullptr, commitFallback,
            run->token);
        const auto fell = co_await handle.after(falling);
        result = fell.value;
        self = fell.owner;
    } else {
        auto falling = self->runWindowProxyCommitFallback(run->element, finalTarget, run->id, fallbackDisplay,
                                                          commitFallback, run->token);
        const auto fell = co_await handle.after(falling);
        result = fell.value;
        self = fell.owner;
    }
    if (!self) {
        run->preparation->finish();
        co_return;
    }
    const double recoveryDuration = scheduler->uptime() - recoveryStart;
    const WindowTransitionAnimationOutcome animation = recoveryOutcome(
        result.candidate,
        resolved.kind == Kind::cancelled ? WindowAnimationFailureReason::stageUnavailable : resolved.reason);
    const bool native = result.candidate.kind == WindowTransitionCandidate::Kind::native;
    const std::optional<WindowPlacementOutcome> placementOverride =
        captureFailed && result.unverified ? std::optional(WindowPlacementOutcome::unverified) : std::nullopt;
    if (native && result.succeeded)
        self->m_host.finishNativePlacement(run->transition);
    if (!self->isLiveProxyRun(*run)) {
        self->endProxyRun(*run, finalTarget, animation);
        co_return;
    }
    // A display went away under the recovery: it ends as the motion would have.
    if (self->m_frameAnimation.lostADisplay(self->m_screenGeometry)) {
        auto ending = endProxyRunOnADisplay(handle, run, std::nullopt, animation);
        co_await ending;
        co_return;
    }
    self->dropCachesAfterProxyMove(run->windowID);
    if (native && captureFailed) {
        // The application placed the window itself; its frame is not read.
        self->finishProxyRun(*run, animation, result.succeeded, std::nullopt, false, recoveryDuration,
                             placementOverride);
        co_return;
    }
    auto finishing = readFrameAndFinish(handle, run, animation, result.succeeded, recoveryDuration, placementOverride);
    co_await finishing;
}

QCoro::Task<> WindowProxyTransitionCoordinator::restageProxyRun(WeakHandle handle, std::shared_ptr<ProxyRun> run)
{
    WindowProxyTransitionCoordinator *self = handle.get();
    if (!self || !run->initialOutcome.requiresRestaging() || !self->isLiveProxyRun(*run))
        co_return;
    // The window is picked up again from where the retarget left it.
    WindowProxyPreparationTarget &target = *run->preparationTarget;
    target.beginSourceSettlement();
    self->m_preparingProxyTarget = run->preparationTarget;
    auto settling = self->settledFrame(run->element, run->id, run->token);
    const auto live = [run](const WindowProxyTransitionCoordinator &self) { return self.isLiveProxyRun(*run); };
    const auto [owner, settled] = co_await handle.after(settling, live);
    if (!(self = owner) || !settled
        || WindowProxyAnimationGeometry::framesApproximatelyMatch(*settled, target.target(), settledTolerance))
        co_return;
    target.updateSource(*settled);
    const WindowProxyAnimationRequest &first = run->request;
    const double duration = target.momentumDuration(first.baseDuration, first.primaryDisplayHeight);
    const WindowProxyAnimationRequest request = WindowProxyAnimationRequest::make(
        run->windowID, run->displayID, *settled, target.target(), self->m_screenGeometry.primaryHeight(), duration,
        first.baseDuration, proxyBackdropPadding, {}, run->transition, run->requestedAt,
        self->m_accessibility.processIdentifier(run->element), target.releaseVelocity(), target.assistingDirection());
    auto animating = run->driver->animate(request, proxyRunCallbacks(handle, run), run->token);
    run->restagedOutcome = co_await animating;
}

QString WindowProxyTransitionCoordinator::restagedDescription(const ProxyRun &run)
{
    return run.restagedOutcome ? toString(*run.restagedOutcome) : QStringLiteral("none");
}

QCoro::Task<> WindowProxyTransitionCoordinator::readFrameAndFinish(
    WeakHandle handle, std::shared_ptr<ProxyRun> run, WindowTransitionAnimationOutcome animation, bool succeeded,
    std::optional<double> recoveryDuration, std::optional<WindowPlacementOutcome> placementOverride)
{
    WindowProxyTransitionCoordinator *self = handle.get();
    auto reading = self->m_compositorAccessibility->frame(self->animationTarget(run->element), run->token);
    auto [owner, placed] = co_await handle.after(reading);
    const bool identityLost = animation.reason() == WindowAnimationFailureReason::windowIdentityLost;
    for (int look = 0; owner && !placed && identityLost && look < relistLooks; ++look) {
        auto pausing = owner->m_scheduler.sleepNanoseconds(relistPauseNanoseconds, run->token);
        const auto paused = co_await handle.after(pausing);
        if (!(owner = paused.owner) || paused.value != SleepResult::completed)
            break;
        auto again = owner->m_compositorAccessibility->frame(owner->animationTarget(run->element), run->token);
        const auto read = co_await handle.after(again);
        owner = read.owner;
        placed = read.value;
    }
    if (!(self = owner)) {
        run->preparation->finish();
        co_return;
    }
    // The report judges where the window stands, whatever the writes answered.
    self->finishProxyRun(*run, animation, succeeded, placed, true, recoveryDuration, placementOverride);
}

QCoro::Task<>
WindowProxyTransitionCoordinator::endProxyRunOnADisplay(WeakHandle handle, std::shared_ptr<ProxyRun> run,
                                                        std::optional<Rect> observed,
                                                        std::optional<WindowTransitionAnimationOutcome> animation)
{
    WindowProxyTransitionCoordinator *self = handle.get();
    const Rect target = run->finalTarget.value_or(run->requestedTarget);
    std::optional<WindowObservedFrame> where;
    if (self->isLiveProxyRun(*run)) {
        auto returning = self->returnToALiveDisplay(run->element, run->request.startFrameAccessibility, target,
                                                    observed, run->id, run->token);
        where = co_await returning;
        if (!(self = handle.get())) {
            run->preparation->finish();
            co_return;
        }
    }
    self->endProxyRun(*run, target, std::move(animation), where);
}

QCoro::Task<std::optional<WindowObservedFrame>>
WindowProxyTransitionCoordinator::returnToALiveDisplay(AXElement element, Rect start, Rect target,
                                                       std::optional<Rect> observed, QUuid animationIdentifier,
                                                       std::stop_token token)
{
    const WeakHandle handle = weakHandle();
    if (token.stop_requested() || !isLiveAnimation(animationIdentifier))
        co_return std::nullopt;
    m_frameAnimation.watchEveryDisplay(m_screenGeometry);
    WindowProxyTransitionCoordinator *self = this;
    if (!observed) {
        auto reading = m_compositorAccessibility->frame(animationTarget(element), token);
        const auto read = co_await handle.after(reading);
        if (!(self = read.owner) || !read.value)
            co_return std::nullopt;
        observed = read.value;
    }
    // Where both lay on the display that went away, the window is moved onto the nearest one.
    const std::optional<Rect> onADisplay = self->m_screenGeometry.broughtBackOnto(*observed, start, target);
    if (!onADisplay)
        co_return WindowObservedFrame{element, *observed};
    auto returning = self->commitWindowProxyFallback(*onADisplay, element, animationIdentifier, std::nullopt, token);
    co_await returning;
    if (!(self = handle.get()))
        co_return std::nullopt;
    auto reading = self->m_compositorAccessibility->frame(self->animationTarget(element), token);
    const auto read = co_await handle.after(reading);
    if (!read.owner || !read.value)
        co_return std::nullopt;
    co_return WindowObservedFrame{element, *read.value};
}

void WindowProxyTransitionCoordinator::endProxyRun(ProxyRun &run, const Rect &target,
                                                   std::optional<WindowTransitionAnimationOutcome> animation,
                                                   std::optional<WindowObservedFrame> observed)
{
    m_host.reportTransitionEnded(run.transition, run.requestedAt, target, std::move(animation), std::nullopt, observed);
    run.preparation->finish();
    if (isCurrentAnimation(run.id) && m_windowProxyAnimation)
        m_windowProxyAnimation->abandonPreparationHandoff(run.transition.id);
    m_frameAnimation.finish(run.id);
}

void WindowProxyTransitionCoordinator::finishProxyRun(ProxyRun &run, const WindowTransitionAnimationOutcome &animation,
                                                      bool succeeded, std::optional<Rect> observedFrame, bool frameRead,
                                                      std::optional<double> recoveryDuration,
                                                      std::optional<WindowPlacementOutcome> placementOverride)
{
    const Rect finalTarget = run.finalTarget.value_or(run.requestedTarget);
    diagnose(
        QStringLiteral("transition_completed"),
        {{QStringLiteral("transition_id"), uuidText(run.transition.id)},
         {QStringLiteral("requested_target_frame"),
          IssueDemoEvent::describe(run.requestedTargetAtFinish.value_or(run.requestedTarget))},
         {QStringLiteral("target_constrained"), Format::flag(run.constrainedTarget.has_value())},
         {QStringLiteral("initial_outcome"), toString(run.initialOutcome)},
         {QStringLiteral("restaged_outcome"), restagedDescription(run)},
         {QStringLiteral("succeeded"), Format::flag(succeeded)},
         {QStringLiteral("transition"), animation.name()},
         {QStringLiteral("target_frame"), IssueDemoEvent::describe(finalTarget)},
         {QStringLiteral("observed_frame"), frameRead ? describeOptional(observedFrame) : QStringLiteral("unknown")}});
    WindowFinishedTransition finished;
    finished.succeeded = succeeded;
    finished.targetFrame = finalTarget;
    finished.observedFrame = observedFrame;
    finished.recoveryDuration = recoveryDuration;
    finished.placementOverride = placementOverride;
    finished.window = run.element;
    m_host.reportTransitionFinished(run.transition, run.requestedAt, animation, finished);
    run.preparation->finish();
    if (isCurrentAnimation(run.id) && m_windowProxyAnimation)
        m_windowProxyAnimation->abandonPreparationHandoff(run.transition.id);
    m_frameAnimation.finish(run.id);
}

void WindowProxyTransitionCoordinator::dropCachesAfterProxyMove(std::uint32_t windowID)
{
    m_host.invalidateCachedCGWindowMetadata();
    m_host.invalidateCachedRunningApplications();
    m_host.invalidateSnapshotCache(windowID);
}

} // namespace Vorazar
