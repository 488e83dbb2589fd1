#pragma once

#include "Features/Diagnostics/WindowAnimationFailureReason.h"
#include "Features/TilingAnimation/WindowTilingAnimationController.h"
#include "Platform/Displays.h"

#include <QCoro/QCoroTask>
#include <QList>

#include <memory>
#include <stop_token>

namespace Vorazar {

class WindowTilingStage;

// Builds the stage of a tiling: captures the display's backdrop and every item's window and
// answers the stage, not yet shown, or why it could not.
class WindowTilingStaging {
public:
    using Item = WindowTilingAnimationController::Item;
    // A stage, or why there is none.
    struct Result {
        std::shared_ptr<WindowTilingStage> stage;
        WindowAnimationFailureReason failure = WindowAnimationFailureReason::stageUnavailable;
    };

    virtual ~WindowTilingStaging() = default;
    // A stop of the token abandons the preparation.
    virtual QCoro::Task<Result> prepare(QList<Item> items, Platform::Screen screen, QList<Rect> otherDisplayFrames,
                                        std::stop_token token) = 0;
    // The same for a caller that may give up meanwhile: its stop neither abandons the preparation
    // nor ends the wait; a caller that gave up gets no stage, and a staging that keeps
    // preparations keeps this one for the next request of the same windows.
    virtual QCoro::Task<Result> prepare(QList<Item> items, Platform::Screen screen, QList<Rect> otherDisplayFrames,
                                        std::stop_token token, std::stop_token caller);
};

// Where nothing can be captured or drawn over the windows: no stage, so every tiling writes its
// windows directly.
class WindowTilingStagingStandIn final : public WindowTilingStaging {
public:
    QCoro::Task<Result> prepare(QList<Item> items, Platform::Screen screen, QList<Rect> otherDisplayFrames,
                                std::stop_token token) override;
};

} // namespace Vorazar
