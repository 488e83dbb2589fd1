#pragma once

#include "Features/DockPreviews/DockPosition.h"
#include "Shared/Geometry.h"

#include <QString>

#include <functional>
#include <optional>

namespace Vorazar {

class Scheduler;
class ScreenGeometry;
class UserDefaultsDomains;

// A cheap test of whether a point is near enough to the Dock to be worth an accessibility hit
// test: it looks only at the Dock's side and the visible frame of the screen under the point.
// The side is read from the Dock's preferences and kept for a short while. Main thread only.
class DockHitTestPrefilter {
public:
    // How far the band reaches into the visible frame.
    static constexpr double bandDepth = 96;
    // How long a side once read is kept.
    static constexpr double positionLifetime = 1.5;

    struct Sources {
        // The visible frame (Cocoa space) of the screen containing a point; none off every screen.
        std::function<std::optional<Rect>(Point cocoaPoint)> visibleFrameAt;
        // The Dock's "orientation" preference; none when it cannot be read.
        std::function<std::optional<QString>()> orientation;
        // Seconds of system uptime.
        std::function<double()> uptime;
        // Whether the desktop has a Dock at all, read with the side; empty: it has. Without a
        // Dock no point is a likely hit.
        std::function<bool()> dockExists;
    };

    explicit DockHitTestPrefilter(Sources sources);
    // The side from the Dock's preference domain ("com.apple.dock"; no domain: no Dock), the
    // visible frames of `screens` and the scheduler's uptime. Each must outlive the prefilter.
    DockHitTestPrefilter(const UserDefaultsDomains &domains, const ScreenGeometry &screens, Scheduler &scheduler);

    DockPosition currentDockPosition();
    bool isLikelyDockHit(Point cocoaPoint);
    // Only the coordinate across the Dock's edge counts: the band also holds everything beyond
    // that edge.
    static bool isLikelyDockHit(Point cocoaPoint, const Rect &visibleFrame, DockPosition position);

private:
    struct PositionCache {
        double expiresAt = 0;
        DockPosition value = DockPosition::bottom;
        bool dockExists = true;
    };

    void refreshPosition();

    Sources m_sources;
    PositionCache m_positionCache;
};

} // namespace Vorazar
