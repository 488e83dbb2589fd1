#pragma once

#include "Features/SnapIsland/SnapIslandControllerInterface.h"

namespace Vorazar {

// Stands in for the Snap Island panel where none is made: it shows nothing and offers no layout.
class SnapIslandControllerStandIn final : public SnapIslandControllerInterface {
public:
    bool isVisible() const override { return false; }
    std::optional<WindowAction> update(const Platform::Screen &, Point, bool, const SnapIslandConfiguration &,
                                       bool) override
    {
        return std::nullopt;
    }
    std::optional<WindowAction> updateSelection(Point) override { return std::nullopt; }
    void hide() override {}
    bool suppressesEdgeSnap(Point) const override { return false; }
    bool containsPointer(Point) const override { return false; }
    bool isShown() const override { return false; }
    Rect frame() const override { return {}; }
};

} // namespace Vorazar
