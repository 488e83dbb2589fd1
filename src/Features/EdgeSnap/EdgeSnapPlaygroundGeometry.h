#pragma once

#include "Features/EdgeSnap/EdgeSnapConfiguration.h"
#include "Features/EdgeSnap/EdgeSnapTarget.h"
#include "Features/Layouts/WindowAction.h"
#include "Shared/Geometry.h"

#include <QList>
#include <QString>

#include <iosfwd>
#include <optional>

namespace Vorazar {

// The map of a practice display on the Edge Snap settings page: trigger regions taken from the
// real resolver, layout frames on the practice display and the clamping of a dragged practice
// window. The practice display is 1440 x 900 with a 24-point menu bar; map points are its points
// times `scale`, y down.
struct EdgeSnapPlaygroundGeometry {
    static constexpr double displayWidth = 1440;
    static constexpr double displayHeight = 900;
    static constexpr double menuBarHeight = 24;

    struct TriggerRegion {
        EdgeSnapZone zone = EdgeSnapZone::left;
        Rect frame; // map points, y down
        EdgeSnapReach reach = EdgeSnapReach::edges;

        // "<zone>-<minX>-<minY>", e.g. "top-6.0-0.0".
        QString id() const;
        bool operator==(const TriggerRegion &) const = default;
    };

    double scale = 1; // map points per practice-display point; positive

    // The practice display as the resolver sees it (Cocoa space).
    static EdgeSnapScreen practiceScreen();

    Point displayPoint(Point mapPoint) const;
    Rect mapRect(const Rect &rect) const;
    std::optional<EdgeSnapTarget> target(Point mapPoint, const EdgeSnapConfiguration &configuration,
                                         const std::optional<EdgeSnapTarget> &previous, EdgeSnapReach reach) const;
    // Every cell between neighbouring threshold and band lines whose centre resolves, column by
    // column from the left, top to bottom within a column.
    QList<TriggerRegion> triggerRegions(const EdgeSnapConfiguration &configuration, EdgeSnapReach reach) const;

    // The frame the action gives a window on the practice display (display points, y down), edges
    // rounded to whole points; none for actions without a fixed frame.
    static std::optional<Rect> frame(WindowAction action, double gap, const Rect &currentFrame);
    // The practice window after a drag by a translation in map points, kept partly on the display
    // and below the menu bar.
    static Rect dragged(const Rect &frame, Size translation, double scale);

    bool operator==(const EdgeSnapPlaygroundGeometry &) const = default;
};

void PrintTo(const EdgeSnapPlaygroundGeometry::TriggerRegion &region, std::ostream *os);

} // namespace Vorazar
