// A staged run from its first presentation to the commit of the real frame: the checks after
// the stage and after the presentation, at most one rebuild, the motion and the commit.
#include "Features/Animations/Proxy/WindowProxyAnimationController.h"

#include "Features/Animations/Proxy/WindowProxySessionTransaction.h"
#include "Features/Animations/Proxy/WindowProxySourceCheck.h"
#include "Features/Animations/WindowFrameWriteOrderPolicy.h"
#include "Features/Animations/WindowProxyBackdropCoverage.h"
#include "Features/Animations/WindowProxyDisplayCoverage.h"
#include "Features/Animations/WindowProxyPreparationRecovery.h"
#include "Shared/Scheduler.h"

#include <limits>

namespace Vorazar {

namespace {

using Outcome = WindowProxyAnimationOutcome;
using Reason = WindowAnimationFailureReason;
using Session = WindowProxyAnimationController::AnimationSession;

// The window is still the captured one: listed, and owned by the request's process when it names one.
bool keepsIdentity(const std::optional<Platform::WindowServerWindow> &entry, const WindowProxyAnimationRequest &request)
{
    return entry
        && (!request.ownerProcessIdentifier
            || entry->ownerProcessIdentifier == std::int64_t(*request.ownerProcessIdentifier));
}

Size sizeOf(const Rect &frame) { return {frame.width(), frame.height()}; }

} // namespace

// A coroutine that holds the run and session by shared pointer and the display frames by value, so
// they outlive its suspensions. While it waits, the controller may go away or another run may take
// over; hence after a wait it tests the lifetime token first and only then asks whether the run is
// still current.
QCoro::Task<WindowProxyAnimationOutcome>
WindowProxyAnimationController::presentStagedProxy(std::shared_ptr<Run> run, std::shared_ptr<AnimationSession> session,
                                                   QList<Rect> catalogDisplayFrames, QList<Rect> capturedDisplayFrames)
{
    // A local copy of the token, kept in the coroutine's own state: it can be tested after the
    // controller is gone, when reading a member would not be valid.
    const Lifetime::Token alive = m_alive;
    auto &request = run->request;
    const double requestedAt = request.requestedAt.value_or(run->startedAt);

    // The first presentation.
    auto first = waitForStagePresentation(session, run->owner, run->cancellation);
    const bool presented = co_await first;
    // This has to come before isCurrent, the scheduler or another member is touched, since the
    // controller may have been destroyed during the wait.
    if (alive.expired())
        co_return Outcome::cancelled();
    if (!presented) {
        // A wait that failed because the run was replaced ends as cancelled; only a run that is
        // still current reports a timeout.
        if (!isCurrent(*run))
            co_return Outcome::cancelled();
        co_return rejectPreparation(*run, Reason::stageUnavailable, QStringLiteral("presentation_timeout"));
    }
    const double presentedAt = m_scheduler.now();
    recordTimings(request,
                  [&](WindowProxyAnimationTimings &t) { t.presentation = presentedAt - run->presentationStartedAt; });
    // A successful presentation does not prove the run is still wanted, so this is asked on the
    // success path too.
    if (!isCurrent(*run))
        co_return Outcome::cancelled();

    // After the stage.
    const auto staged = currentWindowEntry(request.windowID);
    if (!keepsIdentity(staged, request))
        co_return failPreparation(*run, Reason::windowIdentityLost, QStringLiteral("after_stage"), std::nullopt);
    // The reference for the later checks: the first one compares it with the request's start, and
    // the one after the presentation compares the current frame with it.
    const Rect afterStageSource = staged->bounds.value_or(Rect::null());
    // What the presentation saw, for a window with a known owner.
    const auto storeProof = [&](const Rect &previousSource) {
        // A process identifier below 1 is treated like a missing one. No proof is stored then, and
        // acceptance later rests on a plain frame comparison.
        if (!request.ownerProcessIdentifier || *request.ownerProcessIdentifier < 1)
            return;
        // Ties the proof to this run, transition, window and process, and to the frames before and
        // after, so that it can be checked against them when the source is judged below.
        session->preparationCommitSourceProof = WindowProxyPreparationCommitSourceProof{
            .generation = run->owner,
            .transitionID = request.transition.id,
            .windowID = request.windowID,
            .processIdentifier = *request.ownerProcessIdentifier,
            .previousSource = previousSource,
            .rebuiltSource = afterStageSource,
            .destination = request.targetFrameAccessibility,
            .capturedContentSize = session->capturedWindowPointSize,
            .scalesToFit = session->captureScalesToFit,
        };
    };
    // Nothing runs between the two checks unless the stage is rebuilt and waited for again: the
    // window list read after the stage answers for the presentation too.
    bool waitedAgain = false;
    if (WindowProxyAnimationGeometry::framesApproximatelyMatch(afterStageSource, request.startFrameAccessibility,
                                                               proxySourceTolerance)) {
        // The previous source is the start the capture was prepared with, not the request's
        // present start. If staging moved the start from x 100 to x 110, the proof records 100 as
        // previous.
        storeProof(run->preparedSource);
    } else {
        // The window moved since the capture: the stage is laid out again from where it is.
        using namespace WindowProxyPreparationRecovery;
        const auto decided = decision(Failure::sourceMoved(afterStageSource, request.startFrameAccessibility),
                                      std::numeric_limits<double>::infinity(), session->capturedWindowPointSize,
                                      session->captureScalesToFit);
        // Tested against the display frames handed in with the run, so a window that has left the
        // captured area is refused even if other displays exist.
        const bool covered =
            WindowProxyDisplayCoverage::covers(afterStageSource, request.targetFrameAccessibility, catalogDisplayFrames,
                                               capturedDisplayFrames, request.backdropPadding);
        // The rebuilt geometry keeps the display frame of the existing stage; only the source
        // differs, so the panels need not be made again.
        const auto rebuilt = decided == Decision::proceed && covered
            ? WindowProxyAnimationGeometry::make(afterStageSource, request.targetFrameAccessibility,
                                                 session->geometry->displayFrameAccessibility(),
                                                 request.primaryDisplayHeight, request.backdropPadding)
            : std::nullopt;
        if (!rebuilt)
            co_return failPreparation(*run, Reason::sourceMoved,
                                      observedSourceDetail(QStringLiteral("after_stage "), afterStageSource),
                                      std::nullopt);
        reportPreparation(*run, QStringLiteral("proxy_preparation_retry"), Reason::sourceMoved,
                          observedSourceDetail(QStringLiteral("rebuilt_after_stage "), afterStageSource), std::nullopt);
        // Gets the former start, and so must run before the request is restarted below.
        rebuildStage(*session, *rebuilt, request.startFrameAccessibility);
        // A copy and not a reference, because the next statement overwrites the request it comes
        // from.
        const Rect rebuiltFrom = request.startFrameAccessibility;
        request = request.restarted(afterStageSource);

        waitedAgain = true;
        auto second = waitForStagePresentation(session, run->owner, run->cancellation);
        const bool rebuiltPresented = co_await second;
        if (alive.expired())
            co_return Outcome::cancelled();
        // As with the first wait: a replaced run is cancelled, and only a current one is rejected
        // for the timeout.
        if (!rebuiltPresented && !isCurrent(*run))
            co_return Outcome::cancelled();
        if (!rebuiltPresented)
            co_return rejectPreparation(*run, Reason::stageUnavailable, QStringLiteral("rebuilt_presentation_timeout"));
        // Stored only once the rebuilt stage has been presented, with the start it was rebuilt
        // from as the previous source.
        storeProof(rebuiltFrom);
    }

    // After the presentation: every exit that ends the run drops the proof.
    const auto end = [&](Outcome outcome) {
        // The argument is evaluated first, so a failure is reported while the proof still exists,
        // and the proof is dropped just after.
        session->preparationCommitSourceProof.reset();
        return outcome;
    };
    if (!isCurrent(*run))
        co_return end(Outcome::cancelled());
    // After a second wait the earlier entry is stale and the window is looked up again; otherwise
    // no suspension lies between, and the first answer is used.
    const auto present = waitedAgain ? currentWindowEntry(request.windowID) : staged;
    if (!keepsIdentity(present, request))
        co_return end(
            failPreparation(*run, Reason::windowIdentityLost, QStringLiteral("after_presentation"), std::nullopt));
    const Rect presentSource = present->bounds.value_or(Rect::null());
    // Worked out once, because both ways of accepting the source need it.
    const bool published =
        commitCoverageIsPublished(presentSource, request.targetFrameAccessibility, run->cancellation);
    const auto &proof = session->preparationCommitSourceProof;
    // With a proof, the proof judges the source together with the identifiers and the coverage.
    // Without one, the frame must lie within the tolerance of the one seen after the stage, and
    // the coverage must be published.
    const bool accepted = proof
        ? proof->acceptsScalarSource(presentSource, afterStageSource, request.targetFrameAccessibility, run->owner,
                                     request.transition.id, request.windowID, request.ownerProcessIdentifier, published)
        : WindowProxyAnimationGeometry::framesApproximatelyMatch(presentSource, afterStageSource, proxySourceTolerance)
            && published;
    // A second test, asked only when the first refuses; the run fails only if both do.
    if (!accepted
        && !acceptsPreparationCommitSource(presentSource, afterStageSource, request.targetFrameAccessibility,
                                           request.transition.id, request.windowID, request.ownerProcessIdentifier))
        co_return end(failPreparation(*run, Reason::sourceMoved,
                                      QStringLiteral("after_presentation_outside_prepared_source"), std::nullopt));

    // Submission: the motion runs from where the proxy shows now, timed from where the window is.
    request = request.restarted(presentSource);
    // Read from the layer that shows the proxy, then reduced to the window's content frame. It may
    // differ from the real window's frame, and the motion must begin here or the proxy would jump.
    const Rect visibleFrame = session->contentFrame(visibleProxyLayerFrame(*session));
    const auto visibleAccessibility = session->geometry->accessibilityFrame(visibleFrame);
    // Built from the real window's frame, not from the visible one, since the commit moves the
    // window from there.
    const auto motionGeometry = WindowProxyAnimationGeometry::make(
        presentSource, request.targetFrameAccessibility, session->geometry->displayFrameAccessibility(),
        request.primaryDisplayHeight, request.backdropPadding);
    // Both values are dereferenced only when both exist. The check below leaves if the coverage is
    // missing, so the motion geometry can be dereferenced without a test from there on.
    const auto shieldCoverage = visibleAccessibility && motionGeometry ? motionGeometry->retargetInputCoverage(
                                    *visibleAccessibility, presentSource, request.targetFrameAccessibility, {}, {})
                                                                       : std::nullopt;
    if (!shieldCoverage)
        co_return end(
            failPreparation(*run, Reason::geometryUnavailable, QStringLiteral("after_presentation"), std::nullopt));
    const auto surfaces = session->surfaces();
    // The surfaces take the new geometry, crop and shield in one transaction, so that displays do
    // not show different states of the same motion.
    WindowProxySessionTransaction::run(surfaces, [&] {
        for (Session *surface : surfaces) {
            surface->geometry = motionGeometry;
            // Each surface converts the shared visible frame into its own layer frame; the sizes
            // at both ends then decide how the image's stretchable centre is fitted.
            const Size start = sizeOf(surface->layerFrame(visibleFrame));
            const Size target = sizeOf(surface->layerFrame(motionGeometry->targetFrameInStage()));
            if (surface->renderPresentation)
                surface->renderPresentation->refitContentsCenter(
                    fittedContentsCenter(surface->imagePointSize, start, target, surface->shadowInsets));
        }
        shieldInput(*session, *shieldCoverage);
    });
    const double duration = submittedMotionDuration(request.duration);
    // Only a stage with replicas adds the motion's handoff frames to the coverage it retains for
    // the commit.
    if (surfaces.size() > 1)
        session->retainedCommitCoverage = WindowProxyBackdropCoverage::retaining(
            session->retainedCommitCoverage, motionGeometry->handoffBackdropMaskFramesInStage());
    // Starts at the visible frame and ends at the target in stage space. The returned completion
    // goes to completeRun along with the commit result.
    const auto completion = beginAnimation(*session, run->owner, visibleFrame, motionGeometry->targetFrameInStage(),
                                           duration, request.releaseVelocity, request.assistingDirection, std::nullopt);
    const double submittedAt = m_scheduler.now();
    // Measured from the request and not from the presentation, so it includes the earlier phases:
    // a request at 10.00 submitted at 10.25 records 0.25.
    recordTimings(request, [&](WindowProxyAnimationTimings &t) { t.animationSubmission = submittedAt - requestedAt; });
    // The first step of the motion goes out before anything is written or reported.
    WindowProxySessionTransaction::flushForNextRefresh(surfaces);
    QList<std::uint32_t> displayIDs;
    for (const Session *surface : surfaces)
        displayIDs << surface->displayID;
    reportEvent(QStringLiteral("proxy_animation_submitted"), request, run->owner, std::nullopt,
                QStringLiteral("animate"), submissionDetails(duration, displayIDs), std::nullopt, run->cancellation);

    // The live destination render is armed for this motion and starts fresh.
    configureRenderCapture(session, request);
    // Invalidated after the capture is configured, so that state left from before this motion is
    // not taken for a render of its destination.
    session->renderFreshness.invalidate();
    session->liveTargetFrame.reset();
    if (session->renderCapture)
        session->renderCapture->invalidate();
    session->liveRejectionStages.clear();
    // The shield's coverage is also recorded as what the coming commit has to cover, before the
    // writer is called.
    session->pendingCommitCoverage = *shieldCoverage;

    // Without a writer nothing can move the real window.
    auto commitResult = WindowProxyAnimationCommitResult::failed;
    // With no writer the result stays failed and the run still goes through completeRun, which
    // receives that result like one from a real commit.
    if (run->callbacks.commitTarget) {
        // The writer is given the frame the window was last seen at, the same one the geometry and
        // the source check used. The proxy is already moving by now.
        auto commit = run->callbacks.commitTarget(presentSource, request.targetFrameAccessibility);
        commitResult = co_await commit;
        if (alive.expired())
            co_return Outcome::cancelled();
    }
    auto completed = completeRun(run, session, commitResult, presentSource,
                                 WindowProxyRunMotion{request, submittedAt, duration, completion});
    co_return co_await completed;
}

// Lays the existing stage out again from a moved window without making new panels. Coverage is
// collected first and the surfaces change afterwards, because the old geometry is lost in the
// loop.
void WindowProxyAnimationController::rebuildStage(AnimationSession &session,
                                                  const WindowProxyAnimationGeometry &rebuilt, const Rect &formerSource)
{
    // Reads the old geometry's handoff frames, which are needed because the first presentation may
    // already have shown the stage with them.
    session.retainedCommitCoverage = WindowProxyBackdropCoverage::retaining(
        session.retainedCommitCoverage, session.geometry->handoffBackdropMaskFramesInStage());
    session.retainedInterpolationCoverage = WindowProxyBackdropCoverage::retaining(
        session.retainedInterpolationCoverage, rebuilt.sourceRebuildBackdropFrames(formerSource));
    const auto surfaces = session.surfaces();
    WindowProxySessionTransaction::run(surfaces, [&] {
        for (Session *surface : surfaces) {
            surface->geometry = rebuilt;
            const Rect start = surface->layerFrame(rebuilt.startFrameInStage());
            const Rect target = surface->layerFrame(rebuilt.targetFrameInStage());
            if (surface->renderPresentation)
                surface->renderPresentation->rebuildFrame(start,
                                                          fittedContentsCenter(surface->imagePointSize, sizeOf(start),
                                                                               sizeOf(target), surface->shadowInsets));
            // Merges what the surface already covers with the new handoff frames and both retained
            // lists, so the rebuild widens the mask and does not uncover an area the old stage
            // hid.
            setBackdropMask(*surface,
                            WindowProxyBackdropCoverage::retaining(surface->backdropCoverage,
                                                                   rebuilt.handoffBackdropMaskFramesInStage()
                                                                       + session.retainedCommitCoverage
                                                                       + session.retainedInterpolationCoverage));
            if (!surface->shieldPanel)
                continue;
            // A surface without a panel is clipped to its screen instead.
            const Rect panelFrame = surface->panel ? surface->panel->frame() : surface->screen.frame;
            // Each surface shields only its own part. A shield from x 1300 to 1700 on a panel that
            // ends at 1440 is cut to 1300 to 1440, and the rest falls to the surface beside it.
            const Rect shield = panelFrame.intersection(rebuilt.inputShieldFrameCocoa());
            // With no overlap left, the shield is taken off screen; leaving it would keep blocking
            // input at the former place.
            if (shield.isNull() || shield.isEmpty()) {
                surface->shieldPanel->orderOut();
            } else {
                surface->shieldPanel->setFrame(shield, false);
                surface->shieldPanel->orderFrontRegardless();
            }
        }
    });
    // Sent out after the transaction has closed, so the flush carries the finished state of all
    // surfaces.
    WindowProxySessionTransaction::flush(surfaces);
}

// True only if a write order exists, the frame can be committed in that order, and the padded
// source touches no uncovered display. The target is judged through the first two checks, not by
// the loop.
bool WindowProxyAnimationController::commitCoverageIsPublished(const Rect &source, const Rect &target,
                                                               const std::stop_token &cancellation) const
{
    // Without an active session or its geometry the padding is 0 and the bare frame is tested.
    const double padding =
        m_activeSession && m_activeSession->geometry ? m_activeSession->geometry->backdropPadding() : 0;
    const auto order = WindowFrameWriteOrderPolicy::preferredOrder(source, target, uncoveredDisplayFrames(), padding);
    if (!order || !canCommitFrame(source, target, *order, cancellation))
        return false;
    // A negative inset grows the frame: with padding 12, a window from x 5 to 405 is tested from
    // -7 to 417, so it also meets an uncovered display that ends at x 0.
    const Rect padded = source.insetBy(-padding, -padding);
    for (const Rect &uncovered : uncoveredDisplayFrames()) {
        if (padded.intersects(uncovered))
            return false;
    }
    return true;
}

} // namespace Vorazar
