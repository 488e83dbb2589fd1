// The immediate accessibility transition: part of WindowManagerService. One window goes to its
// target without animation: the frame is written inside a frame-write session of its
// application, read back and rewritten until it holds (or the application's own size is
// adopted), and the transition is reported once.

#include "Core/Windows/WindowManagerService.h"

#include "Core/Accessibility/WindowAccessibilityExecutor.h"
#include "Core/Windows/FrameAnimationSlot.h"
#include "Core/Windows/WindowImmediatePlacement.h"
#include "Core/Windows/Proxy/WindowProxyTransitionCoordinator.h"
#include "Features/Animations/Proxy/WindowProxyAnimationController.h"
#include "Platform/Accessibility.h"
#include "Shared/Scheduler.h"

namespace Vorazar {

using Platform::AXElement;

// Everything one run keeps, copied into each of its callbacks.
struct WindowManagerService::ImmediateRun {
    QUuid id; // the transition's id, the run's identity while it is current
    WindowTransitionIdentifier transition;
    AXElement element;
    std::optional<std::uint32_t> windowID;
    std::optional<std::uint32_t> displayID;
    Rect target;
    double requestedAt = 0;
    WindowAnimationFailureReason reason = WindowAnimationFailureReason::unknown;
    std::optional<WindowProxyRetargetReservation> reservation;
    // True only when the reservation was given and taken at the start; the release step finishes
    // it only then.
    bool reservationConsumed = false;
    ActionCompletion completion;
    std::stop_token token;
    // The placement's result, from the operation to the report.
    std::shared_ptr<std::optional<WindowImmediatePlacement::Result>> placement;
    // The transition's log line, written once the first write is out.
    std::shared_ptr<QString> pendingLog;
    // Where the window stood when the operation began, once read.
    std::shared_ptr<std::optional<Rect>> start;
};

namespace {

// One sixtieth of a second between a write and its read-back; false when the run was cancelled.
QCoro::Task<bool> pauseOneFrame(Scheduler *scheduler, std::stop_token token)
{
    auto sleeping = scheduler->sleepNanoseconds(16'666'667, token);
    const SleepResult result = co_await sleeping;
    co_return result == SleepResult::completed;
}

// The read steps must return a task even when the service is gone; this one gives an empty read.
QCoro::Task<std::optional<Rect>> noFrame() { co_return std::nullopt; }

// Stands in for a write when the service is gone, and reports it as not successful.
QCoro::Task<bool> notWritten() { co_return false; }

// The write, then the pending log line, so logging never delays the write.
QCoro::Task<bool> writeThenLog(QCoro::Task<bool> write, std::function<void()> flushLog)
{
    // The line is flushed whether or not the write succeeded. Both arguments are taken by value,
    // so they live in the coroutine frame across the wait.
    const bool written = co_await write;
    flushLog();
    co_return written;
}

} // namespace

// Makes this run the current one, packs its data into an ImmediateRun and starts the coroutine
// without waiting for it. The outcome reaches the caller only through `completion`.
void WindowManagerService::startImmediateAXTransition(Rect start, Rect target, AXElement element,
                                                      std::optional<std::uint32_t> windowID,
                                                      std::optional<std::uint32_t> displayID,
                                                      WindowTransitionIdentifier transition, double requestedAt,
                                                      WindowAnimationFailureReason reason,
                                                      std::optional<WindowProxyRetargetReservation> retargetReservation,
                                                      ActionCompletion completion, QString logLine)
{
    // Taken before this run becomes current, as the proxy animator hands it over.
    const bool reservationConsumed =
        retargetReservation && m_proxyTransition->consumeRetargetReservation(*retargetReservation);

    const std::stop_token token = becomeCurrentFrameAnimation(transition, element, windowID, displayID, target, start);

    ImmediateRun run;
    // The id is copied out before the next line moves `transition` away.
    run.id = transition.id;
    run.transition = std::move(transition);
    run.element = element;
    run.windowID = windowID;
    run.displayID = displayID;
    run.target = target;
    run.requestedAt = requestedAt;
    run.reason = reason;
    run.reservation = std::move(retargetReservation);
    run.reservationConsumed = reservationConsumed;
    run.completion = std::move(completion);
    run.token = token;
    // Allocated before the run is copied into the callbacks, so all copies share one cell: the
    // operation fills it and the completion step reads it.
    run.placement = std::make_shared<std::optional<WindowImmediatePlacement::Result>>();
    run.pendingLog = std::make_shared<QString>(std::move(logLine));
    // Begins as the caller's start frame; the operation replaces it with what the session read,
    // which can be nothing.
    run.start = std::make_shared<std::optional<Rect>>(start);
    runImmediateAXTransition(std::move(run));
}

// Drives one run from its first turn to its report. The service may be destroyed during any wait,
// so after each one the code goes on with a pointer obtained from the handle and stops when that
// is null. A run is reported either by the completion step, when the session yields a result, or
// by the branch for an empty outcome below, never by both.
QCoro::Task<> WindowManagerService::runImmediateAXTransition(ImmediateRun run)
{
    const WeakHandle handle = weakHandle();
    // Like any task, the run begins on a later turn, never inside the request that started it.
    auto turn = m_scheduler.sleepNanoseconds(0, run.token);
    WindowManagerService *self = co_await handle.after(turn);
    if (!self)
        co_return;

    const std::optional<std::int32_t> processIdentifier = self->m_accessibility.processIdentifier(run.element);
    const std::shared_ptr<WindowAccessibilityExecutor> reader = self->m_compositorAccessibility;

    ImmediateFrameWriteSteps steps;
    // The run counts as current only while the service exists, the token has not stopped, the
    // animation slot still holds this id on the present screen geometry, and the master switch is
    // on.
    steps.isCurrent = [handle, id = run.id, token = run.token] {
        const WindowManagerService *service = handle.get();
        return service && !token.stop_requested()
            && service->m_frameAnimation->isCurrentOn(id, service->m_screenGeometry) && service->masterEnabled();
    };
    // Does nothing for a reservation that was not consumed, as this run never took it over.
    steps.releasePresentation = [handle, reservation = run.reservation, consumed = run.reservationConsumed] {
        WindowManagerService *service = handle.get();
        if (service && consumed && reservation)
            service->m_proxyTransition->finishImmediateRetargetReservation(*reservation);
    };
    // The shared pointer keeps the executor alive for the read, while the target is worked out
    // anew from the service at each call.
    steps.readFrame = [handle, reader, element = run.element, token = run.token] {
        const WindowManagerService *service = handle.get();
        return service ? reader->frame(service->animationTarget(element), token) : noFrame();
    };
    steps.operation = [handle, run](std::optional<Rect> from) { return immediateOperation(handle, run, from); };
    steps.completion = [handle, run](bool succeeded) {
        WindowManagerService *service = handle.get();
        if (!service)
            return;
        // The cached window data dates from before the move, so it is dropped before the report
        // and the caller's completion run.
        service->invalidateCachedCGWindowMetadata();
        service->invalidateCachedRunningApplications();
        service->invalidateSnapshotCache(run.windowID);
        const std::optional<WindowImmediatePlacement::Result> &result = *run.placement;
        FinishedTransition finished;
        finished.succeeded = succeeded;
        // An adopted size replaces the requested target in the report; without a placement result
        // the request itself is reported and no observed frame is given.
        finished.targetFrame = result ? result->targetFrame : run.target;
        finished.window = run.element;
        if (result) {
            finished.observedFrame = result->observedFrame;
            finished.placementOverride = result->placement;
        }
        service->reportTransitionFinished(run.transition, run.requestedAt,
                                          WindowTransitionAnimationOutcome::immediate(run.reason), finished);
        // The caller hears what the report says: a window read at its target was placed.
        const bool placed = finished.observedFrame && finished.targetFrame
            ? service->verifiedAt(run.element, *finished.observedFrame, *finished.targetFrame)
            : succeeded;
        // This can differ from `succeeded`: an unverified placement arrives with `succeeded`
        // false, yet the caller hears true when `verifiedAt` accepts the observed frame.
        if (run.completion)
            run.completion(placed);
    };

    auto session = withImmediateFrameWriteSession(processIdentifier, self->m_frameTransactions, std::move(steps));
    // An empty outcome means the session ended without calling the completion step, so the
    // transition still has to be reported here.
    const auto [resumed, outcome] = co_await handle.after(session);
    self = resumed;
    if (!self)
        co_return;
    // Writes the line if the run ended before its first write; otherwise it is already empty and
    // nothing happens.
    self->flushPendingLog(run.pendingLog);
    if (!outcome) {
        // A display the move watches went away or changed: the window ends on a live one.
        std::optional<WindowObservedFrame> where;
        // The window is moved back only for a lost display. After a stopped token, or once this
        // animation is no longer live, the run must leave the window alone.
        if (!run.token.stop_requested() && self->isLiveAnimation(run.id)
            && self->m_frameAnimation->lostADisplay(self->m_screenGeometry)) {
            // If the session's read gave no start frame, the target takes its place.
            auto returning = self->m_proxyTransition->returnToALiveDisplay(run.element, run.start->value_or(run.target),
                                                                           run.target, std::nullopt, run.id, run.token);
            where = co_await returning;
            if (!(self = handle.get()))
                co_return;
        }
        // Reported as ended without a placement result, and the caller hears false even when the
        // window was brought back to a live display.
        self->reportTransitionEnded(run.transition, run.requestedAt, run.target, std::nullopt, std::nullopt, where);
        if (run.completion)
            run.completion(false);
    }
    // Comes last on both paths: the session calls its completion step only while this run is
    // current, so the run must not be finished earlier.
    self->finishFrameAnimation(run.id);
}

// Runs the placement inside the session and leaves the start frame and the result in the run's
// shared cells, where the completion step and the display fallback find them. Returns true only
// for a placed result; failed, unverified and empty results all give false.
QCoro::Task<bool> WindowManagerService::immediateOperation(WeakHandle handle, ImmediateRun run,
                                                           std::optional<Rect> from)
{
    *run.start = from;
    auto placing = placeAdoptingApplicationSize(handle, run.id, run.transition.id, run.element, run.target, from,
                                                run.displayID, run.token, run.pendingLog);
    const std::optional<WindowImmediatePlacement::Result> result = co_await placing;
    *run.placement = result;
    co_return result && result->succeeded();
}

// Connects the placement loop to the service: it works out the screen's frames, wraps the
// service's reads and writes as steps, and lets `WindowImmediatePlacement::run` decide. Steps that
// need the service ask the handle on each call, because the service can go away between two of
// them.
QCoro::Task<std::optional<WindowImmediatePlacement::Result>>
WindowManagerService::placeAdoptingApplicationSize(WeakHandle handle, QUuid animationIdentifier, QUuid transitionID,
                                                   AXElement element, Rect target, std::optional<Rect> from,
                                                   std::optional<std::uint32_t> displayID, std::stop_token token,
                                                   std::shared_ptr<QString> pendingLog)
{
    WindowManagerService *self = handle.get();
    if (!self)
        co_return std::nullopt;

    // A reference into the service, used only before the first wait, while the service is known to
    // exist.
    const ScreenGeometry &geometry = self->m_screenGeometry;
    // Without a screen both frames stay empty, and the loop then neither accepts rounding nor
    // adopts a size: only a match within 1 point counts as placed.
    const std::optional<Platform::Screen> screen = self->placementScreenFor(target, displayID);
    std::optional<Rect> visibleFrame;
    std::optional<Rect> appKitVisibleFrame;
    if (screen) {
        // Both frames are converted to the accessibility space, because the loop compares them
        // with frames read there.
        visibleFrame = geometry.accessibilityRect(geometry.placementFrame(*screen));
        appKitVisibleFrame = geometry.accessibilityRect(screen->visibleFrame);
    }

    const std::shared_ptr<WindowAccessibilityExecutor> reader = self->m_compositorAccessibility;
    WindowImmediatePlacement::Steps steps;
    steps.isCurrent = [handle, id = animationIdentifier] {
        const WindowManagerService *service = handle.get();
        return service && service->m_frameAnimation->isCurrentOn(id, service->m_screenGeometry)
            && service->masterEnabled();
    };
    // The scheduler is reached without the handle. The loop checks `isCurrent` directly before it
    // calls this step, and that is false once the service is gone.
    steps.pause = [scheduler = &self->m_scheduler, token] { return pauseOneFrame(scheduler, token); };
    steps.read = [handle, reader, element, token] {
        const WindowManagerService *service = handle.get();
        return service ? reader->frame(service->animationTarget(element), token) : noFrame();
    };
    // The raw pointer stays valid because this lambda owns a share of the executor and the steps
    // live in the loop's coroutine frame until it ends.
    steps.roundedSize = [reader, element, token](Size requested) {
        return WindowImmediatePlacement::platformRoundedSize(reader.get(), element, requested, token);
    };
    steps.write = [handle, element, id = animationIdentifier, token, log = pendingLog](Rect frame,
                                                                                       std::optional<Rect> current) {
        WindowManagerService *service = handle.get();
        if (!service)
            return notWritten();
        auto write = service->setAnimationFrame(frame, element, current, id, true, std::nullopt, true, token);
        // Only the first write finds a line here; flushing empties the shared string, so later
        // rewrites return their task directly.
        if (!log || log->isEmpty())
            return write;
        return writeThenLog(std::move(write), [handle, log] {
            // The handle is asked again because the service may have gone while the write was
            // under way.
            if (WindowManagerService *service = handle.get())
                service->flushPendingLog(log);
        });
    };
    // Called by the loop before it writes the adopted frame, so the animation slot already names
    // the new destination when that write goes out.
    steps.didResolveConstraint = [handle, element, transitionID,
                                  id = animationIdentifier](Rect requested, Rect observed, Rect adopted) {
        WindowManagerService *service = handle.get();
        if (!service)
            return;
        // A run that took the slot over since keeps its own destination.
        if (service->isCurrentAnimation(id))
            service->m_frameAnimation->retarget(service->m_screenGeometry, adopted);
        const auto &record = service->m_placementEnvironment.recordAdoptedApplicationSize;
        if (!record)
            return;
        // Stays empty when the process or its application cannot be found; the adopted size is
        // recorded all the same.
        std::optional<QString> bundleIdentifier;
        if (const auto pid = service->m_accessibility.processIdentifier(element))
            if (const auto application = service->m_workspace.application(*pid))
                bundleIdentifier = application->bundleIdentifier;
        record(transitionID, bundleIdentifier, requested, observed, adopted);
    };

    // No token is passed to the loop itself; a stop reaches it through the steps, as a cancelled
    // pause returns false and ends the run with no result.
    auto placing = WindowImmediatePlacement::run(target, from, visibleFrame, appKitVisibleFrame, std::move(steps));
    const std::optional<WindowImmediatePlacement::Result> result = co_await placing;
    co_return result;
}

// Prefers the given display and falls back to the screen under the target's center when the id is
// absent or unknown. A target at (1000, 0) sized 800 by 600 is looked up by the point (1400, 300).
std::optional<Platform::Screen> WindowManagerService::placementScreenFor(const Rect &target,
                                                                         std::optional<std::uint32_t> displayID) const
{
    std::optional<Platform::Screen> screen = displayID ? m_screenGeometry.screen(*displayID) : std::nullopt;
    return screen ? screen : m_screenGeometry.screenContainingCenterOf(target);
}

// Gives the same frame that the placement loop receives as its visible frame, or nothing when no
// screen is found.
std::optional<Rect> WindowManagerService::placementFrameFor(const Rect &target,
                                                            std::optional<std::uint32_t> displayID) const
{
    const std::optional<Platform::Screen> screen = placementScreenFor(target, displayID);
    if (!screen)
        return std::nullopt;
    return m_screenGeometry.accessibilityRect(m_screenGeometry.placementFrame(*screen));
}

// Runs one operation between the beginning and the end of a frame-write session. `isCurrent` and
// `operation` must be set, while the other steps may be empty. The result is nothing when the run
// is not current at the start or at the end, and then the completion step is not called.
QCoro::Task<std::optional<bool>>
WindowManagerService::withImmediateFrameWriteSession(std::optional<std::int32_t> processIdentifier,
                                                     std::shared_ptr<WindowAccessibilityExecutor> executor,
                                                     ImmediateFrameWriteSteps steps)
{
    // Each way out calls this just before returning, so the presentation is released once, also
    // when no session was begun.
    const auto releasePresentation = [&steps] {
        if (steps.releasePresentation)
            steps.releasePresentation();
    };
    if (!steps.isCurrent()) {
        releasePresentation();
        co_return std::nullopt;
    }

    auto beginning = executor->beginFrameWriteSession(processIdentifier);
    const std::optional<WindowFrameWriteSession::Token> session = co_await beginning;
    std::optional<bool> success;
    // Checked again because the run may have been replaced while the session was being opened.
    // There is no return from here until the session has been closed.
    if (steps.isCurrent()) {
        std::optional<Rect> frame;
        if (steps.readFrame) {
            auto reading = steps.readFrame();
            frame = co_await reading;
        }
        if (steps.isCurrent()) {
            auto operating = steps.operation(frame);
            success = co_await operating;
        } else {
            // This false is returned only if the run counts as current again at the final check;
            // otherwise the result is dropped there.
            success = false;
        }
    }
    // Whatever happened meanwhile, the session asked for is closed.
    auto ending = executor->endFrameWriteSession(session);
    co_await ending;

    // A run replaced during the operation loses its result, even if its writes reached the window,
    // so it cannot report over its successor.
    if (!steps.isCurrent()) {
        releasePresentation();
        co_return std::nullopt;
    }
    // The completion step runs before the release, so the transition is reported while the
    // presentation is still held.
    if (success && steps.completion)
        steps.completion(*success);
    releasePresentation();
    co_return success;
}

// Can be called repeatedly: clearing the shared string makes the first call the only one that
// logs.
void WindowManagerService::flushPendingLog(const std::shared_ptr<QString> &line) const
{
    if (!line || line->isEmpty())
        return;
    logWindowing(LogLevel::info, *line);
    line->clear();
}

} // namespace Vorazar
