// The transition lifecycle: part of WindowManagerService. A transition begins with an identity,
// owns the one current frame animation while its task runs, and ends with exactly one published
// report, whether it ran to its end, was superseded by a newer request or was cancelled.

#include "Core/Windows/WindowManagerService.h"
#include "Core/Accessibility/WindowAccessibilityExecutor.h"
#include "Core/Windows/FrameAnimationSlot.h"
#include "Core/Windows/WindowDisplayReturn.h"
#include "Core/Windows/WindowPlacementRefusal.h"

#include "Features/Animations/Proxy/WindowProxyAnimationController.h"
#include "Features/Animations/WindowAnimationCommitFrames.h"
#include "Features/Diagnostics/AnimationDiagnostics.h"
#include "Shared/Format.h"
#include "Shared/Scheduler.h"

#include <algorithm>

namespace Vorazar {

namespace {

// A followed window is looked at for about half a minute in all: every quarter second until the
// window manager's answer is judged, then at growing intervals (half a second at first, at most 16 s).
constexpr double followingSeconds = 31.5;
constexpr double answerLookSeconds = 0.25;
// A window unreadable this long after its report is taken for gone.
constexpr double unreadableSeconds = 3.5;

// Seconds to the next look at a window followed for `followed` seconds.
double nextLook(bool answerJudged, double followed)
{
    return answerJudged ? std::clamp(followed, 0.5, 16.0) : answerLookSeconds;
}

WindowTransitionTimings reportTimings(const std::optional<WindowProxyAnimationTimings> &source,
                                      std::optional<double> recovery, double total)
{
    WindowTransitionTimings timings;
    if (source) {
        timings.preparation = source->preparation;
        timings.animationSubmission = source->animationSubmission;
    }
    timings.recovery = recovery;
    timings.total = total;
    timings.phases = WindowProxyAnimationTimings::phases(source);
    return timings;
}

} // namespace

WindowTransitionIdentifier
WindowManagerService::beginTransition(const std::optional<WindowTransitionIdentifier> &previous)
{
    m_lastFrameWriteFailure.reset();
    // A tiling hand-off prepared the identity of the request it runs next.
    if (m_queuedTilingSuccessorTransition) {
        const WindowTransitionIdentifier queued = *m_queuedTilingSuccessorTransition;
        m_queuedTilingSuccessorTransition.reset();
        return queued;
    }
    WindowTransitionIdentifier transition;
    transition.id = QUuid::createUuid();
    if (previous)
        transition.supersedes = previous->id;
    transition.diagnosticRecordingActive = m_isDiagnosticRecordingActive && m_isDiagnosticRecordingActive();
    return transition;
}

std::optional<QUuid> WindowManagerService::activeTransitionID() const { return m_frameAnimation->identifier(); }

bool WindowManagerService::isCurrentAnimation(const QUuid &id) const { return m_frameAnimation->isCurrent(id); }

bool WindowManagerService::isFrameAnimationActive() const { return m_frameAnimation->isActive(); }

void WindowManagerService::finishFrameAnimation(const QUuid &ifCurrent) { m_frameAnimation->finish(ifCurrent); }

std::stop_token WindowManagerService::becomeCurrentFrameAnimation(const WindowTransitionIdentifier &transition,
                                                                  Platform::AXElement element,
                                                                  std::optional<std::uint32_t> windowID,
                                                                  std::optional<std::uint32_t> displayID, Rect target,
                                                                  std::optional<Rect> start)
{
    const std::stop_token token = m_frameAnimation->becomeCurrent(transition, element, windowID, displayID, target);
    m_frameAnimation->watchDisplaysUnder(m_screenGeometry, start ? QList<Rect>{*start} : QList<Rect>{}, {target});
    return token;
}

void WindowManagerService::cancelFrameAnimation(bool preservingTilingStage)
{
    m_pendingSplitCycleIntent.cancel();
    m_pendingSplitCycleElement.reset();
    m_frameAnimation->cancel(preservingTilingStage);
    if (m_windowProxyAnimation)
        m_windowProxyAnimation->cancel(std::nullopt);
}

std::optional<WindowProxyAnimationTimings>
WindowManagerService::proxyTimings(const WindowTransitionIdentifier &transition) const
{
    return m_windowProxyAnimation ? m_windowProxyAnimation->timings(transition) : std::nullopt;
}

void WindowManagerService::reportTransitionFinished(const WindowTransitionIdentifier &transition, double requestedAt,
                                                    const WindowTransitionAnimationOutcome &animation,
                                                    const FinishedTransition &finished)
{
    m_supersededTransitionIDs.remove(transition.id);
    m_sampledWriteTransitionIDs.remove(transition.id);
    const std::optional<WindowProxyAnimationTimings> source =
        finished.timingsOverride ? finished.timingsOverride : proxyTimings(transition);

    // One judgement for every road: a window read at its target was placed and one read away was
    // not, whatever the road's writes answered or its own check found (a window manager that
    // stopped answers every write; one that resumes carries out writes a road gave up on).
    const std::optional<bool> atTarget = finished.targetFrame && finished.observedFrame
        ? std::optional(verifiedAt(finished.window, *finished.observedFrame, *finished.targetFrame))
        : std::nullopt;
    WindowTransitionReport report;
    report.transition = transition;
    if (atTarget && finished.window)
        report.placement = *atTarget ? WindowPlacementOutcome::placed : WindowPlacementOutcome::failed;
    else if (finished.placementOverride)
        report.placement = *finished.placementOverride;
    else
        report.placement = finished.succeeded ? WindowPlacementOutcome::placed : WindowPlacementOutcome::failed;
    // Taken by this report when it failed, and never left for a later one.
    if (report.placement == WindowPlacementOutcome::failed && !finished.succeeded)
        report.accessibilityWriteErrors = m_lastFrameWriteFailure;
    m_lastFrameWriteFailure.reset();
    report.animation = animation;
    report.timings = reportTimings(source, finished.recoveryDuration, m_scheduler.uptime() - requestedAt);
    report.targetFrame = finished.targetFrame;
    report.observedFrame = finished.observedFrame;
    report.finalFrameVerified = atTarget;
    report.diagnosticRecordingActive = transition.diagnosticRecordingActive;
    reportTransition(report, finished.window.value_or(Platform::AXElement()));
    for (const WindowReportedFrame &window : finished.windows) {
        logWindowing(LogLevel::defaultLevel,
                     QStringLiteral("Transition %1 window %2 stands at %3 target=%4")
                         .arg(uuidText(transition.id), QString::number(window.window.id),
                              window.observed ? IssueDemoEvent::describe(*window.observed) : QStringLiteral("unknown"),
                              IssueDemoEvent::describe(window.target)));
    }
    followAfterReport(report, finished.window, false, finished.windows);
}

void WindowManagerService::followAfterReport(const WindowTransitionReport &report,
                                             std::optional<Platform::AXElement> window, bool unansweredWrites,
                                             const QList<WindowReportedFrame> &windows)
{
    const QHash<Platform::AXElement, WindowFrameWriteLedger::Asked> notes =
        m_frameAnimation->ledger()->take(report.transition.id);
    QList<WindowReportedFrame> followed = windows;
    if (window && report.targetFrame) {
        // The run is still the slot's while its report is made.
        std::optional<Rect> start;
        if (m_frameAnimation->isCurrent(report.transition.id) && !m_frameAnimation->starts().isEmpty())
            start = m_frameAnimation->starts().first();
        followed = {WindowReportedFrame{*window, start, *report.targetFrame, report.observedFrame}};
    }
    const auto unlanded = std::make_shared<int>(0);
    for (const WindowReportedFrame &reported : std::as_const(followed)) {
        // A single window's move owns every note of its writes; a run of several, each window's.
        WindowFrameWriteLedger::Asked asked;
        for (auto note = notes.cbegin(); note != notes.cend(); ++note) {
            if (!window && note.key() != reported.window)
                continue;
            asked.frames << note->frames;
            asked.unanswered = asked.unanswered || note->unanswered;
        }
        const bool unanswered = asked.unanswered || (unansweredWrites && window);
        // Not read at all (whatever the report says), or not placed and read away from its target:
        // where it stands is not known to be where the report says.
        const bool untold = report.placement != WindowPlacementOutcome::superseded
            && (!reported.observed
                || (report.placement != WindowPlacementOutcome::placed
                    && !verifiedAt(reported.window, *reported.observed, reported.target)));
        if (!unanswered && !untold)
            continue;
        SettlingMove move;
        move.report = report;
        move.report.targetFrame = reported.target;
        move.report.observedFrame = reported.observed;
        move.transition = report.transition.id;
        move.window = reported.window;
        move.start = reported.start;
        move.target = reported.target;
        move.asked = asked.frames;
        move.asked << move.target;
        move.reportedPlaced = report.placement == WindowPlacementOutcome::placed;
        move.seenAtTarget = reported.observed && verifiedAt(reported.window, *reported.observed, reported.target)
            && move.reportedPlaced;
        move.refusal = windowPlacementRefusal(report);
        move.refusalWindow = window.value_or(Platform::AXElement());
        move.unlanded = unlanded;
        if (unanswered) {
            move.answer = SettlingMove::Answer::awaited;
            move.awaitedAt = reported.observed ? reported.observed : reported.start;
        }
        move.lastRead = reported.observed;
        move.lastReported = reported.observed;
        move.lastRun = m_frameAnimation->lastRunOf(reported.window);
        move.run = m_serviceRun;
        ++*unlanded;
        followLateLanding(std::move(move));
    }
}

void WindowManagerService::followLateLanding(SettlingMove move)
{
    const double wait = nextLook(move.answer == SettlingMove::Answer::judged, move.followed);
    if (move.followed + wait > followingSeconds)
        return;
    m_scheduler.after(wait, [this, alive = lifetime(), wait, move = std::move(move)]() mutable {
        if (alive.expired() || move.run != m_serviceRun)
            return;
        move.followed += wait;
        if (lookAtSettlingMove(move))
            followLateLanding(std::move(move));
    });
}

bool WindowManagerService::askedBy(const SettlingMove &move, const Rect &frame) const
{
    if (standsAt(move.window, frame, move.target))
        return true;
    // Each write asks a position or a size: a window between two of them stands at a position
    // one asked with a size another asked.
    for (const Rect &origin : move.asked)
        for (const Rect &size : move.asked)
            if (WindowAnimationCommitFrames::standsAt(frame, Rect{origin.origin, size.size}, std::nullopt))
                return true;
    return false;
}

bool WindowManagerService::lookAtSettlingMove(SettlingMove &move)
{
    // Another run took the window on (a move or a tiling of it), or the master switch went off:
    // what the window shows is not this move's to follow.
    if (m_frameAnimation->lastRunOf(move.window) != move.lastRun || !masterEnabled()) {
        supersededWhileWaiting(move);
        return false;
    }
    // The look after this one would come past the following's end.
    const auto isLastLook = [&move] {
        return move.followed + nextLook(move.answer == SettlingMove::Answer::judged, move.followed) > followingSeconds;
    };
    const std::optional<Rect> frame = windowFrame(move.window);
    // Unreadable: gone, or between two window managers (one replacing another lets it go before
    // the new one frames it); looked at again for a while.
    if (!frame)
        return move.followed < unreadableSeconds && !isLastLook();
    const bool stopped = move.lastRead == frame;
    move.lastRead = frame;
    if (standsAt(move.window, *frame, move.target))
        move.seenAtTarget = true;
    using Answer = SettlingMove::Answer;
    if (move.answer == Answer::awaited) {
        // A write still waits at the window manager while the window stands where it stood.
        if (!move.awaitedAt)
            move.awaitedAt = frame;
        const bool lastLook = isLastLook();
        if (frame == move.awaitedAt && !lastLook)
            return true;
        move.answer = Answer::coming;
    }
    if (move.answer == Answer::coming) {
        // The window manager's answer to the move's writes, whoever chose the frame: taken as asked
        // at once, else once the window stopped moving.
        const bool lastLook = isLastLook();
        if (!askedBy(move, *frame) && !stopped && !lastLook)
            return true;
        move.answer = Answer::judged;
        move.answeredAt = frame;
        return judgeAnswer(move, *frame, lastLook);
    }
    // Moved after the answer: the user, its client or the window manager did. The window stays
    // there, and the log's last word says where unless the move was seen placed.
    const bool lastLook = isLastLook();
    if (!lastLook && (!stopped || frame == move.answeredAt))
        return true;
    // Put at the move's target after all (a window manager that let go on), it landed late.
    if (!move.reportedPlaced && standsAt(move.window, *frame, move.target)) {
        landedLate(move, *frame);
        return !lastLook;
    }
    if (frame != move.answeredAt && !(move.reportedPlaced && move.seenAtTarget) && move.lastReported != frame)
        correctReport(move, *frame);
    return false;
}

void WindowManagerService::supersededWhileWaiting(SettlingMove &move)
{
    if (m_frameAnimation->lastRunOf(move.window) == move.lastRun || move.answer != SettlingMove::Answer::awaited)
        return;
    const std::optional<Rect> frame = windowFrame(move.window);
    WindowTransitionReport report = move.report;
    report.placement = WindowPlacementOutcome::superseded;
    report.observedFrame = frame;
    report.finalFrameVerified = frame ? std::optional(standsAt(move.window, *frame, move.target)) : std::nullopt;
    logWindowing(LogLevel::defaultLevel,
                 QStringLiteral("Transition corrected: a later move took the window on while this one's writes "
                                "waited at the window manager; %1")
                     .arg(report.logDescription()));
    QMap<QString, QString> details{{QStringLiteral("transition_id"), uuidText(move.transition)},
                                   {QStringLiteral("placement"), toString(report.placement)}};
    if (frame)
        details.insert(QStringLiteral("observed_frame"), IssueDemoEvent::describe(*frame));
    diagnose(QStringLiteral("transition_corrected"), details);
    if (m_placementEnvironment.recordPlacement)
        m_placementEnvironment.recordPlacement(report);
    // Its note no longer holds: nothing will stand where it asked. A run of several windows
    // withdraws it once none of them is still to land.
    if (move.refusal && move.unlanded && --*move.unlanded == 0)
        placementLandedLate.send({*move.refusal, move.refusalWindow.id, move.transition});
    move.refusal.reset();
}

bool WindowManagerService::judgeAnswer(SettlingMove &move, const Rect &frame, bool lastLook)
{
    // The move's own writes left the window on no display: brought back by the rule every road
    // leaves its windows by.
    if (!m_screenGeometry.liesOnADisplay(frame)) {
        moveBack(weakHandle(), std::move(move));
        return false;
    }
    if (!standsAt(move.window, frame, move.target)) {
        // Elsewhere than its target: told where it stands.
        if (move.lastReported != frame)
            correctReport(move, frame);
        return !lastLook;
    }
    if (!move.reportedPlaced)
        landedLate(move, frame);
    return !lastLook;
}

void WindowManagerService::landedLate(SettlingMove &move, const Rect &frame)
{
    const QString transition = uuidText(move.transition);
    logWindowing(LogLevel::defaultLevel,
                 QStringLiteral("Transition %1 landed late: the window manager put the "
                                "window at its target %2 after the failure was reported")
                     .arg(transition, IssueDemoEvent::describe(frame)));
    if (m_placementEnvironment.recordLateLanding)
        m_placementEnvironment.recordLateLanding(move.transition, frame);
    diagnose(QStringLiteral("transition_landed_late"),
             {{QStringLiteral("transition_id"), transition},
              {QStringLiteral("observed_frame"), IssueDemoEvent::describe(frame)}});
    // The refusal goes once every window of its report landed.
    if (move.refusal && move.unlanded && --*move.unlanded == 0)
        placementLandedLate.send({*move.refusal, move.refusalWindow.id, move.transition});
    move.reportedPlaced = true;
    move.lastReported = frame;
    move.refusal.reset();
}

QCoro::Task<> WindowManagerService::moveBack(WeakHandle handle, SettlingMove move)
{
    WindowManagerService *self = handle.get();
    if (!self)
        co_return;
    const std::shared_ptr<WindowAccessibilityExecutor> executor = self->m_compositorAccessibility;
    auto leaving = WindowDisplayReturn::leaveOnADisplay(
        self->m_scheduler, self->m_frameAnimation->ledger(), executor, executor->target(move.window),
        [handle, start = move.start.value_or(move.target), move](const Rect &observed) {
            const WindowManagerService *service = handle.get();
            if (!service || !service->masterEnabled()
                || service->m_frameAnimation->lastRunOf(move.window) != move.lastRun)
                return std::optional<Rect>();
            return service->m_screenGeometry.broughtBackOnto(observed, start, move.target);
        });
    const auto [alive, left] = co_await handle.after(leaving);
    self = alive;
    if (!self || !left.back)
        co_return;
    const QString transition = uuidText(move.transition);
    self->logWindowing(LogLevel::error,
                       QStringLiteral("Transition %1 left the window on no display at %2: moved "
                                      "back to %3 written=%4")
                           .arg(transition, IssueDemoEvent::describe(*left.observed),
                                IssueDemoEvent::describe(*left.back), Format::flag(left.written)));
    self->diagnose(QStringLiteral("transition_moved_back"),
                   {{QStringLiteral("transition_id"), transition},
                    {QStringLiteral("observed_frame"), IssueDemoEvent::describe(*left.observed)},
                    {QStringLiteral("target_frame"), IssueDemoEvent::describe(*left.back)}});
    auto reading = executor->frame(executor->target(move.window));
    const auto [read, observed] = co_await handle.after(reading);
    self = read;
    if (!self)
        co_return;
    self->correctReport(move, observed.value_or(*left.back));
    self->placementRefused.send(
        {QStringLiteral("The window manager put the window off every display; it was moved back"), move.window.id,
         move.transition});
}

void WindowManagerService::correctReport(SettlingMove &move, const Rect &frame)
{
    move.lastReported = frame;
    WindowTransitionReport report = move.report;
    const bool atTarget = standsAt(move.window, frame, move.target);
    // Away from its target, a move reported cancelled stays so; one reported placed was not.
    if (atTarget)
        report.placement = WindowPlacementOutcome::placed;
    else if (report.placement == WindowPlacementOutcome::placed)
        report.placement = WindowPlacementOutcome::failed;
    report.targetFrame = move.target;
    report.observedFrame = frame;
    report.finalFrameVerified = atTarget;
    logWindowing(
        LogLevel::defaultLevel,
        QStringLiteral("Transition corrected: the window moved after its report; %1").arg(report.logDescription()));
    diagnose(QStringLiteral("transition_corrected"),
             {{QStringLiteral("transition_id"), uuidText(move.transition)},
              {QStringLiteral("placement"), toString(report.placement)},
              {QStringLiteral("observed_frame"), IssueDemoEvent::describe(frame)}});
    if (m_placementEnvironment.recordPlacement)
        m_placementEnvironment.recordPlacement(report);
}

void WindowManagerService::reportTransitionEnded(const WindowTransitionIdentifier &transition, double requestedAt,
                                                 std::optional<Rect> targetFrame,
                                                 std::optional<WindowTransitionAnimationOutcome> sampledAnimation,
                                                 std::optional<WindowProxyAnimationTimings> timingsOverride,
                                                 std::optional<WindowObservedFrame> observed,
                                                 const QList<WindowReportedFrame> &windows)
{
    const bool wroteSampledFrames = m_sampledWriteTransitionIDs.remove(transition.id);
    const bool superseded = m_supersededTransitionIDs.remove(transition.id);
    const std::optional<WindowProxyAnimationTimings> source =
        timingsOverride ? timingsOverride : proxyTimings(transition);

    WindowTransitionReport report;
    report.transition = transition;
    // A window that stands at its target was placed, however the run came to end.
    const std::optional<bool> atTarget = targetFrame && observed
        ? std::optional(verifiedAt(observed->window, observed->frame, *targetFrame))
        : std::nullopt;
    report.placement = superseded  ? WindowPlacementOutcome::superseded
        : atTarget.value_or(false) ? WindowPlacementOutcome::placed
                                   : WindowPlacementOutcome::cancelled;
    if (wroteSampledFrames) {
        report.animation = sampledAnimation
            ? *sampledAnimation
            : WindowTransitionAnimationOutcome::sampled(WindowAnimationFailureReason::unknown);
    } else {
        report.animation =
            superseded ? WindowTransitionAnimationOutcome::superseded() : WindowTransitionAnimationOutcome::cancelled();
    }
    report.timings = reportTimings(source, std::nullopt, m_scheduler.uptime() - requestedAt);
    report.targetFrame = targetFrame;
    if (observed)
        report.observedFrame = observed->frame;
    report.finalFrameVerified = atTarget;
    report.diagnosticRecordingActive = transition.diagnosticRecordingActive;
    // A window whose writes were not all answered may still be moved by them, and so may one whose
    // move ended on a display change (a write may still wait at a stopped window manager); a
    // superseded move's window is its successor's.
    std::optional<Platform::AXElement> window = observed ? std::optional(observed->window) : std::nullopt;
    if (!window && m_frameAnimation->isCurrent(transition.id))
        window = m_frameAnimation->element();
    reportTransition(report, window.value_or(Platform::AXElement()));
    if (superseded)
        m_frameAnimation->ledger()->take(transition.id);
    else
        followAfterReport(report, window, observed.has_value(), windows);
}

bool WindowManagerService::verifiedAt(std::optional<Platform::AXElement> window, const Rect &frame,
                                      const Rect &target) const
{
    return window ? standsAt(*window, frame, target)
                  : WindowAnimationCommitFrames::standsAt(frame, target, std::nullopt);
}

bool WindowManagerService::standsAt(Platform::AXElement window, const Rect &frame, const Rect &target) const
{
    if (WindowAnimationCommitFrames::standsAt(frame, target, std::nullopt))
        return true;
    return WindowAnimationCommitFrames::standsAt(frame, target, m_accessibility.roundedWindowSize(window, target.size));
}

void WindowManagerService::reportTransition(const WindowTransitionReport &report, Platform::AXElement window)
{
    settlePendingRestoreRecord(report);
    logWindowing(LogLevel::defaultLevel, QStringLiteral("Transition finished %1").arg(report.logDescription()));
    diagnose(QStringLiteral("transition_finished"), report.diagnosticDetails());
    if (m_placementEnvironment.recordPlacement)
        m_placementEnvironment.recordPlacement(report);
    if (m_onTransitionCompleted)
        m_onTransitionCompleted(report);
    if (report.placement == WindowPlacementOutcome::placed
        && report.animation.kind() != WindowTransitionAnimationOutcome::Kind::noOp)
        placementCarriedOut.send();
    if (const std::optional<QString> refusal = windowPlacementRefusal(report)) {
        m_lastActionDescription = *refusal;
        placementRefused.send({*refusal, window.id, report.transition.id});
    }
}

bool WindowManagerService::masterEnabled() const { return m_preferences.masterEnabled.value(); }

void WindowManagerService::logWindowing(LogLevel level, const QString &message) const
{
    if (m_windowingLog) {
        m_windowingLog->log(level, message);
        return;
    }
    if (level >= LogLevel::error)
        qCWarning(lcWindowing).noquote() << message;
    else
        qCInfo(lcWindowing).noquote() << message;
}

} // namespace Vorazar
