// The sampled accessibility transition: part of WindowManagerService. The window is animated by
// writing eased frames into it at the effective rate (30 per second unless asked otherwise,
// never above the destination display's refresh rate), then the target frame, then waiting until
// the application reports it. Deadlines are absolute and missed ones are skipped, so a slow
// application gets fewer, later frames rather than a backlog.
//
// Switching the master switch off during a run makes the run stale like a superseded one: it
// stops before its next write and reports itself cancelled.

#include "Core/Windows/WindowManagerService.h"

#include "Core/Accessibility/WindowAccessibilityExecutor.h"
#include "Core/Windows/FrameAnimationSlot.h"
#include "Core/Windows/Proxy/WindowProxyTransitionCoordinator.h"
#include "Core/Windows/WindowImmediatePlacement.h"
#include "Features/Animations/WindowAnimationTimeline.h"
#include "Features/Animations/WindowFrameSettlement.h"
#include "Platform/Accessibility.h"
#include "Shared/Scheduler.h"

#include <algorithm>
#include <cmath>

namespace Vorazar {

using Platform::AXElement;

// Everything one run keeps.
struct WindowManagerService::SampledRun {
    QUuid id; // the transition's id, the run's identity while it is current
    WindowTransitionIdentifier transition;
    AXElement element;
    std::optional<std::uint32_t> windowID;
    std::optional<std::uint32_t> displayID;
    Rect start;
    Rect target;
    double duration = 0;
    double requestedFramesPerSecond = 0;
    double requestedAt = 0;
    WindowAnimationFailureReason reason = WindowAnimationFailureReason::unknown;
    std::stop_token token;
};

namespace {

// Closes a frame-write session on a task of its own; the report does not wait for it.
QCoro::Task<> closeSession(std::shared_ptr<WindowAccessibilityExecutor> executor,
                           std::optional<WindowFrameWriteSession::Token> session)
{
    auto ending = executor->endFrameWriteSession(session);
    co_await ending;
}

QCoro::Task<std::optional<Rect>> noFrame() { co_return std::nullopt; }

// The window went to the target's origin but kept another size.
bool keptOwnSizeAtOrigin(const Rect &kept, const Rect &target)
{
    constexpr double slack = 1;
    return std::abs(kept.minX() - target.minX()) <= slack && std::abs(kept.minY() - target.minY()) <= slack
        && (std::abs(kept.width() - target.width()) > slack || std::abs(kept.height() - target.height()) > slack);
}

} // namespace

void WindowManagerService::startSampledAXTransition(Rect start, Rect target, AXElement element,
                                                    std::optional<std::uint32_t> windowID,
                                                    std::optional<std::uint32_t> displayID, double duration,
                                                    double requestedFramesPerSecond,
                                                    WindowTransitionIdentifier transition, double requestedAt,
                                                    WindowAnimationFailureReason reason)
{
    // This path moves the window by its element alone.
    const std::stop_token token =
        becomeCurrentFrameAnimation(transition, element, std::nullopt, displayID, target, start);

    SampledRun run;
    run.id = transition.id;
    run.transition = std::move(transition);
    run.element = element;
    run.windowID = windowID;
    run.displayID = displayID;
    run.start = start;
    run.target = target;
    run.duration = duration;
    run.requestedFramesPerSecond = requestedFramesPerSecond;
    run.requestedAt = requestedAt;
    run.reason = reason;
    run.token = token;
    runSampledTransitionTask(std::move(run));
}

QCoro::Task<> WindowManagerService::runSampledTransitionTask(SampledRun run)
{
    const WeakHandle handle = weakHandle();
    // Like any task, the run begins on a later turn, never inside the request that started it.
    auto turn = m_scheduler.sleepNanoseconds(0, run.token);
    WindowManagerService *self = co_await handle.after(turn);
    if (!self)
        co_return;
    if (run.token.stop_requested() || !self->isLiveAnimation(run.id)) {
        self->reportTransitionEnded(run.transition, run.requestedAt, run.target);
        self->finishFrameAnimation(run.id);
        co_return;
    }

    const std::shared_ptr<WindowAccessibilityExecutor> sessions = self->m_frameTransactions;
    auto beginning = sessions->beginFrameWriteSession(self->m_accessibility.processIdentifier(run.element));
    const auto [begun, session] = co_await handle.after(beginning);
    self = begun;
    if (!self) {
        closeSession(sessions, session);
        co_return;
    }
    if (run.token.stop_requested() || !self->isLiveAnimation(run.id)) {
        self->reportTransitionEnded(run.transition, run.requestedAt, run.target);
        closeSession(sessions, session);
        self->finishFrameAnimation(run.id);
        co_return;
    }

    auto timeline =
        self->runSampledAccessibilityTimeline(run.start, run.target, run.element, run.duration, run.displayID,
                                              run.requestedFramesPerSecond, run.id, run.token);
    auto [timed, succeeded] = co_await handle.after(timeline);
    self = timed;
    if (!self) {
        closeSession(sessions, session);
        co_return;
    }
    const WindowTransitionAnimationOutcome animation = WindowTransitionAnimationOutcome::sampled(run.reason);
    // A display went away under the move: it ends as the proxy motion does.
    if (!run.token.stop_requested() && self->isLiveAnimation(run.id)
        && self->m_frameAnimation->lostADisplay(self->m_screenGeometry)) {
        auto returning = self->m_proxyTransition->returnToALiveDisplay(run.element, run.start, run.target, std::nullopt,
                                                                       run.id, run.token);
        const std::optional<WindowObservedFrame> where = co_await returning;
        if (!(self = handle.get())) {
            closeSession(sessions, session);
            co_return;
        }
        self->reportTransitionEnded(run.transition, run.requestedAt, run.target, animation, std::nullopt, where);
        closeSession(sessions, session);
        self->finishFrameAnimation(run.id);
        co_return;
    }

    // A window that stayed at the target origin in a size of its own (a larger minimum, our own
    // settings window included) is placed once more the immediate way, which adopts that size and
    // keeps the frame on screen instead of leaving it past the edge.
    std::optional<Rect> targetFrame = run.target;
    if (!run.token.stop_requested() && self->isLiveAnimation(run.id)) {
        const std::optional<Rect> kept = self->windowFrame(run.element);
        const std::optional<Rect> visible = self->placementFrameFor(run.target, run.displayID);
        // Settled counts a size the application rounds to, which may hold a larger minimum.
        const bool leftScreen = kept && visible && visible->contains(run.target) && !visible->contains(*kept);
        if (kept && keptOwnSizeAtOrigin(*kept, run.target) && (!succeeded || leftScreen)) {
            auto placing = placeAdoptingApplicationSize(handle, run.id, run.transition.id, run.element, run.target,
                                                        run.start, run.displayID, run.token);
            const auto [adopted, placed] = co_await handle.after(placing);
            self = adopted;
            if (!self) {
                closeSession(sessions, session);
                co_return;
            }
            if (placed) {
                succeeded = placed->succeeded();
                targetFrame = placed->targetFrame;
            }
        }
    }

    if (!run.token.stop_requested() && self->isLiveAnimation(run.id)) {
        self->invalidateCachedCGWindowMetadata();
        self->invalidateCachedRunningApplications();
        self->invalidateSnapshotCache(run.windowID);
        const std::optional<Rect> completed = self->windowFrame(run.element);
        self->diagnose(QStringLiteral("transition_completed"),
                       {{QStringLiteral("transition_id"), uuidText(run.id)},
                        {QStringLiteral("succeeded"), succeeded ? QStringLiteral("true") : QStringLiteral("false")},
                        {QStringLiteral("transition"), QStringLiteral("sampled_ax")},
                        {QStringLiteral("target_frame"), IssueDemoEvent::describe(run.target)},
                        {QStringLiteral("observed_frame"),
                         completed ? IssueDemoEvent::describe(*completed) : QStringLiteral("unknown")}});
        FinishedTransition finished;
        finished.succeeded = succeeded;
        finished.targetFrame = targetFrame;
        finished.observedFrame = self->windowFrame(run.element);
        finished.window = run.element;
        self->reportTransitionFinished(run.transition, run.requestedAt, animation, finished);
    } else {
        self->reportTransitionEnded(run.transition, run.requestedAt, run.target, animation);
    }
    closeSession(sessions, session);
    self->finishFrameAnimation(run.id);
}

QCoro::Task<bool> WindowManagerService::runSampledAccessibilityTimeline(
    Rect start, Rect target, AXElement element, double duration, std::optional<std::uint32_t> displayID,
    double requestedFramesPerSecond, QUuid animationIdentifier, std::stop_token token)
{
    if (token.stop_requested() || !isLiveAnimation(animationIdentifier))
        co_return false;

    std::optional<Platform::Screen> screen = displayID ? m_screenGeometry.screen(*displayID) : std::nullopt;
    if (!screen)
        screen = m_screenGeometry.screenContainingCenterOf(start);
    std::optional<int> displayMaximum;
    if (screen && screen->maximumFramesPerSecond > 0)
        displayMaximum = static_cast<int>(std::lround(screen->maximumFramesPerSecond));
    const double framesPerSecond =
        WindowAnimationTimeline::effectiveFramesPerSecond(requestedFramesPerSecond, displayMaximum);

    const std::optional<WindowTransitionIdentifier> current = m_frameAnimation->transition();
    const QUuid transitionID = current ? current->id : animationIdentifier;
    diagnose(QStringLiteral("sampled_timeline_started"),
             {{QStringLiteral("transition_id"), uuidText(transitionID)},
              {QStringLiteral("start_frame"), IssueDemoEvent::describe(start)},
              {QStringLiteral("target_frame"), IssueDemoEvent::describe(target)},
              {QStringLiteral("frames_per_second"), QString::number(framesPerSecond, 'f', 0)},
              {QStringLiteral("duration_ms"), QString::number(duration * 1000, 'f', 0)}});

    auto loop = runSampledAXTransition(start, target, element, duration, framesPerSecond, animationIdentifier, token);
    const bool succeeded = co_await loop;
    co_return succeeded;
}

QCoro::Task<bool> WindowManagerService::runSampledAXTransition(Rect start, Rect target, AXElement element,
                                                               double duration, double framesPerSecond,
                                                               QUuid animationIdentifier, std::stop_token token)
{
    const WeakHandle handle = weakHandle();
    Scheduler *const scheduler = &m_scheduler;
    const std::shared_ptr<WindowAccessibilityExecutor> executor = m_compositorAccessibility;
    // A display the move is on went away: nothing more is written.
    const auto isLive = [&](const WindowManagerService &self) {
        return !token.stop_requested() && self.m_frameAnimation->isCurrentOn(animationIdentifier, self.m_screenGeometry)
            && self.masterEnabled();
    };
    const auto live = [&] {
        const WindowManagerService *self = handle.get();
        return self && isLive(*self);
    };
    // The continuous clock: a computer that sleeps midway wakes to the end of the motion.
    const auto now = [scheduler] { return scheduler->continuousNanoseconds(); };

    // Durations the chooser passes are clamped; anything else still ends.
    const double seconds = std::isfinite(duration) ? std::max(duration, 0.0) : 0.0;
    const double rate = (std::isfinite(framesPerSecond) && framesPerSecond > 0) ? framesPerSecond : 30.0;
    const std::int64_t startInstant = now();
    const std::int64_t endInstant = startInstant + static_cast<std::int64_t>(seconds * 1e9);
    const std::int64_t interval = std::max<std::int64_t>(1, static_cast<std::int64_t>(1e9 / rate));
    std::int64_t nextDeadline = std::min(startInstant + interval, endInstant);

    auto asking = executor->isPositionSettable(animationTarget(element), token);
    const bool positionSettable = co_await asking;
    Rect lastFrame = start;

    while (true) {
        if (!live())
            co_return false;
        auto sleeping = scheduler->sleepUntilContinuousNanoseconds(nextDeadline, token);
        const auto woke = co_await handle.after(sleeping, isLive);
        if (woke.value != SleepResult::completed || !woke.owner)
            co_return false;
        WindowManagerService *self = woke.owner;

        const double elapsed = double(now() - startInstant) / 1e9;
        const Rect candidate = WindowAnimationTimeline::frame(start, target, elapsed, seconds);
        if (WindowAnimationTimeline::shouldApply(candidate, lastFrame)) {
            if (!live())
                co_return false;
            const bool isFinal = candidate == target;
            self->m_sampledWriteTransitionIDs.insert(animationIdentifier);
            auto writing = self->setAnimationFrame(candidate, element, lastFrame, animationIdentifier, isFinal,
                                                   positionSettable, isFinal, token);
            const auto [wrote, written] = co_await handle.after(writing);
            self = wrote;
            if (!self)
                co_return false;
            if (written) {
                lastFrame = candidate;
            } else if (WindowAnimationTimeline::shouldStopAfterFailedWrite(isFinal)) {
                co_return false;
            } else {
                // Carry on from the frame the window actually has.
                auto reading = executor->frame(self->animationTarget(element), token);
                const auto [read, actual] = co_await handle.after(reading);
                if (actual)
                    lastFrame = *actual;
                self = read;
            }
        }
        if (!self)
            co_return false;
        if (candidate == target) {
            auto settling = self->settledFrameMatches(target, element, animationIdentifier, token);
            co_return co_await settling;
        }

        if (now() >= endInstant) {
            // Writing took so long that the end passed while the frame was still intermediate.
            if (!live())
                co_return false;
            self->m_sampledWriteTransitionIDs.insert(animationIdentifier);
            auto writing = self->setAnimationFrame(target, element, lastFrame, animationIdentifier, true,
                                                   positionSettable, true, token);
            const auto [wrote, written] = co_await handle.after(writing);
            if (!written || !wrote)
                co_return false;
            auto settling = wrote->settledFrameMatches(target, element, animationIdentifier, token);
            co_return co_await settling;
        }

        // Missed ticks are skipped, not made up.
        nextDeadline += interval;
        const std::int64_t current = now();
        while (nextDeadline <= current)
            nextDeadline += interval;
        nextDeadline = std::min(nextDeadline, endInstant);
    }
}

QCoro::Task<bool> WindowManagerService::settledFrameMatches(Rect frame, AXElement element, QUuid animationIdentifier,
                                                            std::stop_token token)
{
    const WeakHandle handle = weakHandle();
    const std::shared_ptr<WindowAccessibilityExecutor> reader = m_compositorAccessibility;
    // An application that sizes itself in steps (a terminal's cells) settles at the target size
    // as it rounds it, at the target origin: that is the frame it is given time to show.
    auto asking = WindowImmediatePlacement::platformRoundedSize(reader.get(), element, frame.size, token);
    const auto [asked, rounded] = co_await handle.after(asking);
    if (rounded)
        frame.size = *rounded;
    if (!asked)
        co_return false;
    const std::function<bool()> isCurrent = [handle, animationIdentifier] {
        const WindowManagerService *self = handle.get();
        return self && self->isLiveAnimation(animationIdentifier);
    };
    const WindowFrameSettlement::Read read = [handle, reader, element, token] {
        const WindowManagerService *self = handle.get();
        return self ? reader->frame(self->animationTarget(element), token) : noFrame();
    };
    auto waiting = WindowFrameSettlement::wait(
        frame, sampledSettleAttempts, isCurrent,
        WindowFrameSettlement::sleepPause(m_scheduler, WindowFrameSettlement::readBackPauseNanoseconds, token), read,
        token);
    const bool settled = co_await waiting;
    co_return settled;
}

} // namespace Vorazar
