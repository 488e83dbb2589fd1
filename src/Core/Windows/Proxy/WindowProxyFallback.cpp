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

// A window that moved by more than 4 points since it was read is no longer ours to place.
constexpr double placedTolerance = 4;
// One display frame at 60 Hz, in nanoseconds.
constexpr std::uint64_t readBackPauseNanoseconds = 16'666'667;

} // namespace

// Names the recovery by the kind of candidate used. Kinds other than sampledAX and native, even
// compositor or blocked, come out as an immediate recovery.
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
    // The two flags ask for a start from settledFrame() when sampling and for an unmoved window
    // when writing at once. The native function and its successor are passed on, so native can
    // hand over to a second way.
    return runWindowProxyFallback(element, target, animationIdentifier, displayID, candidate, std::move(nativeRecovery),
                                  afterNativeCandidate, true, true, std::move(token));
}

QCoro::Task<WindowProxyTransitionCoordinator::WindowProxyFallbackResult>
WindowProxyTransitionCoordinator::runWindowProxyCommitFallback(AXElement element, Rect target,
                                                               QUuid animationIdentifier, std::uint32_t displayID,
                                                               Candidate candidate, std::stop_token token)
{
    // Offers no native function and names the candidate as its own successor, so a native
    // candidate ends as not placed. Both flags are off: the start is one plain frame read, and the
    // immediate write accepts the window wherever it stands.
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
    // The coordinator may be destroyed while this coroutine is suspended. After a wait it is
    // therefore reached through the handle or the owner that came with the result, not through
    // this; the shared executor is held for the same reason.
    const WeakHandle handle = weakHandle();
    const std::shared_ptr<WindowAccessibilityExecutor> executor = m_compositorAccessibility;
    const auto isCurrent = [handle, animationIdentifier, token] {
        const WindowProxyTransitionCoordinator *self = handle.get();
        return self && !token.stop_requested() && self->isCurrentAnimation(animationIdentifier);
    };
    if (!isCurrent() || !masterEnabled())
        co_return WindowProxyFallbackResult{false, candidate};

    switch (candidate.kind) {
    // These kinds have no way to place the window here, so they count as not placed.
    case Candidate::Kind::compositor:
    case Candidate::Kind::noOp:
    case Candidate::Kind::blocked:
        co_return WindowProxyFallbackResult{false, candidate};

    case Candidate::Kind::sampledAX: {
        std::optional<Rect> start;
        WindowProxyTransitionCoordinator *self = nullptr;
        if (settleBeforeSampling) {
            auto settling = settledFrame(element, animationIdentifier, token);
            const auto settled = co_await handle.after(settling);
            self = settled.owner;
            start = settled.value;
        } else {
            auto reading = executor->frame(animationTarget(element), token);
            const auto read = co_await handle.after(reading);
            self = read.owner;
            start = read.value;
        }
        if (!self || !start)
            co_return WindowProxyFallbackResult{false, candidate};
        auto timeline =
            self->m_host.runSampledAccessibilityTimeline(*start, target, element, candidate.duration, displayID,
                                                         candidate.framesPerSecond, animationIdentifier, token);
        const auto [owner, sampled] = co_await handle.after(timeline);
        if (sampled)
            co_return WindowProxyFallbackResult{true, candidate};
        // A timeline that did not succeed falls through to a direct write at the target. For a
        // commit fallback the run must still be current; for a capture fallback the live check
        // inside commitWindowProxyFallback() decides.
        if (!(self = owner) || (!settleBeforeSampling && !isCurrent()))
            co_return WindowProxyFallbackResult{false, candidate};
        // No expected frame is given, because the sampled steps may have moved the window already.
        auto committing = self->commitWindowProxyFallback(target, element, animationIdentifier, std::nullopt, token);
        co_return WindowProxyFallbackResult{co_await committing, candidate};
    }

    case Candidate::Kind::immediateAX: {
        std::optional<Rect> expected;
        WindowProxyTransitionCoordinator *self = this;
        // commitWindowProxyFallback() reads the frame again and compares it with this one. A
        // window at x 100 here and x 110 there has moved by more than the 4 points allowed, and
        // nothing is written.
        if (expectedImmediateFrameFromCurrent) {
            auto reading = executor->frame(animationTarget(element), token);
            const auto read = co_await handle.after(reading);
            self = read.owner;
            expected = read.value;
            if (!expected || !self)
                co_return WindowProxyFallbackResult{false, candidate};
        }
        auto committing = self->commitWindowProxyFallback(target, element, animationIdentifier, expected, token);
        co_return WindowProxyFallbackResult{co_await committing, candidate};
    }

    case Candidate::Kind::native: {
        // Calling an empty std::function would throw, so a missing one goes straight to the
        // successor.
        if (nativeRecovery) {
            const NativeWindowTilingPlacement placement = nativeRecovery();
            // An attempted press counts as handled, even when its result is indeterminate, so no
            // second way writes over it; the third field passes the doubt on to the caller.
            if (wasAttempted(placement)) {
                co_return WindowProxyFallbackResult{true, candidate,
                                                    placement == NativeWindowTilingPlacement::indeterminate};
            }
        }
        WindowProxyTransitionCoordinator *self = handle.get();
        // The native call ran in between, so the run is checked again. A native successor is
        // refused, since it would lead straight back here.
        if (!self || !isCurrent() || afterNativeCandidate.kind == Candidate::Kind::native)
            co_return WindowProxyFallbackResult{false, candidate};
        // Runs the same function once more with the successor and no native function. The result
        // then names the successor as its candidate, the way that was tried last.
        auto falling = self->runWindowProxyFallback(element, target, animationIdentifier, displayID,
                                                    afterNativeCandidate, {}, afterNativeCandidate,
                                                    settleBeforeSampling, expectedImmediateFrameFromCurrent, token);
        co_return co_await falling;
    }
    }
    co_return WindowProxyFallbackResult{false, candidate};
}

