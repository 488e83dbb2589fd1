/*
 * Brings a run from its commit's answer to an outcome. The real window must match the target once
 * after the commit and again when the motion has ended; only then is the stage faded out over it.
 * complete wraps verifyAndHandOff, using up the source proof before it and ending the operation
 * after it. The work goes through the host, which is asked between steps whether the run is still
 * current.
 */
#include "Features/Animations/Proxy/WindowProxyRunCompletion.h"

#include "Features/Animations/WindowProxyAnimationGeometry.h"

namespace Vorazar::WindowProxyRunCompletion {

namespace {

// Everything after the proof: the outcome, before the operation ends.
QCoro::Task<WindowProxyAnimationOutcome> verifyAndHandOff(WindowProxyRunCompletionHost &host,
                                                          WindowProxyAnimationCommitResult result, Rect presentSource,
                                                          WindowProxyRunMotion &motion)
{
    using Outcome = WindowProxyAnimationOutcome;
    using Reason = WindowAnimationFailureReason;
    // Answered before currency is asked, so a superseded run whose commit failed still reports
    // that failure and not a cancellation.
    switch (result) {
    case WindowProxyAnimationCommitResult::sourceChanged:
        co_return Outcome::commitFailed(Reason::commitSourceChanged);
    case WindowProxyAnimationCommitResult::failed:
        co_return Outcome::commitFailed(Reason::commitWriteFailed);
    case WindowProxyAnimationCommitResult::committed:
        break;
    }
    if (!host.isCurrent())
        co_return Outcome::cancelled();

    host.scheduleShareableContentRefresh(catalogRefreshDelayNanoseconds);
    // Gives the written frame one display frame to arrive before the window is read.
    auto frame = host.sleepForDisplayFrames(1);
    if (!co_await frame || !host.isCurrent())
        co_return Outcome::cancelled();

    const std::optional<Rect> observed = host.currentWindowFrame(motion.request.windowID);
    if (!observed)
        co_return Outcome::commitFailed(Reason::windowIdentityLost);
    // For a target x of 100, an observed 102 passes and 130 goes to reconciliation. An empty
    // answer from there means the run continues, possibly with a changed motion.
    if (!WindowProxyAnimationGeometry::framesApproximatelyMatch(*observed, motion.request.targetFrameAccessibility,
                                                                matchTolerance)) {
        auto reconciliation = host.reconcileCommittedTarget(motion, presentSource, *observed);
        if (const auto reconciled = co_await reconciliation)
            co_return *reconciled;
    }
    if (!host.isCurrent())
        co_return Outcome::cancelled();

    // A redirect made the adopted frame the request's target.
    const Rect verified = motion.request.targetFrameAccessibility;
    host.retirePublishedCommitCoverage(verified);
    host.showBackdropOverTarget(verified);
    // The motion has been running since the launch: started at 20.00 and now at 20.08, it has used
    // 0.08 s.
    host.startRenderHandoff(motion, verified, host.now() - motion.startedAt);

    if (!host.isCurrent())
        co_return Outcome::cancelled();
    auto motionEnd = host.waitForAnimation(motion.completion);
    const bool finished = co_await motionEnd;
    if (!host.isCurrent())
        co_return Outcome::cancelled();
    if (!finished)
        co_return Outcome::commitFailed(Reason::animationInterrupted);

    // Read again because the window may have moved during the motion. This time a mismatch ends
    // the run without reconciliation.
    const std::optional<Rect> settled = host.currentWindowFrame(motion.request.windowID);
    if (!settled)
        co_return Outcome::commitFailed(Reason::windowIdentityLost);
    if (!WindowProxyAnimationGeometry::framesApproximatelyMatch(*settled, verified, matchTolerance))
        co_return Outcome::commitFailed(Reason::finalFrameMismatch);

    auto handoff = host.finishSettledRenderHandoff(motion.request, motion.duration);
    const bool revealed = co_await handoff;
    co_return revealed ? Outcome::completed() : Outcome::cancelled();
}

} // namespace

QList<Rect> handoffCoverage(const WindowProxyAnimationGeometry &geometry, const Rect &verifiedFrame)
{
    if (const auto covered = geometry.coveredShadowStageLocalFrame(verifiedFrame))
        return {*covered};
    return geometry.handoffBackdropMaskFramesInStage();
}

QCoro::Task<WindowProxyAnimationOutcome> complete(WindowProxyRunCompletionHost &host,
                                                  WindowProxyAnimationCommitResult result, Rect presentSource,
                                                  WindowProxyRunMotion motion)
{
    host.consumeCommitSourceProof();
    // The motion is passed by reference so that a redirect can replace it; it lives in this
    // coroutine's frame until the wait is over.
    auto verification = verifyAndHandOff(host, result, presentSource, motion);
    const WindowProxyAnimationOutcome outcome = co_await verification;
    host.finishOperation();
    co_return outcome;
}

} // namespace Vorazar::WindowProxyRunCompletion
