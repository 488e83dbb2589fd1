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
    logReportedWindows(transition, finished.windows);
    followAfterReport(report, finished.window, false, finished.windows);
}

void WindowManagerService::logReportedWindows(const WindowTransitionIdentifier &transition,
                                              const QList<WindowReportedFrame> &windows) const
{
    for (const WindowReportedFrame &window : windows) {
        logWindowing(LogLevel::defaultLevel,
                     QStringLiteral("Transition %1 window %2 stands at %3 target=%4")
                         .arg(uuidText(transition.id), QString::number(window.window.id),
                              window.observed ? IssueDemoEvent::describe(*window.observed) : QStringLiteral("unknown"),
                              IssueDemoEvent::describe(window.target)));
    }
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
        auto move = std::make_shared<SettlingMove>();
        move->report = report;
        move->report.targetFrame = reported.target;
        move->report.observedFrame = reported.observed;
        move->transition = report.transition.id;
        move->window = reported.window;
        move->start = reported.start;
        move->target = reported.target;
        move->asked = asked.frames;
        move->asked << move->target;
        // Read at its target, or where its writes asked with none of them left waiting: the window
        // manager answered them, and whatever the window does next is someone else's.
        if (reported.observed
            && (standsAt(reported.window, *reported.observed, reported.target)
                || (!asked.unanswered && askedBy(*move, *reported.observed))))
            continue;
        move->reportedPlaced = report.placement == WindowPlacementOutcome::placed;
        move->refusal = windowPlacementRefusal(report);
        move->refusalWindow = window.value_or(Platform::AXElement());
        move->unlanded = unlanded;
        if (unanswered) {
            move->answer = SettlingMove::Answer::awaited;
            move->awaitedAt = reported.observed ? reported.observed : reported.start;
        }
        move->lastRead = reported.observed;
        move->lastReported = reported.observed;
        move->lastRun = m_frameAnimation->lastRunOf(reported.window);
        move->run = m_serviceRun;
        ++*unlanded;
        m_followedMoves.removeIf([](const std::weak_ptr<SettlingMove> &followed) { return followed.expired(); });
        m_followedMoves << move;
        // The display under its target went while a write of it waits, or another window manager
        // took charge since the move began.
        if (asked.unanswered && !m_screenGeometry.liesOnADisplay(move->target))
            writeAgain(weakHandle(), move, WriteAgain::displayGone);
        else if (asked.unanswered && m_windowManagerTookChargeAt
                 && *m_windowManagerTookChargeAt >= m_scheduler.uptime() - report.timings.total.value_or(0))
            writeAgain(weakHandle(), move, WriteAgain::windowManagerTookCharge);
        followLateLanding(std::move(move));
    }
}

void WindowManagerService::followLateLanding(std::shared_ptr<SettlingMove> move)
{
    const double wait = nextLook(move->answer == SettlingMove::Answer::judged, move->followed);
    if (move->followed + wait > followingSeconds) {
        move->ended = true;
        return;
    }
    m_scheduler.after(wait, [this, alive = lifetime(), wait, move = std::move(move)]() mutable {
        if (alive.expired())
            return;
        move->followed += wait;
        if (move->run == m_serviceRun && lookAtSettlingMove(*move))
            followLateLanding(std::move(move));
        else
            move->ended = true;
    });
}

bool WindowManagerService::isFollowed(const SettlingMove &move) const
{
    return !move.ended && move.run == m_serviceRun && m_frameAnimation->lastRunOf(move.window) == move.lastRun
        && masterEnabled();
}

void WindowManagerService::windowManagerTookCharge()
{
    m_windowManagerTookChargeAt = m_scheduler.uptime();
    writeFollowedMovesAgain(WriteAgain::windowManagerTookCharge);
}

void WindowManagerService::writeFollowedMovesAgain(WriteAgain why)
{
    m_followedMoves.removeIf([](const std::weak_ptr<SettlingMove> &followed) { return followed.expired(); });
    for (const std::weak_ptr<SettlingMove> &followed : std::as_const(m_followedMoves)) {
        const std::shared_ptr<SettlingMove> move = followed.lock();
        if (move && isFollowed(*move)
            && (why == WriteAgain::displayGone || move->answer == SettlingMove::Answer::awaited))
            writeAgain(weakHandle(), move, why);
    }
}

