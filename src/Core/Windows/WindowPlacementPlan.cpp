/*
 * Decides from the given values alone which window number a placement starts with, how its frame
 * change commits and which frame it is laid out in. The number of a joined preparation's slot wins
 * over the interrupted animation's, and that over the caller's. None may be known, and the
 * placement then looks it up.
 */
#include "Core/Windows/WindowPlacementPlan.h"

#include "Features/Animations/WindowProxyAnimationGeometry.h"

namespace Vorazar::WindowPlacementPlan {

Plan plan(const Input &input)
{
    const std::optional<Interruption> &interruption = input.interruption;
    Plan plan;
    if (input.joinsPreparation && input.slotWindowID)
        plan.windowID = input.slotWindowID;
    else if (interruption && interruption->windowID)
        plan.windowID = interruption->windowID;
    else
        plan.windowID = input.preferredWindowID;
    plan.requiresSerializedCommit = input.continuesPendingStep || (interruption && !interruption->completedHandoff);
    // With no interruption a proxy is allowed. After one, at least one of the three flags must be
    // set.
    plan.allowsWindowProxy = !interruption || interruption->holdsRetargetReservation || interruption->completedHandoff
        || interruption->allowsFreshCompositor;
    return plan;
}

Area area(const Rect &currentVisibleFrame, const std::optional<Rect> &destinationVisibleFrame)
{
    if (!destinationVisibleFrame)
        return {currentVisibleFrame, true};
    return {*destinationVisibleFrame,
            WindowProxyAnimationGeometry::framesApproximatelyMatch(currentVisibleFrame, *destinationVisibleFrame, 4.0)};
}

} // namespace Vorazar::WindowPlacementPlan
