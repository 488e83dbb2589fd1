#pragma once

#include "Core/Windows/WindowDescriptor.h"
#include "Shared/Geometry.h"

#include <functional>
#include <optional>
#include <QString>

namespace Vorazar {

struct PointerEvent;

// Finds the Dock item, or the Mission Control thumbnail, under a point.
class DockHitTesterInterface {
public:
    virtual ~DockHitTesterInterface() = default;
    // The bundle identifier of the application whose Dock icon is at the point; none when unknown.
    virtual std::optional<QString> applicationAt(Point point) const = 0;
    // The window whose Mission Control thumbnail is under the point (Cocoa space); none elsewhere.
    virtual std::optional<WindowDescriptor> missionControlWindowDescriptor(Point point) const = 0;
    // Presses the close control of the thumbnail under the point; false when there is none.
    virtual bool pressMissionControlCloseControl(Point point) = 0;

    // Called when App Exposé starts (true) or ends (false).
    std::function<void(bool active)> applicationExposeDidChange;
    // Hears every pointer event before the mouse interactions handle it.
    std::function<void(const PointerEvent &event)> applicationExposePointerEvent;
};

} // namespace Vorazar
