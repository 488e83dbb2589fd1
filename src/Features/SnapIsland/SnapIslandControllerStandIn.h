/*
 * Answers each query as a hidden island would, so callers get no tile, no pointer hit and no
 * reason to hold Edge Snap back.
 */
#pragma once

#include "Features/SnapIsland/SnapIslandControllerInterface.h"

namespace Vorazar {

// Stands in for the Snap Island panel until it exists: it shows nothing.
class SnapIslandControllerStandIn final : public SnapIslandControllerInterface {
public:
    bool isVisible() const override { return false; }
    std::optional<WindowAction> update(const Platform::Screen &, Point, bool, const SnapIslandConfiguration &,
                                       bool) override
    {
        return std::nullopt;
    }
    std::optional<WindowAction> updateSelection(Point) override { return std::nullopt; }
    bool suppressesEdgeSnap(Point) const override { return false; }
    bool containsPointer(Point) const override { return false; }
    bool isShown() const override { return false; }
    Rect frame() const override { return {}; }
    // Nothing to take down: update() shows nothing and the class keeps no state.
    void hide() override {}
};

} // namespace Vorazar
