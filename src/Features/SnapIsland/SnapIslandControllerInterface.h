#pragma once

#include "Features/Layouts/WindowAction.h"
#include "Features/SnapIsland/SnapIslandConfiguration.h"
#include "Platform/Displays.h"
#include "Shared/Geometry.h"

#include <optional>

namespace Vorazar {

// The Snap Island panel, shared by the mouse interactions that show it. Points and frames are in
// the Cocoa space.
class SnapIslandControllerInterface {
public:
    virtual ~SnapIslandControllerInterface() = default;
    virtual bool isVisible() const = 0;

    // Opens, moves, keeps or closes the island for one pointer position on the screen; the
    // layout under the pointer.
    virtual std::optional<WindowAction> update(const Platform::Screen &screen, Point point, bool onlyNearNotch,
                                               const SnapIslandConfiguration &configuration,
                                               bool onlyNotchedDisplays) = 0;
    // The layout under the point, also shown as the selected tile.
    virtual std::optional<WindowAction> updateSelection(Point point) = 0;
    virtual void hide() = 0;
    // The island is open and the point lies in its trigger zone or near it.
    virtual bool suppressesEdgeSnap(Point point) const = 0;
    // The island is open and its frame holds the point.
    virtual bool containsPointer(Point point) const = 0;
    // Open or opening.
    virtual bool isShown() const = 0;
    virtual Rect frame() const = 0;
};

} // namespace Vorazar
