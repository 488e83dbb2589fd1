/*
 * Turns down every cover and move at once with false, so no caller waits on an animation.
 */
#include "Core/Windows/WindowDragRestoreDriverStandIn.h"

namespace Vorazar {

QCoro::Task<bool> WindowDragRestoreDriverStandIn::cover(WindowDragRestorePreparation preparation,
                                                        WindowDragRestoreMotion, std::function<Point()>)
{
    // Cancelled before the refusal, as this call takes the preparation by value.
    preparation.still.cancel();
    co_return false;
}

QCoro::Task<bool> WindowDragRestoreDriverStandIn::move(Anchoring) { co_return false; }

QCoro::Task<> WindowDragRestoreDriverStandIn::reveal(Anchoring, double) { co_return; }

} // namespace Vorazar
