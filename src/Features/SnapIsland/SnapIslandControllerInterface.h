#pragma once

#include "Features/Layouts/WindowAction.h"
#include "Features/SnapIsland/SnapIslandConfiguration.h"
#include "Platform/Displays.h"
#include "Shared/Geometry.h"

#include <optional>

namespace Vorazar {

// The Snap Island panel, shared by the mouse interactions that show it. Points are in the Cocoa
// space (y up).
class SnapIslandControllerInterface {
public:
    virtual ~SnapIslandControllerInterface() = default;
    virtual bool isVisible() const = 0;

    // Shows, moves or hides the island on a screen for the pointer; answers the tile under it.
    virtual std::optional<WindowAction> update(const Platform::Screen &screen, Point point, bool onlyNearNotch,
                                               const SnapIslandConfiguration &configuration,
                                               bool onlyNotchedDisplays) = 0;
    // Selects and answers the tile under the point.
    virtual std::optional<WindowAction> updateSelection(Point point) = 0;
    // The island shows and the point lies in its trigger zone or near the island.
    virtual bool suppressesEdgeSnap(Point point) const = 0;
    // The island shows and its frame contains the point.
    virtual bool containsPointer(Point point) const = 0;
    virtual bool isShown() const = 0;
    // The panel frame (Cocoa space).
    virtual Rect frame() const = 0;
    virtual void hide() = 0;
};

} // namespace Vorazar
