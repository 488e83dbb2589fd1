#include "Features/TilingAnimation/WindowTilingStage.h"

namespace Vorazar {

bool WindowTilingStage::canBeReservedForRetarget() const
{
    const auto [presented, opacity] = retargetPresentation();
    return WindowTilingAnimationController::canReserveForRetarget(presented, opacity);
}

bool WindowTilingStage::canRetarget(const QSet<std::uint32_t> &requestedWindowIDs,
                                    std::optional<std::uint32_t> requestedDisplayID, const Rect &requestedScreenFrame,
                                    const Rect &requestedVisibleFrame, const Owners &requestedOwners) const
{
    return !isRevealRetired()
        && WindowTilingAnimationController::canRetarget(windowIDs(), displayID(), screenFrame(), visibleFrame(),
                                                        requestedWindowIDs, requestedDisplayID, requestedScreenFrame,
                                                        requestedVisibleFrame)
        && owners() == requestedOwners;
}

} // namespace Vorazar
