// How one frame change is shown: part of WindowManagerService. The chooser gathers the facts about
// the move, asks the transition policy for the ordered ways to show it, records the decision as
// "transition_selected" and starts the first way that can run. Everything here is synchronous, so
// no other request interleaves between the facts and the start.

#include "Core/Windows/WindowManagerService.h"

#include "Core/Windows/Proxy/WindowProxyTransitionCoordinator.h"
#include "Features/Animations/WindowAnimationTimeline.h"
#include "Features/Animations/WindowDragMomentumPolicy.h"
#include "Features/Animations/WindowProxyDisplayCoverage.h"
#include "Features/Animations/WindowProxySourceCoveragePolicy.h"
#include "Features/Diagnostics/WindowTransitionEligibility.h"
#include "Shared/Format.h"

namespace Vorazar {

namespace {

// The proxy's backdrop reaches this far around the moving window.
constexpr double proxyBackdropPadding = 64;
// Coverage is judged as for a Retina display.
constexpr double coverageBackingScale = 2.0;

} // namespace

QList<WindowProxyDisplayCoverage::Display> WindowManagerService::proxyCoverageDisplays() const
{
    QList<WindowProxyDisplayCoverage::Display> displays;
    for (const ScreenGeometry::Snapshot &snapshot : m_screenGeometry.snapshots()) {
        if (snapshot.displayID)
            displays << WindowProxyDisplayCoverage::Display{
                *snapshot.displayID, m_screenGeometry.accessibilityRect(snapshot.frame), coverageBackingScale};
    }
    return displays;
}

WindowManagerService::FrameTransitionSubmission WindowManagerService::transitionFrame(FrameTransitionRequest request)
{
    using Candidate = WindowTransitionCandidate;

    // An explicit display move keeps its frames exactly; everything else moves on whole points.
    Rect start = request.start;
    Rect target = request.target;
    if (!request.isExplicitDisplayMove) {
        start = WindowAnimationTimeline::quantized(start);
        target = WindowAnimationTimeline::quantized(target);
    }

    bool isFrameSettable = true;
    if (!request.retargetReservation) {
        const bool framesMatch = start == target;
        if (WindowTransitionPolicy::canSkipFrameWrite(framesMatch, request.requiresSerializedCommit)) {
            FinishedTransition finished;
            finished.succeeded = true;
            finished.targetFrame = target;
            finished.observedFrame = start;
            finished.placementOverride = WindowPlacementOutcome::placed;
            reportTransitionFinished(request.transition, request.requestedAt, WindowTransitionAnimationOutcome::noOp(),
                                     finished);
            return FrameTransitionSubmission::handled;
        }
        isFrameSettable = canSetFrame(start, target, request.element);
    }

    const std::optional<Platform::Screen> sourceScreen = m_screenGeometry.screenContainingCenterOf(start);
    const std::optional<Platform::Screen> targetScreen = m_screenGeometry.screenContainingCenterOf(target);
    const std::optional<std::uint32_t> sourceDisplay = sourceScreen ? sourceScreen->displayID : std::nullopt;
    const std::optional<std::uint32_t> targetDisplay = targetScreen ? targetScreen->displayID : std::nullopt;
    const bool isSameDisplay = sourceDisplay && targetDisplay && *sourceDisplay == *targetDisplay;

    const bool reduceMotion = m_interactionBackend.reduceMotion();
    // Without capture there is no proxy, whatever the permission says.
    const bool screenRecordingGranted = m_interactionBackend.screenRecordingGranted() && isScreenCaptureAvailable();
    const bool accessibilityGranted = m_interactionBackend.accessibilityGranted();
    const bool isProxyEligible = request.retargetReservation || isEligibleForWindowProxy(request.element);

    bool isSourceOnDisplay = false;
    if (sourceScreen && sourceScreen->displayID) {
        const std::uint32_t sourceID = sourceScreen->displayID.value_or(0);
        isSourceOnDisplay = WindowProxySourceCoveragePolicy::canStage(
            start, m_screenGeometry.accessibilityRect(sourceScreen->frame),
            m_screenGeometry.accessibilityFramesOfDisplaysOtherThan(sourceID));
    }

    // The proxy stages on the source display, or on the target's when a coverage was built.
    bool coversDisplayMove = false;
    std::optional<std::uint32_t> proxyDisplay = sourceDisplay;
    if (!(isSourceOnDisplay && isSameDisplay && !request.isExplicitDisplayMove)) {
        coversDisplayMove = WindowProxyDisplayCoverage::make(start, target, proxyCoverageDisplays(),
                                                             m_screenGeometry.primaryHeight(), proxyBackdropPadding)
                                .has_value();
        if (coversDisplayMove)
            proxyDisplay = targetDisplay;
    }

    const bool animationsEnabled = m_preferences.windowAnimationsEnabled.value();
    const bool displayCondition =
        request.isExplicitDisplayMove ? coversDisplayMove : (isSameDisplay || coversDisplayMove);
    std::optional<std::uint32_t> windowID;
    if (animationsEnabled && !reduceMotion && displayCondition && screenRecordingGranted && isProxyEligible
        && request.allowsWindowProxy) {
        windowID = request.preferredWindowID ? request.preferredWindowID : windowIdentifier(request.element, start);
    }

    WindowTransitionEligibility::Input eligibility;
    eligibility.accessibilityGranted = accessibilityGranted;
    eligibility.animationsEnabled = animationsEnabled;
    eligibility.reduceMotion = reduceMotion;
    eligibility.isExplicitDisplayMove = request.isExplicitDisplayMove;
    eligibility.isSameDisplay = isSameDisplay;
    eligibility.screenRecordingGranted = screenRecordingGranted;
    eligibility.isProxyEligible = isProxyEligible;
    eligibility.isFrameSettable = isFrameSettable;
    eligibility.isSourceOnDisplay = isSourceOnDisplay;
    eligibility.hasWindowID = windowID.has_value();
    eligibility.hasSourceDisplay = sourceDisplay.has_value();
    eligibility.allowsWindowProxy = request.allowsWindowProxy;
    eligibility.coversDisplayMove = coversDisplayMove;
    std::optional<WindowAnimationFailureReason> ineligibility =
        WindowTransitionEligibility::compositorIneligibilityReason(eligibility);
    // The permission holds but there is nowhere to present a proxy (on X11: no compositing
    // manager runs): that is the cause met, not a refused permission, and the sampled path that
    // follows is the one such a desktop is meant to take.
    if (ineligibility == WindowAnimationFailureReason::screenRecordingDenied
        && m_interactionBackend.screenRecordingGranted() && !isScreenCaptureAvailable())
        ineligibility = WindowAnimationFailureReason::desktopWithoutStage;

    const double primaryHeight = m_screenGeometry.primaryHeight();
    const double duration = WindowDragMomentumPolicy::momentumDuration(
        m_preferences.windowAnimationDuration.value(), ScreenGeometry::cocoaRect(start, primaryHeight),
        ScreenGeometry::cocoaRect(target, primaryHeight), request.releaseVelocity, request.assistingDirection);

    WindowTransitionPolicy::Input facts;
    facts.accessibilityGranted = accessibilityGranted;
    facts.animationsEnabled = animationsEnabled;
    facts.reduceMotion = reduceMotion;
    facts.isSameDisplay = isSameDisplay;
    facts.isExplicitDisplayMove = request.isExplicitDisplayMove;
    facts.hasNativeRecovery = bool(request.nativeRecovery);
    facts.screenRecordingGranted = screenRecordingGranted;
    facts.hasWindowID = windowID.has_value();
    facts.fallbackMode = request.fallbackMode;
    facts.isFrameSettable = isFrameSettable;
    facts.isSourceOnDisplay = isSourceOnDisplay;
    facts.coversDisplayMove = coversDisplayMove;
    facts.duration = duration;
    const QList<Candidate> candidates = WindowTransitionPolicy::candidates(facts);
    if (candidates.isEmpty())
        return FrameTransitionSubmission::refused;

    // Written after the frame write is out on the immediate path, at once on the others.
    QString logLine = QStringLiteral("Transition candidate=%1 start=%2 target=%3")
                          .arg(toString(candidates.first()), toString(start), toString(target));
    const Candidate::Kind firstKind = candidates.first().kind;
    if (!isFrameSettable || (firstKind != Candidate::Kind::compositor && firstKind != Candidate::Kind::immediateAX))
        logWindowing(LogLevel::info, std::exchange(logLine, QString()));
    diagnose(QStringLiteral("transition_selected"),
             {{QStringLiteral("transition_id"), uuidText(request.transition.id)},
              {QStringLiteral("supersedes"),
               request.transition.supersedes ? uuidText(*request.transition.supersedes) : QStringLiteral("none")},
              {QStringLiteral("candidate"), toString(candidates.first())},
              {QStringLiteral("compositor_ineligibility"),
               ineligibility ? rawValue(*ineligibility) : QStringLiteral("none")},
              {QStringLiteral("start_frame"), IssueDemoEvent::describe(start)},
              {QStringLiteral("target_frame"), IssueDemoEvent::describe(target)},
              {QStringLiteral("same_display"), Format::flag(isSameDisplay)},
              {QStringLiteral("screen_recording"), Format::flag(screenRecordingGranted)},
              {QStringLiteral("reduce_motion"), Format::flag(reduceMotion)},
              {QStringLiteral("proxy_eligible"), Format::flag(isProxyEligible)},
              {QStringLiteral("has_window_id"), Format::flag(windowID.has_value())},
              {QStringLiteral("fallback_mode"), toString(request.fallbackMode)}});

    const WindowAnimationFailureReason reason = ineligibility.value_or(WindowAnimationFailureReason::invalidRequest);
    const auto refuse = [&](WindowAnimationFailureReason refusal) {
        FinishedTransition finished;
        finished.targetFrame = target;
        reportTransitionFinished(request.transition, request.requestedAt,
                                 WindowTransitionAnimationOutcome::immediate(refusal), finished);
        return FrameTransitionSubmission::refused;
    };
    const auto startImmediate = [&] {
        startImmediateAXTransition(target, request.element, windowID, targetDisplay, request.transition,
                                   request.requestedAt, reason, request.retargetReservation,
                                   std::move(request.onImmediateCompletion), std::exchange(logLine, QString()));
        return FrameTransitionSubmission::pendingImmediateWrite;
    };

    for (const Candidate &candidate : candidates) {
        switch (candidate.kind) {
        case Candidate::Kind::compositor:
            if (!isFrameSettable)
                return refuse(WindowAnimationFailureReason::frameNotSettable);
            // Without a window or a proxy display the move is written at once.
            if (!windowID || !proxyDisplay)
                return startImmediate();
            logWindowing(LogLevel::info, std::exchange(logLine, QString()));
            m_proxyTransition->startWindowProxyTransition(WindowProxyTransitionCoordinator::ProxyTransitionStart{
                std::move(request), start, target, *windowID, *proxyDisplay, candidate.duration, candidates});
            return FrameTransitionSubmission::handled;
        case Candidate::Kind::sampledAX:
            if (!isFrameSettable)
                return refuse(WindowAnimationFailureReason::frameNotSettable);
            startSampledAXTransition(start, target, request.element, windowID, targetDisplay, candidate.duration,
                                     candidate.framesPerSecond, request.transition, request.requestedAt, reason);
            return FrameTransitionSubmission::handled;
        case Candidate::Kind::immediateAX:
            if (!isFrameSettable)
                return refuse(WindowAnimationFailureReason::frameNotSettable);
            return startImmediate();
        case Candidate::Kind::native: {
            if (!request.nativeRecovery)
                continue;
            const NativeWindowTilingPlacement placement = request.nativeRecovery();
            if (placement == NativeWindowTilingPlacement::declined)
                continue;
            finishNativePlacement(request.transition);
            FinishedTransition finished;
            finished.succeeded = true;
            finished.targetFrame = target;
            finished.placementOverride = placement == NativeWindowTilingPlacement::performed
                ? WindowPlacementOutcome::placed
                : WindowPlacementOutcome::unverified;
            reportTransitionFinished(request.transition, request.requestedAt,
                                     WindowTransitionAnimationOutcome::native(), finished);
            return FrameTransitionSubmission::handled;
        }
        case Candidate::Kind::blocked:
            return refuse(WindowAnimationFailureReason::accessibilityDenied);
        case Candidate::Kind::noOp:
            // The policy never lists it; nothing to start.
            continue;
        }
    }
    return FrameTransitionSubmission::refused;
}

} // namespace Vorazar
