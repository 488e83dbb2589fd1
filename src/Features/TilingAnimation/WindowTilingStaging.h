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
    virtual QCoro::Task<Result> prepare(QList<Item> items, Platform::Screen screen, QList<Rect> otherDisplayFrames,
                                        std::stop_token token) = 0;
};

// Where nothing can be captured or drawn over the windows: no stage, so every tiling writes its
// windows directly.
class WindowTilingStagingStandIn final : public WindowTilingStaging {
public:
    QCoro::Task<Result> prepare(QList<Item> items, Platform::Screen screen, QList<Rect> otherDisplayFrames,
                                std::stop_token token) override;
};

} // namespace Vorazar
