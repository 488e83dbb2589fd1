/*
 * Writes the real window to its target frame, looks where it ended up and repeats until the two
 * agree or the attempts run out. When the application settles on another size, the adopted frame
 * becomes the new target: the running proxy is redirected there and a nested pass verifies it.
 * reconcileRunMotion connects this loop to a run's motion through accommodateConstrainedTarget. An
 * empty outcome means the target was verified, and an outcome with a value ends the run. The
 * environment's isCurrent is asked again after the waits, because the run may have been replaced
 * meanwhile.
 */
#include "Features/Animations/Proxy/WindowProxyCommitReconciliation.h"

#include "Features/Animations/WindowMinimumSizeResponsePolicy.h"
#include "Features/Animations/WindowProxyAnimationGeometry.h"
#include "Features/Diagnostics/IssueDemoEvent.h"
#include "Platform/Workspace.h"

#include <algorithm>

namespace Vorazar {

bool WindowProxyCommitReconciliationPolicy::shouldRefresh(WindowProxyAnimationCommitResult result)
{
    // Results other than failed still lead to a look at the window, since it may have reached the
    // target anyway.
    return result != WindowProxyAnimationCommitResult::failed;
}

namespace WindowProxyCommitReconciliation {

namespace {

bool isCurrent(const WindowProxyCommitReconciliationEnvironment &environment)
{
    // An environment without this callback counts as current.
    return !environment.isCurrent || environment.isCurrent();
}

WindowProxyAnimationOutcome notVerified()
{
    return WindowProxyAnimationOutcome::commitFailed(WindowAnimationFailureReason::commitNotVerified);
}

} // namespace

QCoro::Task<std::optional<WindowProxyAnimationOutcome>>
reconcileCommittedTarget(WindowProxyAnimationRequest request, Rect source, Rect startingFrom,
                         WindowProxyCommitReconciliationEnvironment environment, WindowProxyAccommodation accommodate)
{
    // Request, source and environment are by-value parameters, so they live in the coroutine frame
    // across the waits.
    const Rect target = request.targetFrameAccessibility;
    Rect expected = startingFrom;
    QList<Rect> observations;
    std::optional<std::optional<Size>> roundedTarget; // asked once
    for (int attempt = 0;; ++attempt) {
        const WindowProxyAnimationCommitResult result = co_await environment.commit(expected, target);
        if (!isCurrent(environment))
            co_return WindowProxyAnimationOutcome::cancelled();
        if (!WindowProxyCommitReconciliationPolicy::shouldRefresh(result))
            co_return WindowProxyAnimationOutcome::commitFailed(WindowAnimationFailureReason::commitWriteFailed);
        // The first write gets two display frames to take effect, later ones get one. An
        // interrupted sleep counts as a cancellation.
        if (!co_await environment.sleepForDisplayFrames(attempt == 0 ? 2 : 1) || !isCurrent(environment))
            co_return WindowProxyAnimationOutcome::cancelled();

        const std::optional<Rect> observed = environment.currentWindowFrame(request.windowID);
        if (!observed)
            co_return WindowProxyAnimationOutcome::commitFailed(WindowAnimationFailureReason::windowIdentityLost);
        if (WindowProxyAnimationGeometry::framesApproximatelyMatch(*observed, target, matchTolerance))
            co_return std::nullopt;

        if (environment.reportEvent)
            environment.reportEvent(QStringLiteral("proxy_commit_observed"), request,
                                    {{QStringLiteral("observed_frame"), IssueDemoEvent::describe(*observed)},
                                     {QStringLiteral("attempt"), QString::number(attempt)},
                                     {QStringLiteral("commit_result"), toString(result)}});
        // A write that landed elsewhere because the window moved away says nothing of its size.
        if (result == WindowProxyAnimationCommitResult::committed)
            observations << *observed;
        else
            observations.clear();

        // A window stepping its size (a terminal's cells) may keep the size it came with; the
        // platform's rounding of the target tells that it did follow the write.
        if (!roundedTarget && observations.size() >= WindowMinimumSizeResponsePolicy::settledObservations) {
            std::optional<Size> rounded;
            if (environment.roundedSize) {
                auto asking = environment.roundedSize(target.size);
                rounded = co_await asking;
                if (!isCurrent(environment))
                    co_return WindowProxyAnimationOutcome::cancelled();
            }
            // The outer optional is filled even when the platform gave no size. That is what keeps
            // the question from being asked again on the next attempt.
            roundedTarget = rounded;
        }
        const std::optional<Rect> adopted =
            WindowMinimumSizeResponsePolicy::target(target, observations, environment.placementFrame, source,
                                                    environment.visibleFrame, roundedTarget.value_or(std::nullopt));
        if (!adopted) {
            // If the limit were 3, attempts 0, 1 and 2 would write and the last would end here
            // unverified.
            if (attempt + 1 >= maximumCommits)
                co_return notVerified();
            // The next write has to start from where the window really is, not from where the
            // previous one expected it.
            expected = *observed;
            continue;
        }

        if (environment.recordAdoptedApplicationSize) {
            std::optional<QString> bundle;
            if (request.ownerProcessIdentifier && environment.bundleIdentifier)
                bundle = environment.bundleIdentifier(*request.ownerProcessIdentifier);
            environment.recordAdoptedApplicationSize(request.transition.id, bundle, target, *observed, *adopted);
        }
        if (!accommodate || !accommodate(*observed, *adopted))
            co_return notVerified();

        // Without a presentRedirect callback the optional stays empty, which is treated below like
        // a redirect that was not shown.
        const std::optional<bool> shown =
            environment.presentRedirect ? co_await environment.presentRedirect() : std::optional<bool>();
        if (!isCurrent(environment))
            co_return WindowProxyAnimationOutcome::cancelled();
        if (!shown || !*shown)
            co_return notVerified();
        // The nested pass verifies the adopted frame and never redirects again.
        WindowProxyAnimationRequest adoptedRequest = request.retargeted(*adopted, std::nullopt);
        // Refusing here limits the recursion to one level: if the application settles on yet
        // another size, the nested pass ends unverified.
        WindowProxyAccommodation never = [](Rect, Rect) { return false; };
        // The environment is moved away, so nothing after this may use it. The nested pass starts
        // from the observed frame with fresh observations and a fresh count of attempts.
        auto nested = reconcileCommittedTarget(std::move(adoptedRequest), source, *observed, std::move(environment),
                                               std::move(never));
        co_return co_await nested;
    }
}

bool accommodateConstrainedTarget(WindowProxyRunMotion &motion, Rect observed, Rect adopted,
                                  const WindowProxyConstrainedRedirect &redirect)
{
    const double now = redirect.now();
    // The redirect gets the time left in the motion. With a duration of 0.30 started at 10.00, a
    // redirect at 10.10 leaves 0.20 and the end stays at 10.30, unless the minimum is longer and
    // pushes it back.
    const double remaining = std::max(motion.duration - (now - motion.startedAt), minimumRedirectDuration);
    std::shared_ptr<WindowAnimationCompletion> completion =
        redirect.redirect ? redirect.redirect(adopted, observed, remaining) : nullptr;
    // A refused redirect returns before the motion is touched, so the run keeps its old timing,
    // completion and request.
    if (!completion)
        return false;
    motion.duration = remaining;
    motion.startedAt = now;
    motion.completion = std::move(completion);
    motion.request = motion.request.retargeted(adopted, std::nullopt);
    // The motion already holds the adopted target when the callbacks run, so the event below
    // reports the changed request.
    if (redirect.targetDidChange)
        redirect.targetDidChange(adopted);
    if (redirect.reportEvent)
        redirect.reportEvent(QStringLiteral("proxy_target_constrained"), motion.request,
                             {{QStringLiteral("resolved_target"), IssueDemoEvent::describe(adopted)}});
    return true;
}

QCoro::Task<std::optional<WindowProxyAnimationOutcome>>
reconcileRunMotion(WindowProxyRunMotion &motion, Rect source, Rect observed,
                   WindowProxyCommitReconciliationEnvironment environment, WindowProxyConstrainedRedirect redirect)
{
    // The motion is captured by reference and must outlive the returned task. The redirect is
    // moved into the lambda and so lives as long as the coroutine that holds it.
    WindowProxyAccommodation accommodate = [&motion, redirect = std::move(redirect)](Rect seen, Rect adopted) {
        return accommodateConstrainedTarget(motion, seen, adopted, redirect);
    };
    // The loop works on its own copy of the request, so a redirect that replaces motion.request
    // does not change the target it is checking.
    return reconcileCommittedTarget(motion.request, source, observed, std::move(environment), std::move(accommodate));
}

std::optional<QString> bundleIdentifier(const Platform::Workspace &workspace, std::optional<std::int32_t> process)
{
    if (!process)
        return std::nullopt;
    // A process the workspace does not know gives the same empty result as no process at all.
    const auto application = workspace.application(*process);
    if (!application)
        return std::nullopt;
    return application->bundleIdentifier;
}

} // namespace WindowProxyCommitReconciliation

} // namespace Vorazar
