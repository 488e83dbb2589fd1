#include "Features/TilingAnimation/WindowTilingStaging.h"

namespace Vorazar {

QCoro::Task<WindowTilingStaging::Result> WindowTilingStagingStandIn::prepare(QList<Item>, Platform::Screen,
                                                                             QList<Rect>, std::stop_token)
{
    co_return Result{nullptr, WindowAnimationFailureReason::stageUnavailable};
}

} // namespace Vorazar
