// The transition lifecycle: part of WindowManagerService. A transition begins with an identity,
// owns the one current frame animation while its task runs, and ends with exactly one published
// report, whether it ran to its end, was superseded by a newer request or was cancelled.

#include "Core/Windows/WindowManagerService.h"
#include "Core/Windows/FrameAnimationSlot.h"
#include "Core/Windows/WindowPlacementRefusal.h"

#include "Features/Animations/Proxy/WindowProxyAnimationController.h"
#include "Features/Animations/WindowAnimationCommitFrames.h"
#include "Features/Animations/WindowProxyAnimationGeometry.h"
#include "Features/Diagnostics/AnimationDiagnostics.h"
#include "Shared/Scheduler.h"

#include <array>

namespace Vorazar {

namespace {

// A report's target and observed frames count as verified within 4 points.
constexpr double finalFrameTolerance = 4;
// Seconds between the looks at a window whose write had not landed: about half a minute in all.
constexpr std::array<double, 6> lateLandingChecks{0.5, 1, 2, 4, 8, 16};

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
    m_frameAnimation->watchDisplaysUnder(m_screenGeometry, start ? QList<Rect>{*start, target} : QList<Rect>{target});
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
    // Taken by this report when it failed, and never left for a later one.
    const std::optional<WindowAccessibilityWriteErrors> writeErrors =
        finished.succeeded ? std::nullopt : m_lastFrameWriteFailure;
    m_lastFrameWriteFailure.reset();

    // A write answered is not a window moved: a window read away from its target was not placed,
    // whatever the road's writes answered (a window manager that stopped answers every one).
    // Asked only where it decides the outcome: the rounding may cost a read of the window.
    const bool readAway = finished.succeeded && !finished.placementOverride && finished.window && finished.targetFrame
        && finished.observedFrame && !standsAt(*finished.window, *finished.observedFrame, *finished.targetFrame);
    WindowTransitionReport report;
    report.transition = transition;
    report.placement = finished.placementOverride ? *finished.placementOverride
        : finished.succeeded && !readAway         ? WindowPlacementOutcome::placed
                                                  : WindowPlacementOutcome::failed;
    report.animation = animation;
    report.timings = reportTimings(source, finished.recoveryDuration, m_scheduler.uptime() - requestedAt);
    report.targetFrame = finished.targetFrame;
    report.observedFrame = finished.observedFrame;
    if (finished.targetFrame && finished.observedFrame) {
        report.finalFrameVerified = WindowProxyAnimationGeometry::framesApproximatelyMatch(
            *finished.targetFrame, *finished.observedFrame, finalFrameTolerance);
    }
    report.diagnosticRecordingActive = transition.diagnosticRecordingActive;
    report.accessibilityWriteErrors = writeErrors;
    reportTransition(report, finished.window.value_or(Platform::AXElement()));
    if (finished.window && report.targetFrame && report.placement == WindowPlacementOutcome::failed
        && report.finalFrameVerified == false)
        followLateLanding(transition.id, *finished.window, *report.targetFrame, windowPlacementRefusal(report));
}

void WindowManagerService::followLateLanding(const QUuid &transition, Platform::AXElement window, Rect target,
                                             std::optional<QString> refusal, int check)
{
    if (check >= int(lateLandingChecks.size()))
        return;
    m_scheduler.after(lateLandingChecks[check],
                      [this, alive = lifetime(), transition, window, target, refusal = std::move(refusal), check] {
                          if (alive.expired())
                              return;
                          const std::optional<Rect> frame = windowFrame(window);
                          if (!frame)
                              return; // the window is gone
                          if (!standsAt(window, *frame, target)) {
                              followLateLanding(transition, window, target, refusal, check + 1);
                              return;
                          }
                          logWindowing(LogLevel::defaultLevel,
                                       QStringLiteral("Transition %1 landed late: the window manager put the "
                                                      "window at its target %2 after the failure was reported")
                                           .arg(uuidText(transition), IssueDemoEvent::describe(*frame)));
                          if (m_placementEnvironment.recordLateLanding)
                              m_placementEnvironment.recordLateLanding(transition, *frame);
                          diagnose(QStringLiteral("transition_landed_late"),
                                   {{QStringLiteral("transition_id"), uuidText(transition)},
                                    {QStringLiteral("observed_frame"), IssueDemoEvent::describe(*frame)}});
                          if (refusal)
                              placementLandedLate.send({*refusal, window.id, transition});
                      });
}

void WindowManagerService::reportTransitionEnded(const WindowTransitionIdentifier &transition, double requestedAt,
                                                 std::optional<Rect> targetFrame,
                                                 std::optional<WindowTransitionAnimationOutcome> sampledAnimation,
                                                 std::optional<WindowProxyAnimationTimings> timingsOverride,
                                                 std::optional<WindowObservedFrame> observed)
{
    const bool wroteSampledFrames = m_sampledWriteTransitionIDs.remove(transition.id);
    const bool superseded = m_supersededTransitionIDs.remove(transition.id);
    const std::optional<WindowProxyAnimationTimings> source =
        timingsOverride ? timingsOverride : proxyTimings(transition);

    WindowTransitionReport report;
    report.transition = transition;
    // A window that stands at its target was placed, however the run came to end.
    const bool atTarget = targetFrame && observed && standsAt(observed->window, observed->frame, *targetFrame);
    report.placement = superseded ? WindowPlacementOutcome::superseded
        : atTarget                ? WindowPlacementOutcome::placed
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
    if (targetFrame && observed) {
        report.finalFrameVerified =
            WindowProxyAnimationGeometry::framesApproximatelyMatch(*targetFrame, observed->frame, finalFrameTolerance);
    }
    report.diagnosticRecordingActive = transition.diagnosticRecordingActive;
    reportTransition(report);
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
