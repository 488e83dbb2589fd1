#pragma once

#include "Features/DockPreviews/DockHitTesterInterface.h"

namespace Vorazar {

// Stands in for the Dock hit tester until it exists: it knows no Dock and no Mission Control
// (X11 has none), so it finds nothing.
class DockHitTesterStandIn final : public DockHitTesterInterface {
public:
    std::optional<DockApplicationHit> dockApplication(Point) override { return std::nullopt; }
    bool isShowingContextMenu() override { return false; }
    std::optional<WindowDescriptor> missionControlWindowDescriptor(Point) override { return std::nullopt; }
    bool pressMissionControlCloseControl(Point) override { return false; }
};

} // namespace Vorazar
