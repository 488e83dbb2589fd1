/*
 * Turns an ordered list of candidates into the steps to try for one frame change. Native
 * candidates pile up as fallible first tries, and the first compositor, sampled, immediate or
 * blocked candidate closes the plan, so anything listed after it is ignored. The result depends on
 * the input alone.
 */
#include "Core/Windows/WindowTransitionRoute.h"

namespace Vorazar::WindowTransitionRoute {

Plan plan(const Input &input)
{
    using Kind = WindowTransitionCandidate::Kind;
    using Reason = WindowAnimationFailureReason;

    Plan plan;
    plan.ineligibility = input.ineligibility;
    // Denied by the check, yet permission held and capture unavailable: the reason becomes
    // desktopWithoutStage, and plan.reason below inherits it. Without the permission,
    // screenRecordingDenied stands.
    if (plan.ineligibility == Reason::screenRecordingDenied && input.screenRecordingPermitted
        && !input.screenCaptureAvailable)
        plan.ineligibility = Reason::desktopWithoutStage;
    plan.reason = plan.ineligibility.value_or(Reason::invalidRequest);
    if (!input.candidates.isEmpty()) {
        const Kind first = input.candidates.first().kind;
        plan.logsAtOnce = !input.isFrameSettable || (first != Kind::compositor && first != Kind::immediateAX);
    }

    for (const WindowTransitionCandidate &candidate : input.candidates) {
        Step step{Road::refused, candidate, std::nullopt};
        switch (candidate.kind) {
        case Kind::compositor:
            // Without a window or a display to stage on the move is written at once.
            step.road = input.hasWindowID && input.hasProxyDisplay ? Road::proxy : Road::immediate;
            break;
        case Kind::sampledAX:
            step.road = Road::sampled;
            break;
        case Kind::immediateAX:
            step.road = Road::immediate;
            break;
        case Kind::native:
            if (input.hasNativeRecovery)
                plan.steps << Step{Road::native, candidate, std::nullopt};
            continue;
        case Kind::blocked:
            step.refusal = Reason::accessibilityDenied;
            plan.steps << step;
            return plan;
        case Kind::noOp:
            // The policy never lists it; nothing to start.
            continue;
        }
        // Placed after the switch to override whichever frame-writing road was picked. Blocked has
        // already returned with accessibilityDenied, and native steps gathered earlier stay ahead
        // of this refusal.
        if (!input.isFrameSettable)
            step = Step{Road::refused, candidate,
                        input.frameHeldInTile ? Reason::frameHeldInTile : Reason::frameNotSettable};
        plan.steps << step;
        return plan;
    }
    return plan;
}

} // namespace Vorazar::WindowTransitionRoute
