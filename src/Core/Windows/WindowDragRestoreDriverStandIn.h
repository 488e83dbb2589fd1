#pragma once

#include "Features/Animations/WindowDragRestoreDriving.h"

namespace Vorazar {

// The drag-restore driver until the cover exists: it prepares no still and never covers, so
// every restore writes its frame directly.
class WindowDragRestoreDriverStandIn final : public WindowDragRestoreDriving {
public:
    void prepare(std::uint32_t, Size) override {}
    std::optional<WindowDragRestorePreparation> takePreparation(std::uint32_t, Size) override { return std::nullopt; }
    void discardPreparation() override {}
    QCoro::Task<bool> cover(WindowDragRestorePreparation, WindowDragRestoreMotion, std::function<Point()>) override;
    QCoro::Task<bool> move(Anchoring) override;
    QCoro::Task<> reveal(Anchoring, double) override;
    void cancel() override {}
};

} // namespace Vorazar
