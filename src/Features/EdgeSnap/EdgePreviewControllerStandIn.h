#pragma once

#include "Features/EdgeSnap/EdgePreviewControllerInterface.h"

namespace Vorazar {

// Stands in for the edge preview until it exists: it shows nothing.
class EdgePreviewControllerStandIn final : public EdgePreviewControllerInterface {
public:
    bool isShowingPreview() const override { return false; }
    void show(const Rect &, WindowAction) override {}
    void hide() override {}
    std::optional<WindowAction> currentAction() const override { return std::nullopt; }
    bool isVisible() const override { return false; }
};

} // namespace Vorazar
