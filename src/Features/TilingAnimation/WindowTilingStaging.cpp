/*
 * Supplies the plain answers of staging: a request with a second token is passed on without it,
 * and the staging without captures reports a failure.
 */
#include "Features/TilingAnimation/WindowTilingStaging.h"

namespace Vorazar {

QCoro::Task<WindowTilingStaging::Result> WindowTilingStaging::prepare(QList<Item> items, Platform::Screen screen,
                                                                      QList<Rect> otherDisplayFrames,
                                                                      std::stop_token token, std::stop_token)
{
    // A stop of the last token has no effect here. The inner task is returned as it is, with no
    // coroutine around it.
    return prepare(std::move(items), std::move(screen), std::move(otherDisplayFrames), std::move(token));
}

QCoro::Task<WindowTilingStaging::Result> WindowTilingStagingStandIn::prepare(QList<Item>, Platform::Screen, QList<Rect>,
                                                                             std::stop_token)
{
    co_return Result{nullptr, WindowAnimationFailureReason::stageUnavailable};
}

} // namespace Vorazar
