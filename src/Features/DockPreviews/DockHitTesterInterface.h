#pragma once

#include "Core/Windows/WindowDescriptor.h"
#include "Features/DockPreviews/DockApplicationHit.h"
#include "Shared/Geometry.h"

#include <functional>
#include <optional>

namespace Vorazar {

struct PointerEvent;

// The answer of the Mission Control overlay's own hit test: the overlay was hit, and shows this
// window at the point (none: it shows no window there).
struct MissionControlOverlayHit {
    std::optional<WindowDescriptor> window;
};

// Finds the Dock item, or the Mission Control thumbnail, under a point.
class DockHitTesterInterface {
public:
    virtual ~DockHitTesterInterface() = default;
    // The application whose Dock item is under the point (Cocoa space); none when no application
    // item is there.
    virtual std::optional<DockApplicationHit> dockApplication(Point point) = 0;
    std::optional<Platform::RunningApplication> application(Point point)
    {
        const auto hit = dockApplication(point);
        return hit ? std::optional(hit->application) : std::nullopt;
    }
    // Whether a Dock context menu is open.
    virtual bool isShowingContextMenu() = 0;
    // The window whose Mission Control thumbnail is under the point (Cocoa space); none elsewhere.
    virtual std::optional<WindowDescriptor> missionControlWindowDescriptor(Point point) = 0;
    // Presses the close control of the thumbnail under the point; false when there is none.
    virtual bool pressMissionControlCloseControl(Point point) = 0;

    // Whether App Exposé shows; a change calls applicationExposeDidChange.
    bool isApplicationExposeActive() const { return m_applicationExposeActive; }
    void setApplicationExposeActive(bool active)
    {
        if (active == m_applicationExposeActive)
            return;
        m_applicationExposeActive = active;
        if (applicationExposeDidChange)
            applicationExposeDidChange(active);
    }

    // Called when App Exposé starts (true) or ends (false).
    std::function<void(bool active)> applicationExposeDidChange;
    // The App Exposé companion's overlay, asked first for the window under a point in Mission
    // Control (Cocoa space); none: the overlay is not at that point.
    std::function<std::optional<MissionControlOverlayHit>(Point point)> missionControlOverlayHitTest;
    // Hears every pointer event before the mouse interactions handle it.
    std::function<void(const PointerEvent &event)> applicationExposePointerEvent;

private:
    bool m_applicationExposeActive = false;
};

} // namespace Vorazar
