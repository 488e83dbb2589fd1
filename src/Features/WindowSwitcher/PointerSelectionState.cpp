/*
 * Gates selection by pointer distance from the last accepted point, so slow drift adds up until it
 * passes the threshold.
 */
#include "Features/WindowSwitcher/PointerSelectionState.h"

#include <cmath>

namespace Vorazar {

bool PointerSelectionState::shouldSelect(Point location, double movementThreshold)
{
    if (lastLocation && std::hypot(location.x - lastLocation->x, location.y - lastLocation->y) <= movementThreshold)
        return false;
    lastLocation = location;
    return true;
}

} // namespace Vorazar
