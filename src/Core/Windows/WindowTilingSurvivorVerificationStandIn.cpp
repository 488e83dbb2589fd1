// Verifying the survivors a carried stage is handed to, which this build does not have yet: part
// of WindowManagerService. Nothing is verified, so a stage is never carried to survivors.

#include "Core/Windows/WindowManagerService.h"

namespace Vorazar {

QCoro::Task<bool> WindowManagerService::verifyTilingSurvivors(TilingSurvivorReservation, QList<std::optional<Rect>>,
                                                              Platform::Screen, QUuid, WindowTransitionIdentifier)
{
    co_return false;
}

} // namespace Vorazar
