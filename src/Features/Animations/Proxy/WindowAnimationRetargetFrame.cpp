/*
 * Two coroutines walk a redirected window and its proxy through one fixed sequence and turn the
 * first step that fails into an outcome. The first freezes the proxy, derives the frame to restore
 * and hands the steps on; the second prepares, commits, verifies, publishes and settles. The stop
 * token and isCurrent are asked again after each wait.
 */
#include "Features/Animations/Proxy/WindowAnimationRetargetFrame.h"

#include "Features/Animations/WindowPublicationVerification.h"

#include <utility>

namespace Vorazar::WindowAnimationPresentation {

QCoro::Task<WindowProxyAnimationOutcome> preserveRetargetFrame(Scheduler &scheduler,
                                                               WindowAnimationFailureReason reason,
                                                               RetargetFrameSteps steps, std::stop_token token)
{
    // The scheduler is borrowed: the task keeps just its address, so it must outlive the waits
    // below.
    Scheduler *const clock = &scheduler;
    if (token.stop_requested() || !steps.isCurrent())
        co_return WindowProxyAnimationOutcome::cancelled();
    // The freeze must come first, because the restoration is computed from the frame it reports. A
    // missing frame at either step ends the run before the window is written.
    const auto frozen = steps.freezePresentation();
    if (!frozen)
        co_return WindowProxyAnimationOutcome::unavailable(reason);
    const auto restoration = steps.normalizePresentation(*frozen);
    if (!restoration)
        co_return WindowProxyAnimationOutcome::unavailable(reason);
    auto restoring = restoreRetargetFrame(*clock, *restoration, reason, std::move(steps), std::move(token));
    co_return co_await restoring;
}

QCoro::Task<WindowProxyAnimationOutcome> restoreRetargetFrame(Scheduler &scheduler, Rect restoration,
                                                              WindowAnimationFailureReason reason,
                                                              RetargetFrameSteps steps, std::stop_token token)
{
    using Outcome = WindowProxyAnimationOutcome;
    using Reason = WindowAnimationFailureReason;
    Scheduler *const clock = &scheduler;
    const auto live = [&] { return !token.stop_requested() && steps.isCurrent(); };

    if (!live())
        co_return Outcome::cancelled();
    // One reading of the source serves both preparation and commit, so both work from the same
    // frame.
    const auto source = steps.readUnderlyingFrame();
    if (!source)
        co_return Outcome::commitFailed(Reason::windowIdentityLost);

    auto preparing = steps.prepareRestoration(*source, restoration);
    const bool prepared = co_await preparing;
    if (!live())
        co_return Outcome::cancelled();
    if (!prepared)
        co_return Outcome::unavailable(reason);

    auto committing = steps.commit(*source, restoration);
    const auto committed = co_await committing;
    if (!live())
        co_return Outcome::cancelled();
    if (committed == WindowProxyAnimationCommitResult::sourceChanged)
        co_return Outcome::unavailable(reason);
    // Any other answer goes on to verification; the commit's own word is not taken as proof.
    if (committed == WindowProxyAnimationCommitResult::failed)
        co_return Outcome::commitFailed(Reason::commitWriteFailed);

    auto read = steps.readUnderlyingFrame;
    auto verifying = WindowPublicationVerification::verifyPublication(
        *clock, {restoration}, steps.isCurrent, [read] { return QList<std::optional<Rect>>{read()}; }, steps.pause,
        token);
    const bool verified = co_await verifying;
    if (!live())
        co_return Outcome::cancelled();
    if (!verified)
        co_return Outcome::commitFailed(Reason::commitNotVerified);

    // Published after the frame is confirmed and before settling, so an interrupted settle still
    // leaves the new frame published.
    steps.commitDidPublish(restoration);

    auto settling = steps.settlePresentation();
    const bool settled = co_await settling;
    if (!live())
        co_return Outcome::cancelled();
    if (!settled)
        co_return Outcome::commitFailed(Reason::animationInterrupted);
    co_return Outcome::committedFrame(restoration, reason);
}

} // namespace Vorazar::WindowAnimationPresentation
