// How one frame change is shown: part of WindowManagerService. The chooser gathers the facts about
// the move, asks the transition policy for the ordered ways to show it, records the decision as
// "transition_selected" and starts the first way that can run. Everything here is synchronous, so
// no other request interleaves between the facts and the start.

#include "Core/Windows/WindowManagerService.h"

#include "Core/Windows/FrameAnimationSlot.h"
#include "Core/Windows/WindowTransitionRoute.h"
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

// What the chooser settled about one frame change: the frames, the displays, the window, the
// permissions, the ordered candidates and the road the change takes.
struct WindowManagerService::TransitionChoice {
    // Both frames are on whole points, except for an explicit display move, which keeps them as
    // requested.
    Rect start;
    Rect target;
    bool isFrameSettable = true;
    // Empty when the frame's centre lies on no screen or that screen has no display id; the same
    // holds for targetDisplay.
    std::optional<std::uint32_t> sourceDisplay;
    std::optional<std::uint32_t> targetDisplay;
    bool isSameDisplay = false;
    bool reduceMotion = false;
    bool screenRecordingPermitted = false; // the permission alone
    bool screenCaptureAvailable = false; // asked only with the permission
    bool screenRecordingGranted = false; // both
    bool accessibilityGranted = false;
    bool isProxyEligible = false;
    bool isSourceOnDisplay = false;
    // Whether a coverage for the way from start to target could be built. It stays false when none
    // was tried, as for an ordinary change within one display that can stage there.
    bool coversDisplayMove = false;
    std::optional<std::uint32_t> proxyDisplay;
    bool animationsEnabled = false;
    // Looked up only when the other conditions for a proxy hold, so an empty value does not mean
    // that the window has no number.
    std::optional<std::uint32_t> windowID;
    std::optional<WindowAnimationFailureReason> ineligibility; // as the eligibility check answers it
    double duration = 0;
    QList<WindowTransitionCandidate> candidates;
    WindowTransitionRoute::Plan route;
};

// Screens without a display id are left out, since a coverage names its displays by id. Frames are
// converted to accessibility coordinates, the space the start and target frames are compared in.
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

// Settles one frame change from request to start: quantize the frames, finish at once if nothing
// changes, gather the facts, get the ordered candidates from the policy, turn them into a route
// and follow it. The result tells the caller whether the change was refused, is handled, or still
// waits for its immediate write.
WindowManagerService::FrameTransitionSubmission WindowManagerService::transitionFrame(FrameTransitionRequest request)
{
    // An explicit display move keeps its frames exactly; everything else moves on whole points.
    Rect start = request.start;
    Rect target = request.target;
    if (!request.isExplicitDisplayMove) {
        start = WindowAnimationTimeline::quantized(start);
        target = WindowAnimationTimeline::quantized(target);
    }

    // With a retarget reservation neither the unchanged check nor the settable check runs, so the
    // frame counts as settable and not held in a tile.
    bool isFrameSettable = true;
    bool heldInTile = false;
    if (!request.retargetReservation) {
        if (finishUnchangedFrame(request, start, target))
            return FrameTransitionSubmission::handled;
        // Asked first: the ask releases a window the window manager merely keeps maximized.
        heldInTile = isHeldInTile(request.element);
        // A window held in a tile is not settable, and canSetFrame is then not asked at all.
        isFrameSettable = !heldInTile && canSetFrame(start, target, request.element);
    }

    TransitionChoice choice = transitionFacts(request, start, target, isFrameSettable);
    choice.candidates = WindowTransitionPolicy::candidates(policyInput(request, choice));
    // Ends before anything is logged or reported. The code below calls first() on the candidates
    // and relies on the list not being empty.
    if (choice.candidates.isEmpty())
        return FrameTransitionSubmission::refused;
    WindowTransitionRoute::Input route;
    route.candidates = choice.candidates;
    route.isFrameSettable = choice.isFrameSettable;
    route.frameHeldInTile = heldInTile;
    route.hasWindowID = choice.windowID.has_value();
    // The plan sees only whether these values exist. The proxy road later dereferences the window
    // number and the display, so both flags must match the choice.
    route.hasProxyDisplay = choice.proxyDisplay.has_value();
    route.hasNativeRecovery = bool(request.nativeRecovery);
    route.ineligibility = choice.ineligibility;
    route.screenRecordingPermitted = choice.screenRecordingPermitted;
    route.screenCaptureAvailable = choice.screenCaptureAvailable;
    choice.route = WindowTransitionRoute::plan(route);

    // Written after the frame write is out on the immediate road, as it starts on the proxy road, at
    // once on the others.
    QString logLine = QStringLiteral("Transition candidate=%1 start=%2 target=%3")
                          .arg(toString(choice.candidates.first()), toString(start), toString(target));
    // The exchange leaves logLine empty, so the road that is followed does not get the same text a
    // second time.
    if (choice.route.logsAtOnce)
        logWindowing(LogLevel::info, std::exchange(logLine, QString()));
    // Must come before the route is followed: a road can finish the change at once, and the
    // selection has to be recorded ahead of its end. The request is also moved away in the next
    // call.
    reportTransitionSelected(request, choice);
    return followTransitionRoute(std::move(request), choice, std::move(logLine));
}

