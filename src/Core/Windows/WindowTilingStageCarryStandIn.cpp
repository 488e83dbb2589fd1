// Whether a reserved tiling stage may be carried on to a successor, which this build does not
// decide yet: part of WindowManagerService. Never, so a successor always reveals and retires it.

#include "Core/Windows/WindowManagerService.h"

namespace Vorazar {

bool WindowManagerService::canCarryTilingStage(const std::shared_ptr<WindowTilingStage> &,
                                               const QList<WindowDescriptor> &,
                                               const QList<WindowTilingAnimationController::Item> &, WindowAction,
                                               bool, const QSet<std::uint32_t> &, TilingDisplayBinding)
{
    return false;
}

} // namespace Vorazar
