#pragma once

#include "Shared/Geometry.h"

#include <optional>
#include <QString>

namespace Vorazar {

// Finds the Dock item under a point.
class DockHitTesterInterface {
public:
    virtual ~DockHitTesterInterface() = default;
    // The bundle identifier of the application whose Dock icon is at the point; none when unknown.
    virtual std::optional<QString> applicationAt(Point point) const = 0;
};

} // namespace Vorazar