// Returns true when the change needs no write and has been reported as a finished no-op; the
// caller then stops. On false nothing has been reported and the change goes on as usual.
bool WindowManagerService::finishUnchangedFrame(const FrameTransitionRequest &request, const Rect &start,
                                                const Rect &target)
{
    // Behind a write that waits at the window manager the window will leave `start` first: the
    // frame is written all the same.
    const bool unchanged = start == target && !m_frameAnimation->ledger()->waits(request.element, start);
    // Equal frames alone do not settle it: the policy also weighs whether the request needs a
    // serialized commit.
    if (!WindowTransitionPolicy::canSkipFrameWrite(unchanged, request.requiresSerializedCommit))
        return false;
    FinishedTransition finished;
    finished.succeeded = true;
    finished.targetFrame = target;
    finished.observedFrame = start;
    // Nothing was written, so the placement is stated here as placed, with the start frame as the
    // observed one.
    finished.placementOverride = WindowPlacementOutcome::placed;
    reportTransitionFinished(request.transition, request.requestedAt, WindowTransitionAnimationOutcome::noOp(),
                             finished);
    return true;
}

// Collects everything the policy, the eligibility check and the route need, in dependency order:
// displays first, then permissions, staging and coverage, then the window number that depends on
// all of these, and last the eligibility reason and the duration.
WindowManagerService::TransitionChoice WindowManagerService::transitionFacts(const FrameTransitionRequest &request,
                                                                             const Rect &start, const Rect &target,
                                                                             bool isFrameSettable)
{
    TransitionChoice facts;
    facts.start = start;
    facts.target = target;
    facts.isFrameSettable = isFrameSettable;

    // A frame belongs to the screen that holds its centre, so a window straddling two displays
    // counts for one of them only.
    const std::optional<Platform::Screen> sourceScreen = m_screenGeometry.screenContainingCenterOf(start);
    const std::optional<Platform::Screen> targetScreen = m_screenGeometry.screenContainingCenterOf(target);
    facts.sourceDisplay = sourceScreen ? sourceScreen->displayID : std::nullopt;
    facts.targetDisplay = targetScreen ? targetScreen->displayID : std::nullopt;
    // Both ids must exist: two empty optionals would compare equal, and two off-screen frames
    // would pass as being on the same display.
    facts.isSameDisplay = facts.sourceDisplay && facts.targetDisplay && *facts.sourceDisplay == *facts.targetDisplay;

    facts.reduceMotion = m_interactionBackend.reduceMotion();
    // Without capture there is no proxy, whatever the permission says.
    facts.screenRecordingPermitted = m_interactionBackend.screenRecordingGranted();
    facts.screenCaptureAvailable = facts.screenRecordingPermitted && isScreenCaptureAvailable();
    // From here on "granted" means permission and working capture together; the plan gets the two
    // apart as well.
    facts.screenRecordingGranted = facts.screenCaptureAvailable;
    facts.accessibilityGranted = m_interactionBackend.accessibilityGranted();
    // A retarget reservation counts as eligible without asking about the element.
    facts.isProxyEligible = request.retargetReservation || isEligibleForWindowProxy(request.element);

    if (sourceScreen && sourceScreen->displayID) {
        // The enclosing condition has already found an id, so the fallback 0 is never used.
        const std::uint32_t sourceID = sourceScreen->displayID.value_or(0);
        // The other displays' frames go in too, because the policy judges the start frame against
        // its own display and its neighbours. Without a source display the flag stays false.
        facts.isSourceOnDisplay = WindowProxySourceCoveragePolicy::canStage(
            start, m_screenGeometry.accessibilityRect(sourceScreen->frame),
            m_screenGeometry.accessibilityFramesOfDisplaysOtherThan(sourceID));
    }

    // The proxy stages on the source display, or on the target's when a coverage was built.
    facts.proxyDisplay = facts.sourceDisplay;
    // Only a change that stays on one display, can stage there and is no explicit display move
    // skips the coverage. For a move from display 1 to display 2 it is tried: if it can be built
    // the proxy stages on 2, otherwise proxyDisplay stays 1.
    if (!(facts.isSourceOnDisplay && facts.isSameDisplay && !request.isExplicitDisplayMove)) {
        facts.coversDisplayMove =
            WindowProxyDisplayCoverage::make(start, target, proxyCoverageDisplays(), m_screenGeometry.primaryHeight(),
                                             proxyBackdropPadding)
                .has_value();
        if (facts.coversDisplayMove)
            facts.proxyDisplay = facts.targetDisplay;
    }

    facts.animationsEnabled = m_preferences.windowAnimationsEnabled.value();
    // An explicit display move needs a coverage even when both centres lie on the same display;
    // other changes need one only when the displays differ.
    const bool displayCondition =
        request.isExplicitDisplayMove ? facts.coversDisplayMove : (facts.isSameDisplay || facts.coversDisplayMove);
    // The window lookup runs only when a proxy is still possible. If one condition fails the
    // number stays empty, and the eligibility check, the policy and the plan all see a window
    // without a number. A number supplied by the request wins over the lookup.
    if (facts.animationsEnabled && !facts.reduceMotion && displayCondition && facts.screenRecordingGranted
        && facts.isProxyEligible && request.allowsWindowProxy) {
        facts.windowID =
            request.preferredWindowID ? request.preferredWindowID : windowIdentifier(request.element, start);
    }

    WindowTransitionEligibility::Input eligibility;
    eligibility.accessibilityGranted = facts.accessibilityGranted;
    eligibility.animationsEnabled = facts.animationsEnabled;
    eligibility.reduceMotion = facts.reduceMotion;
    eligibility.isExplicitDisplayMove = request.isExplicitDisplayMove;
    eligibility.isSameDisplay = facts.isSameDisplay;
    eligibility.screenRecordingGranted = facts.screenRecordingGranted;
    eligibility.isProxyEligible = facts.isProxyEligible;
    eligibility.isFrameSettable = facts.isFrameSettable;
    eligibility.isSourceOnDisplay = facts.isSourceOnDisplay;
    eligibility.hasWindowID = facts.windowID.has_value();
    eligibility.hasSourceDisplay = facts.sourceDisplay.has_value();
    eligibility.allowsWindowProxy = request.allowsWindowProxy;
    eligibility.coversDisplayMove = facts.coversDisplayMove;
    // Asked last, since its input includes the window number and the coverage settled above.
    facts.ineligibility = WindowTransitionEligibility::compositorIneligibilityReason(eligibility);

    const double primaryHeight = m_screenGeometry.primaryHeight();
    // The preferred duration is the starting point, adjusted for the release velocity and
    // assisting direction of a drag. Both frames are converted with the same primary height, so
    // the distance between them is kept.
    facts.duration = WindowDragMomentumPolicy::momentumDuration(
        m_preferences.windowAnimationDuration.value(), ScreenGeometry::cocoaRect(start, primaryHeight),
        ScreenGeometry::cocoaRect(target, primaryHeight), request.releaseVelocity, request.assistingDirection);
    return facts;
}

