// The proxy fallbacks: part of WindowProxyTransitionCoordinator. When a proxy transition cannot
// capture its window or cannot commit the real frame under the proxy, one of the chooser's
// remaining ways places the window inside the same run: the sampled animation from where the
// window is, an immediate write read back at the target, or the application's own Window-menu
// tiling. The run stays the current frame animation throughout; its report stays with the proxy
// transition.

#include "Core/Windows/Proxy/WindowProxyTransitionCoordinator.h"

#include "Core/Accessibility/WindowAccessibilityExecutor.h"
#include "Core/Windows/Proxy/WindowProxyTransitionHost.h"
#include "Features/Animations/WindowProxyAnimationGeometry.h"
#include "Shared/Scheduler.h"

namespace Vorazar {

using Platform::AXElement;
using Candidate = WindowTransitionCandidate;

namespace {

// A fallback's read-back counts the window placed within 4 points.
constexpr double placedTolerance = 4;
// One display frame at 60 Hz, in nanoseconds.
constexpr std::uint64_t readBackPauseNanoseconds = 16'666'667;

} // namespace

WindowTransitionAnimationOutcome WindowProxyTransitionCoordinator::recoveryOutcome(const Candidate &candidate,
                                                                                   WindowAnimationFailureReason reason)
{
    switch (candidate.kind) {
    case Candidate::Kind::sampledAX:
        return WindowTransitionAnimationOutcome::sampledRecovery(reason);
    case Candidate::Kind::native:
        return WindowTransitionAnimationOutcome::nativeRecovery(reason);
    default:
        return WindowTransitionAnimationOutcome::immediateRecovery(reason);
    }
}

QCoro::Task<WindowProxyTransitionCoordinator::WindowProxyFallbackResult>
WindowProxyTransitionCoordinator::runWindowProxyCaptureFallback(
    AXElement element, Rect target, QUuid animationIdentifier, std::uint32_t displayID, Candidate candidate,
    std::function<NativeWindowTilingPlacement()> nativeRecovery, Candidate afterNativeCandidate, std::stop_token token)
{
    return runWindowProxyFallback(element, target, animationIdentifier, displayID, candidate, std::move(nativeRecovery),
                                  afterNativeCandidate, true, true, std::move(token));
}

QCoro::Task<WindowProxyTransitionCoordinator::WindowProxyFallbackResult>
WindowProxyTransitionCoordinator::runWindowProxyCommitFallback(AXElement element, Rect target,
                                                               QUuid animationIdentifier, std::uint32_t displayID,
                                                               Candidate candidate, std::stop_token token)
{
    return runWindowProxyFallback(element, target, animationIdentifier, displayID, candidate, {}, candidate, false,
                                  false, std::move(token));
}

QCoro::Task<WindowProxyTransitionCoordinator::WindowProxyFallbackResult>
WindowProxyTransitionCoordinator::runWindowProxyFallback(AXElement element, Rect target, QUuid animationIdentifier,
                                                         std::uint32_t displayID, Candidate candidate,
                                                         std::function<NativeWindowTilingPlacement()> nativeRecovery,
                                                         Candidate afterNativeCandidate, bool settleBeforeSampling,
                                                         bool expectedImmediateFrameFromCurrent, std::stop_token token)
{
    const WeakHandle handle = weakHandle();
    const std::shared_ptr<WindowAccessibilityExecutor> executor = m_compositorAccessibility;
    const auto isCurrent = [handle, animationIdentifier, token] {
        const WindowProxyTransitionCoordinator *self = handle.get();
        return self && !token.stop_requested() && self->isCurrentAnimation(animationIdentifier);
    };
    if (!isCurrent() || !masterEnabled())
        co_return WindowProxyFallbackResult{false, candidate};

    switch (candidate.kind) {
    case Candidate::Kind::compositor:
    case Candidate::Kind::noOp:
    case Candidate::Kind::blocked:
        co_return WindowProxyFallbackResult{false, candidate};

    case Candidate::Kind::sampledAX: {
        std::optional<Rect> start;
        if (settleBeforeSampling) {
            auto settling = settledFrame(element, animationIdentifier, token);
            start = co_await settling;
        } else {
            auto reading = executor->frame(animationTarget(element), token);
            start = co_await reading;
        }
        WindowProxyTransitionCoordinator *self = handle.get();
        if (!self || !start)
            co_return WindowProxyFallbackResult{false, candidate};
        auto timeline =
            self->m_host.runSampledAccessibilityTimeline(*start, target, element, candidate.duration, displayID,
                                                         candidate.framesPerSecond, animationIdentifier, token);
        if (co_await timeline)
            co_return WindowProxyFallbackResult{true, candidate};
        self = handle.get();
        if (!self || (!settleBeforeSampling && !isCurrent()))
            co_return WindowProxyFallbackResult{false, candidate};
        auto committing = self->commitWindowProxyFallback(target, element, animationIdentifier, std::nullopt, token);
        co_return WindowProxyFallbackResult{co_await committing, candidate};
    }

    case Candidate::Kind::immediateAX: {
        std::optional<Rect> expected;
        if (expectedImmediateFrameFromCurrent) {
            auto reading = executor->frame(animationTarget(element), token);
            expected = co_await reading;
            if (!expected || !handle.get())
                co_return WindowProxyFallbackResult{false, candidate};
        }
        auto committing =
            handle.get()->commitWindowProxyFallback(target, element, animationIdentifier, expected, token);
        co_return WindowProxyFallbackResult{co_await committing, candidate};
    }

    case Candidate::Kind::native: {
        if (nativeRecovery) {
            const NativeWindowTilingPlacement placement = nativeRecovery();
            if (wasAttempted(placement)) {
                co_return WindowProxyFallbackResult{true, candidate,
                                                    placement == NativeWindowTilingPlacement::indeterminate};
            }
        }
        WindowProxyTransitionCoordinator *self = handle.get();
        if (!self || !isCurrent() || afterNativeCandidate.kind == Candidate::Kind::native)
            co_return WindowProxyFallbackResult{false, candidate};
        auto falling = self->runWindowProxyFallback(element, target, animationIdentifier, displayID,
                                                    afterNativeCandidate, {}, afterNativeCandidate,
                                                    settleBeforeSampling, expectedImmediateFrameFromCurrent, token);
        co_return co_await falling;
    }
    }
    co_return WindowProxyFallbackResult{false, candidate};
}

QCoro::Task<bool> WindowProxyTransitionCoordinator::commitWindowProxyFallback(Rect target, AXElement element,
                                                                              QUuid animationIdentifier,
                                                                              std::optional<Rect> expectedCurrentFrame,
                                                                              std::stop_token token)
{
    const WeakHandle handle = weakHandle();
    const std::shared_ptr<WindowAccessibilityExecutor> executor = m_compositorAccessibility;
    Scheduler *const scheduler = &m_scheduler;
    const auto isLive = [handle, animationIdentifier] {
        const WindowProxyTransitionCoordinator *self = handle.get();
        return self && self->isLiveAnimation(animationIdentifier);
    };
    if (!isLive())
        co_return false;
    auto reading = executor->frame(animationTarget(element), token);
    std::optional<Rect> previous = co_await reading;
    if (!previous || !handle.get())
        co_return false;
    // The window moved meanwhile: it is no longer ours to place.
    if (expectedCurrentFrame
        && !WindowProxyAnimationGeometry::framesApproximatelyMatch(*previous, *expectedCurrentFrame, placedTolerance))
        co_return false;

    for (int attempt = 0; attempt < 2; ++attempt) {
        auto writing = handle.get()->m_host.setAnimationFrame(target, element, previous, animationIdentifier, true,
                                                              std::nullopt, true, token);
        if (!co_await writing)
            co_return false;
        auto pausing = scheduler->sleepNanoseconds(readBackPauseNanoseconds, token);
        if (co_await pausing != SleepResult::completed || !isLive())
            co_return false;
        auto rereading = executor->frame(handle.get()->animationTarget(element), token);
        const std::optional<Rect> observed = co_await rereading;
        if (!observed || !handle.get())
            co_return false;
        if (WindowProxyAnimationGeometry::framesApproximatelyMatch(*observed, target, placedTolerance))
            co_return true;
        previous = observed;
    }
    co_return false;
}

} // namespace Vorazar
