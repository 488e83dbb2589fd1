#pragma once

#include "Features/SnapIsland/SnapIslandControllerInterface.h"

namespace Vorazar {

// Stands in for the Snap Island panel until it exists: it shows nothing.
class SnapIslandControllerStandIn final : public SnapIslandControllerInterface {
public:
    bool isVisible() const override { return false; }
};

} // namespace Vorazar