// Writes the target at most twice and relies on what is read back after each write. The result is
// true only when such a read finds the window at the target; a write reported as accepted is not
// enough.
QCoro::Task<bool> WindowProxyTransitionCoordinator::commitWindowProxyFallback(Rect target, AXElement element,
                                                                              QUuid animationIdentifier,
                                                                              std::optional<Rect> expectedCurrentFrame,
                                                                              std::stop_token token)
{
    const WeakHandle handle = weakHandle();
    const std::shared_ptr<WindowAccessibilityExecutor> executor = m_compositorAccessibility;
    // Taken before the first wait, so that later steps don't need this to reach it. The scheduler
    // itself must outlive the run.
    Scheduler *const scheduler = &m_scheduler;
    const auto isLive = [handle, animationIdentifier] {
        const WindowProxyTransitionCoordinator *self = handle.get();
        return self && self->isLiveAnimation(animationIdentifier);
    };
    if (!isLive())
        co_return false;
    const auto live = [animationIdentifier](const WindowProxyTransitionCoordinator &self) {
        return self.isLiveAnimation(animationIdentifier);
    };
    auto reading = executor->frame(animationTarget(element), token);
    const auto read = co_await handle.after(reading);
    WindowProxyTransitionCoordinator *self = read.owner;
    std::optional<Rect> previous = read.value;
    if (!previous || !self)
        co_return false;
    // The window moved meanwhile: it is no longer ours to place.
    if (expectedCurrentFrame
        && !WindowProxyAnimationGeometry::framesApproximatelyMatch(*previous, *expectedCurrentFrame, placedTolerance))
        co_return false;

    // A first write refused in a live run still goes through the pause and the read, which may
    // find the window in place or give the start for the second write. A second refusal ends it at
    // once. Both pauses together last about 33 ms.
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto writing = self->m_host.setAnimationFrame(target, element, previous, animationIdentifier, true,
                                                      std::nullopt, true, token);
        // A write refused is tried once more, as a write the window did not take.
        if (!co_await writing && (!handle.get() || !isLive() || attempt > 0))
            co_return false;
        auto pausing = scheduler->sleepNanoseconds(readBackPauseNanoseconds, token);
        const auto paused = co_await handle.after(pausing, live);
        if (paused.value != SleepResult::completed || !(self = paused.owner))
            co_return false;
        auto rereading = executor->frame(self->animationTarget(element), token);
        const auto reread = co_await handle.after(rereading);
        const std::optional<Rect> &observed = reread.value;
        if (!observed || !(self = reread.owner))
            co_return false;
        if (self->m_host.standsAt(element, *observed, target))
            co_return true;
        // The second write starts from where the window was last seen, not from the frame before
        // the first write.
        previous = observed;
    }
    co_return false;
}

} // namespace Vorazar
