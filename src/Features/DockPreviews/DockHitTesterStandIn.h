#pragma once

#include "Features/DockPreviews/DockHitTesterInterface.h"

namespace Vorazar {

// Stands in for the Dock hit tester until it exists: it knows no Dock, so it finds nothing.
class DockHitTesterStandIn final : public DockHitTesterInterface {
public:
    std::optional<QString> applicationAt(Point) const override { return std::nullopt; }
};

} // namespace Vorazar
