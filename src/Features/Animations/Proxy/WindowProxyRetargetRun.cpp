// A frozen proxy carried on toward a new target: the motion launched in the caller's turn, and
// the run that has the real window written underneath, verifies it and hands the stage over.
#include "Features/Animations/Proxy/WindowProxyAnimationController.h"

#include "Core/Overlays/WindowAnimationPresentation.h"
#include "Features/Animations/Proxy/WindowProxyRunCompletion.h"
#include "Features/Animations/Proxy/WindowProxySessionTransaction.h"
#include "Features/Animations/WindowAnimationCommitFrames.h"
#include "Features/Animations/WindowProxyBackdropCoverage.h"
#include "Features/Animations/WindowProxyDisplayCoverage.h"

#include <algorithm>

namespace Vorazar {

namespace {

using Session = WindowProxyAnimationController::AnimationSession;
using Outcome = WindowProxyAnimationOutcome;
using Reason = WindowAnimationFailureReason;

// Decides two things: whether the request starts where the reservation froze the proxy, and
// whether the real window has moved since the launch.
constexpr double startTolerance = 4;
// 350 ms in nanoseconds. The completion asks for the same refresh with its own equal constant once
// a commit has succeeded.
constexpr std::uint64_t catalogRefreshDelayNanoseconds = 350'000'000;

bool within4(const Rect &a, const Rect &b)
{
    return WindowProxyAnimationGeometry::framesApproximatelyMatch(a, b, startTolerance);
}

} // namespace

// Converts each screen with the primary display's height, so the results can be compared with the
// request's accessibility frames.
QList<Rect> WindowProxyAnimationController::accessibilityDisplayFrames() const
{
    const double height = primaryDisplayHeight();
    QList<Rect> frames;
    for (const auto &screen : m_displays.screens())
        frames << WindowProxyAnimationGeometry::accessibilityRect(screen.frame, height);
    return frames;
}

// Takes the session itself first and then its replicas. Surfaces without a panel are skipped, so
// the list can be shorter than the surfaces and must not be indexed alongside them.
QList<Rect> WindowProxyAnimationController::stagePanelAccessibilityFrames(const AnimationSession &session) const
{
    const double height = primaryDisplayHeight();
    QList<Rect> frames;
    QList<const Session *> surfaces{&session};
    for (const auto &replica : session.replicas)
        surfaces << replica.get();
    for (const Session *surface : surfaces) {
        if (surface->panel)
            frames << WindowProxyAnimationGeometry::accessibilityRect(surface->panel->frame(), height);
    }
    return frames;
}

// Starts the motion before the run exists and keeps the answer, launched or unavailable, under its
// generation and transition. runRetarget takes it up only when both match; a second call replaces
// what was kept.
void WindowProxyAnimationController::launchRetarget(const WindowProxyAnimationRequest &request,
                                                    const WindowProxyRetargetReservation &reservation)
{
    m_pendingRetargetLaunch.emplace(PendingRetargetLaunch{reservation.generation, request.transition.id,
                                                          launchRetargetMotion(request, reservation)});
}

// Checks first and acts afterwards: each unavailable return lies above the first write to the
// session, so a refusal reports an event and leaves the frozen stage as it was.
WindowProxyAnimationController::RetargetLaunch
WindowProxyAnimationController::launchRetargetMotion(const WindowProxyAnimationRequest &request,
                                                     const WindowProxyRetargetReservation &reservation)
{
    const std::uint64_t g = reservation.generation;
    const auto unavailable = [&](Reason reason, std::optional<QString> detail) {
        reportEvent(QStringLiteral("proxy_retarget_unavailable"), request, g, reason, std::move(detail), {},
                    std::nullopt);
        return RetargetLaunch::unavailable(reason);
    };
    const std::shared_ptr<AnimationSession> session = m_activeSession;
    // No reservation may still be pending, and operation, session and reservation must share one
    // generation. The geometry is tested here because it is dereferenced further down.
    if (m_retargetReservationGeneration || m_operationGeneration != g || !session || session->generation != g
        || session->windowID != request.windowID || !session->geometry)
        return unavailable(Reason::retargetUnavailable, std::nullopt);
    const auto surfaces = session->surfaces();
    // One surface on the requested display is enough; the others may show different displays.
    const bool showsDisplay = std::any_of(surfaces.cbegin(), surfaces.cend(), [&](const Session *surface) {
        return surface->displayID == request.displayID;
    });
    if (!showsDisplay || !within4(request.startFrameAccessibility, reservation.frame))
        return unavailable(Reason::retargetUnavailable, std::nullopt);
    // The real window can sit elsewhere than the frozen proxy, so its listed frame is a second
    // starting point in the checks below.
    const std::optional<Rect> listed = currentWindowFrame(session->windowID);
    if (!listed)
        return unavailable(Reason::retargetUnavailable, std::nullopt);

    const QList<Rect> displayFrames = accessibilityDisplayFrames();
    const QList<Rect> panelFrames = stagePanelAccessibilityFrames(*session);
    const Rect target = request.targetFrameAccessibility;
    // The window may still turn up at a frame that an earlier commit wrote, so those frames count
    // as sources too. A single source whose way to the target is not covered refuses the retarget.
    const QList<Rect> sources =
        QList<Rect>{request.startFrameAccessibility, *listed} + request.pendingCommitFramesAccessibility;
    for (const Rect &source : sources) {
        if (!WindowProxyDisplayCoverage::covers(source, target, displayFrames, panelFrames, request.backdropPadding))
            return unavailable(Reason::retargetGeometryUnavailable, QStringLiteral("trajectory"));
    }
    const WindowProxyAnimationGeometry &geometry = *session->geometry;
    const auto motion = geometry.retargetGeometry(request.startFrameAccessibility, *listed, target);
    if (!motion)
        return unavailable(Reason::retargetGeometryUnavailable, QStringLiteral("trajectory"));
    // Takes in the coverage of the commit already pending, since that write may still land while
    // the new motion runs.
    const auto coverage =
        geometry.retargetInputCoverage(request.startFrameAccessibility, *listed, target,
                                       request.pendingCommitFramesAccessibility, session->pendingCommitCoverage);
    if (!coverage)
        return unavailable(Reason::retargetGeometryUnavailable, QStringLiteral("active_commit_coverage"));

    // Launched from here on.
    const auto coveredShadow = [&](const QList<Rect> &frames) {
        QList<Rect> covered;
        for (const Rect &frame : frames) {
            if (const auto stage = geometry.coveredShadowStageLocalFrame(frame))
                covered << *stage;
        }
        return covered;
    };
    // With listed (0,0) 800x600 and target (900,100) 500x400, the mixed frames are (900,100)
    // 800x600 and (0,0) 500x400.
    if (surfaces.size() > 1) {
        // Every frame the window passes through when position and size are written apart.
        const QList<Rect> passing =
            QList<Rect>{*listed, target, Rect(target.origin, listed->size), Rect(listed->origin, target.size)}
            + request.pendingCommitFramesAccessibility;
        session->retainedCommitCoverage =
            WindowProxyBackdropCoverage::retaining(session->retainedCommitCoverage, coveredShadow(passing));
    }
    // The shield is set before the motion begins, with the same coverage that beginAnimation and
    // the launch result receive.
    shieldInput(*session, *coverage);
    session->retainedInterpolationCoverage =
        WindowProxyBackdropCoverage::retaining(session->retainedInterpolationCoverage,
                                               coveredShadow(WindowAnimationCommitSourcePolicy::coverageFrames(
                                                   *listed, request.pendingCommitFramesAccessibility, target)));
    m_catalog.scheduleShareableContentRefresh(catalogRefreshDelayNanoseconds);
    // The adjusted duration, not the request's own, is what the animation, the event and the later
    // hand-off use.
    const double duration = WindowProxyRetargetMotion::duration(request.duration);
    // Read just before the animation begins, because the completion subtracts it from the same
    // clock to learn how much of the motion has passed.
    const double startedAt = m_scheduler.now();
    const auto completion = beginAnimation(*session, g, motion->startFrameInStage, motion->targetFrameInStage, duration,
                                           request.releaseVelocity, request.assistingDirection, *coverage);
    // A retarget reuses the stage, so its preparation counts as zero. Requested at 10.000 and
    // submitted at 10.012, it records 0.012 as submission time.
    if (request.requestedAt) {
        const double submittedAt = m_scheduler.now() - *request.requestedAt;
        recordTimings(request, [&](WindowProxyAnimationTimings &t) {
            t.preparation = 0;
            t.animationSubmission = submittedAt;
        });
    }
    QList<std::uint32_t> displayIDs;
    for (const Session *surface : surfaces)
        displayIDs << surface->displayID;
    reportEvent(QStringLiteral("proxy_animation_submitted"), request, g, std::nullopt, QStringLiteral("retarget"),
                submissionDetails(duration, displayIDs), std::nullopt);
    // Comes after beginAnimation so that the submitted motion is painted with the rest in the
    // caller's turn, without waiting for the run to start.
    WindowProxySessionTransaction::flush(surfaces);
    configureRenderCapture(session, request);
    return RetargetLaunch::launched(
        LaunchedRetarget{g, request.transition.id, *listed, *coverage, duration, startedAt, completion});
}

// Wraps runRetarget so that its early exits, which return before completeRun, also end the
// operation.
QCoro::Task<WindowProxyAnimationOutcome>
WindowProxyAnimationController::retarget(WindowProxyAnimationRequest request,
                                         WindowProxyRetargetReservation reservation,
                                         WindowProxyAnimationCallbacks callbacks, std::stop_token cancellation)
{
    // Copied into the coroutine's own frame: the controller may be destroyed during the wait, and
    // then no member may be touched, not even m_alive.
    const Lifetime::Token alive = m_alive;
    const std::uint64_t g = reservation.generation;
    auto running = runRetarget(std::move(request), reservation, std::move(callbacks), std::move(cancellation));
    const Outcome outcome = co_await running;
    if (!alive.expired())
        finishOperation(g, true);
    co_return outcome;
}

// Takes up or makes the launch, waits until the stage is presented, follows the real window if it
// has moved, then commits and passes the result to completeRun. Another run can take over during
// each wait, so ownership is checked again before the session is used.
QCoro::Task<WindowProxyAnimationOutcome>
WindowProxyAnimationController::runRetarget(WindowProxyAnimationRequest request,
                                            WindowProxyRetargetReservation reservation,
                                            WindowProxyAnimationCallbacks callbacks, std::stop_token cancellation)
{
    const Lifetime::Token alive = m_alive;
    const std::uint64_t g = reservation.generation;
    auto run = std::make_shared<Run>();
    run->request = request;
    run->callbacks = callbacks;
    run->owner = g;
    run->cancellation = cancellation;
    run->startedAt = m_scheduler.now();
    // Set in advance so that the end of the run does not record a preparation time: nothing was
    // prepared here that should shape later budgets.
    run->preparationRecorded = true;
    run->continuesReservation = true;
    // The token is tested first, because isCurrent needs a living controller.
    const auto current = [this, alive, run] { return !alive.expired() && isCurrent(*run); };
    const auto recover = [&](Reason reason) {
        return recoverRetargetFallback(request, g, reason, callbacks, cancellation);
    };

    // A bridge of this generation is tied to the new transition and request before anything else
    // can end the run.
    if (m_preparationBridge && m_preparationBridge->contract.generation() == g) {
        m_preparationBridge->contract.associate(request.transition.id, g);
        m_preparationBridge->request = request;
    }
    if (!current())
        co_return Outcome::cancelled();

    std::optional<RetargetLaunch> launch;
    // A launch made by launchRetarget is reused, so the motion is not submitted twice;
    // afterSettlement is handed a way to launch again. Without a match on generation and
    // transition the motion is launched now.
    if (m_pendingRetargetLaunch && m_pendingRetargetLaunch->generation == g
        && m_pendingRetargetLaunch->transitionID == request.transition.id)
        launch =
            m_pendingRetargetLaunch->launch.afterSettlement([&] { return launchRetargetMotion(request, reservation); });
    else
        launch = launchRetargetMotion(request, reservation);
    // Dropped even when it did not match, so no later run finds a stale launch.
    m_pendingRetargetLaunch.reset();

    if (const auto reason = launch->unavailableReason()) {
        auto recovering = recover(*reason);
        co_return co_await recovering;
    }
    const LaunchedRetarget launched = *launch->payload();
    const std::shared_ptr<AnimationSession> session = m_activeSession;
    if (!current() || !session || session->generation != g)
        co_return Outcome::cancelled();
    auto presenting = waitForStagePresentation(session, g, cancellation);
    const bool presented = co_await presenting;
    // False has two meanings: if the run is no longer current it was superseded or cancelled,
    // otherwise the stage did not appear in time and the fallback takes over.
    if (!presented) {
        if (!current())
            co_return Outcome::cancelled();
        reportEvent(QStringLiteral("proxy_retarget_unavailable"), request, g, Reason::stageUnavailable,
                    QStringLiteral("presentation_timeout"), {}, std::nullopt, cancellation);
        auto recovering = recover(Reason::stageUnavailable);
        co_return co_await recovering;
    }
    // Stricter than current: the active session must also be the very object the motion was
    // launched on.
    const auto ownsSession = [&] { return current() && m_activeSession == session && session->generation == g; };
    if (!ownsSession())
        co_return Outcome::cancelled();

    // The real window may have moved since the launch: the commit starts from where it is now.
    Rect source = launched.latestWindowFrame;
    QList<Rect> coverage = launched.coverage;
    const std::optional<Rect> moved = currentWindowFrame(request.windowID);
    // A window that is no longer listed keeps the launch frame as source, and so does one within
    // the tolerance. Listed at x 100 and now at 102, it is still committed from 100; at 130 the
    // coverage has to be widened first.
    if (moved && !within4(*moved, launched.latestWindowFrame)) {
        const bool covered =
            WindowProxyDisplayCoverage::covers(*moved, request.targetFrameAccessibility, accessibilityDisplayFrames(),
                                               stagePanelAccessibilityFrames(*session), request.backdropPadding);
        // Widening starts from the launched coverage, because the running motion still needs it.
        const auto widened = covered
            ? session->geometry->retargetInputCoverage(request.startFrameAccessibility, *moved,
                                                       request.targetFrameAccessibility,
                                                       request.pendingCommitFramesAccessibility, launched.coverage)
            : std::nullopt;
        if (!widened) {
            reportEvent(QStringLiteral("proxy_retarget_unavailable"), request, g, Reason::retargetGeometryUnavailable,
                        QStringLiteral("settled_source"), {}, std::nullopt, cancellation);
            auto recovering = recover(Reason::retargetGeometryUnavailable);
            co_return co_await recovering;
        }
        // The wider shield and backdrop must be on screen before the commit, or the real window
        // could show outside them while it is written from its new place.
        auto publishing = WindowAnimationPresentation::publishCoverage(
            ownsSession,
            [&, session, covering = *widened] {
                shieldInput(*session, covering);
                showBackdrop(*session, covering);
                WindowProxySessionTransaction::flush(session->surfaces());
            },
            [this, session, g, cancellation] { return waitForStagePresentation(session, g, cancellation); },
            cancellation);
        const bool published = co_await publishing;
        if (!ownsSession())
            co_return Outcome::cancelled();
        if (!published) {
            auto recovering = recover(Reason::stageUnavailable);
            co_return co_await recovering;
        }
        // Source and coverage change together, and only once the wider coverage has been
        // presented.
        source = *moved;
        coverage = *widened;
    }

    // Live rendering state from before this commit is dropped, so an older picture of the window
    // cannot pass for one at the new target.
    session->renderFreshness.invalidate();
    session->liveTargetFrame.reset();
    if (session->renderCapture)
        session->renderCapture->invalidate();
    session->liveRejectionStages.clear();
    // Stored before the write, so that a retarget launched while the commit is awaited includes it
    // in its own coverage.
    session->pendingCommitCoverage = coverage;

    // Without a commit callback the result stays failed, and the completion ends the run with a
    // write failure.
    WindowProxyAnimationCommitResult result = WindowProxyAnimationCommitResult::failed;
    if (callbacks.commitTarget) {
        auto committing = callbacks.commitTarget(source, request.targetFrameAccessibility);
        result = co_await committing;
    }
    // Only the controller's life is tested here. A superseded run still goes on to completeRun,
    // which has to use up the source proof and end the operation.
    if (alive.expired())
        co_return Outcome::cancelled();
    // The same verification and hand-off as a first motion's.
    WindowProxyRunMotion motion{request, launched.animationStartedAt, launched.duration, launched.animationCompletion};
    auto completing = completeRun(run, session, result, source, std::move(motion));
    co_return co_await completing;
}

} // namespace Vorazar
