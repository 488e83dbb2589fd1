#pragma once

#include "Shared/Geometry.h"

#include <functional>
#include <optional>
#include <QString>

namespace Vorazar {

struct PointerEvent;

// Finds the Dock item under a point.
class DockHitTesterInterface {
public:
    virtual ~DockHitTesterInterface() = default;
    // The bundle identifier of the application whose Dock icon is at the point; none when unknown.
    virtual std::optional<QString> applicationAt(Point point) const = 0;

    // Called when App Exposé starts (true) or ends (false).
    std::function<void(bool active)> applicationExposeDidChange;
    // Hears every pointer event before the mouse interactions handle it.
    std::function<void(const PointerEvent &event)> applicationExposePointerEvent;
};

} // namespace Vorazar