// Hands the gathered facts to the policy unchanged, so that the policy, the eligibility check and
// the diagnostics judge the same values. Only the display move flag, the native recovery and the
// fallback mode come from the request itself.
WindowTransitionPolicy::Input WindowManagerService::policyInput(const FrameTransitionRequest &request,
                                                                const TransitionChoice &facts)
{
    WindowTransitionPolicy::Input input;
    input.accessibilityGranted = facts.accessibilityGranted;
    input.animationsEnabled = facts.animationsEnabled;
    input.reduceMotion = facts.reduceMotion;
    input.isSameDisplay = facts.isSameDisplay;
    input.isExplicitDisplayMove = request.isExplicitDisplayMove;
    input.hasNativeRecovery = bool(request.nativeRecovery);
    input.screenRecordingGranted = facts.screenRecordingGranted;
    input.hasWindowID = facts.windowID.has_value();
    input.fallbackMode = request.fallbackMode;
    input.isFrameSettable = facts.isFrameSettable;
    input.isSourceOnDisplay = facts.isSourceOnDisplay;
    input.coversDisplayMove = facts.coversDisplayMove;
    input.duration = facts.duration;
    return input;
}

void WindowManagerService::reportTransitionSelected(const FrameTransitionRequest &request,
                                                    const TransitionChoice &choice)
{
    // The reason the plan settled on is reported; choice.ineligibility is only what went into the
    // plan.
    const std::optional<WindowAnimationFailureReason> &ineligibility = choice.route.ineligibility;
    diagnose(QStringLiteral("transition_selected"),
             {{QStringLiteral("transition_id"), uuidText(request.transition.id)},
              {QStringLiteral("supersedes"),
               request.transition.supersedes ? uuidText(*request.transition.supersedes) : QStringLiteral("none")},
              {QStringLiteral("candidate"), toString(choice.candidates.first())},
              {QStringLiteral("compositor_ineligibility"),
               ineligibility ? rawValue(*ineligibility) : QStringLiteral("none")},
              {QStringLiteral("start_frame"), IssueDemoEvent::describe(choice.start)},
              {QStringLiteral("target_frame"), IssueDemoEvent::describe(choice.target)},
              {QStringLiteral("same_display"), Format::flag(choice.isSameDisplay)},
              {QStringLiteral("screen_recording"), Format::flag(choice.screenRecordingGranted)},
              {QStringLiteral("reduce_motion"), Format::flag(choice.reduceMotion)},
              {QStringLiteral("proxy_eligible"), Format::flag(choice.isProxyEligible)},
              {QStringLiteral("has_window_id"), Format::flag(choice.windowID.has_value())},
              {QStringLiteral("fallback_mode"), toString(request.fallbackMode)}});
}