bool WindowManagerService::askedBy(const SettlingMove &move, const Rect &frame) const
{
    if (standsAt(move.window, frame, move.returnedTo.value_or(move.target)))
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
    // Written back onto a display: told where it stands once that write is answered.
    if (move.returnedTo && standsAt(move.window, frame, *move.returnedTo)) {
        if (move.lastReported != frame)
            correctReport(move, frame);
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

QCoro::Task<> WindowManagerService::writeAgain(WeakHandle handle, std::shared_ptr<SettlingMove> move, WriteAgain why)
{
    WindowManagerService *self = handle.get();
    if (!self || move->writing)
        co_return;
    move->writing = true;
    const bool displayGone = why == WriteAgain::displayGone;
    const Rect asked = move->returnedTo.value_or(move->target);
    // While a write waits, the window lands where it asked; else it stands where it is read.
    const std::optional<Rect> landing =
        displayGone && move->answer == SettlingMove::Answer::awaited ? std::optional(asked) : std::nullopt;
    const std::shared_ptr<WindowAccessibilityExecutor> executor = self->m_compositorAccessibility;
    const std::shared_ptr<WindowFrameWriteLedger> ledger = self->m_frameAnimation->ledger();
    auto leaving = WindowDisplayReturn::leaveOnADisplay(
        self->m_scheduler, ledger, executor, executor->target(move->window),
        [handle, move, displayGone, asked](const Rect &observed) {
            const WindowManagerService *service = handle.get();
            if (!service || !service->isFollowed(*move))
                return std::optional<Rect>();
            const ScreenGeometry &geometry = service->m_screenGeometry;
            const Rect start = move->start.value_or(move->target);
            if (displayGone)
                return geometry.broughtBackOnto(observed, start, move->target);
            // The whole frame asked again, onto a live display where its own went.
            return std::optional(geometry.broughtBackOnto(asked, start, move->target).value_or(asked));
        },
        {}, move->transition, landing);
    const auto [alive, left] = co_await handle.after(leaving);
    move->writing = false;
    // The write's notes are this one's, which the following judges by.
    ledger->take(move->transition);
    if (!(self = alive) || !left.back)
        co_return;
    const QString transition = uuidText(move->transition);
    if (displayGone) {
        move->returnedTo = left.back;
        self->logWindowing(LogLevel::error,
                           QStringLiteral("Transition %1 lost the display under its target: the window was "
                                          "written back onto a display at %2 from %3 written=%4")
                               .arg(transition, IssueDemoEvent::describe(*left.back),
                                    IssueDemoEvent::describe(landing.value_or(*left.observed)),
                                    Format::flag(left.written)));
        self->diagnose(QStringLiteral("transition_moved_back"),
                       {{QStringLiteral("transition_id"), transition},
                        {QStringLiteral("observed_frame"), IssueDemoEvent::describe(landing.value_or(*left.observed))},
                        {QStringLiteral("target_frame"), IssueDemoEvent::describe(*left.back)}});
        self->placementRefused.send({QStringLiteral("The window's display went away; it was moved back onto a display"),
                                     move->window.id, move->transition});
    } else {
        if (*left.back != move->target)
            move->returnedTo = left.back;
        self->logWindowing(LogLevel::defaultLevel,
                           QStringLiteral("Transition %1: another window manager took charge while a write waited; "
                                          "the frame %2 was asked again written=%3")
                               .arg(transition, IssueDemoEvent::describe(*left.back), Format::flag(left.written)));
        self->diagnose(QStringLiteral("transition_asked_again"),
                       {{QStringLiteral("transition_id"), transition},
                        {QStringLiteral("observed_frame"), IssueDemoEvent::describe(*left.observed)},
                        {QStringLiteral("target_frame"), IssueDemoEvent::describe(*left.back)}});
    }
    move->asked = {*left.back};
    if (!left.written) {
        // Its answer is awaited from where the window stands now.
        move->answer = SettlingMove::Answer::awaited;
        move->awaitedAt = left.observed;
        co_return;
    }
    // Answered: the window stands there, judged now.
    move->answer = SettlingMove::Answer::judged;
    move->answeredAt = left.back;
    move->lastRead = left.back;
    self->judgeAnswer(*move, *left.back, false);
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

    // A window whose writes were not all answered may still be moved by them, and so may one whose
    // move ended on a display change (a write may still wait at a stopped window manager); a
    // superseded move's window is its successor's.
    const bool endedWithARead = observed.has_value();
    std::optional<Platform::AXElement> window = observed ? std::optional(observed->window) : std::nullopt;
    if (!window && windows.isEmpty())
        window = m_frameAnimation->windowOf(transition.id);
    // A move cut short without a read is read now, so its last word says where its window stands.
    if (!observed && window && !superseded) {
        if (const std::optional<Rect> frame = windowFrame(*window))
            observed = WindowObservedFrame{*window, *frame};
    }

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
    reportTransition(report, window.value_or(Platform::AXElement()));
    logReportedWindows(transition, windows);
    if (superseded)
        m_frameAnimation->ledger()->take(transition.id);
    else
        followAfterReport(report, window, endedWithARead, windows);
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