// Tries the planned steps in order. Only the native road can decline and pass to the next step;
// each other road returns, which is why it may move parts out of the request. The log line is used
// by the proxy and immediate roads.
WindowManagerService::FrameTransitionSubmission
WindowManagerService::followTransitionRoute(FrameTransitionRequest request, const TransitionChoice &choice,
                                            QString logLine)
{
    using Road = WindowTransitionRoute::Road;
    const Rect &target = choice.target;
    for (const WindowTransitionRoute::Step &step : choice.route.steps) {
        switch (step.road) {
        // Reported as finished with succeeded left at its default, so the transition gets an end
        // as well as a refusal. The step must carry a refusal reason, since it is dereferenced
        // unchecked.
        case Road::refused: {
            FinishedTransition finished;
            finished.targetFrame = target;
            reportTransitionFinished(request.transition, request.requestedAt,
                                     WindowTransitionAnimationOutcome::immediate(*step.refusal), finished);
            return FrameTransitionSubmission::refused;
        }
        case Road::proxy:
            // Written before the start, because the request and the control of the change pass to
            // the coordinator in the next statement.
            logWindowing(LogLevel::info, std::exchange(logLine, QString()));
            // The window number and the display are dereferenced unchecked: the plan may offer
            // this road only when it was told that both exist. All candidates go along with the
            // chosen step's duration.
            m_proxyTransition->startWindowProxyTransition(WindowProxyTransitionCoordinator::ProxyTransitionStart{
                std::move(request), choice.start, target, *choice.windowID, *choice.proxyDisplay,
                step.candidate.duration, choice.candidates});
            return FrameTransitionSubmission::handled;
        case Road::sampled:
            // Takes duration and frame rate from this step's candidate, while the reason belongs
            // to the whole route.
            startSampledAXTransition(choice.start, target, request.element, choice.windowID, choice.targetDisplay,
                                     step.candidate.duration, step.candidate.framesPerSecond, request.transition,
                                     request.requestedAt, choice.route.reason);
            return FrameTransitionSubmission::handled;
        // The write is still outstanding on return, which the distinct result tells the caller.
        // The completion callback and the log line move along, to be used once the write is out.
        case Road::immediate:
            startImmediateAXTransition(choice.start, target, request.element, choice.windowID, choice.targetDisplay,
                                       request.transition, request.requestedAt, choice.route.reason,
                                       request.retargetReservation, std::move(request.onImmediateCompletion),
                                       std::move(logLine));
            return FrameTransitionSubmission::pendingImmediateWrite;
        case Road::native: {
            // The callback must be set; the plan learned that through hasNativeRecovery. Calling
            // it attempts the placement, so it is called once and its answer kept.
            const NativeWindowTilingPlacement placement = request.nativeRecovery();
            // Continues the loop, not the switch: the next step is tried with the request still
            // whole, since nothing has been moved out of it or reported as finished.
            if (placement == NativeWindowTilingPlacement::declined)
                continue;
            finishNativePlacement(request.transition);
            FinishedTransition finished;
            finished.succeeded = true;
            finished.targetFrame = target;
            // An answer that is neither declined nor performed still counts as a success, but its
            // placement is recorded as unverified.
            finished.placementOverride = placement == NativeWindowTilingPlacement::performed
                ? WindowPlacementOutcome::placed
                : WindowPlacementOutcome::unverified;
            reportTransitionFinished(request.transition, request.requestedAt,
                                     WindowTransitionAnimationOutcome::native(), finished);
            return FrameTransitionSubmission::handled;
        }
        }
    }
    // Reached when there were no steps or each one was native and declined. No end is reported
    // here; the caller learns of it through the result alone.
    return FrameTransitionSubmission::refused;
}

} // namespace Vorazar
