#pragma once

#include "Shared/Geometry.h"

#include <QList>
#include <QMap>
#include <QString>

#include <cstdint>
#include <optional>

namespace Vorazar {

enum class DockEdge { left, bottom, right };

QString toString(DockEdge edge); // the case name
// The edge of that name; bottom when missing or unknown.
DockEdge dockEdgeFromOrientation(const std::optional<QString> &orientation);

// The Dock's (on Linux: the panel's) auto-hide setting and edge.
struct DockPreferenceState {
    bool automaticallyHides = false;
    DockEdge edge = DockEdge::bottom;

    bool operator==(const DockPreferenceState &) const = default;

    // "dock_autohide" and "dock_edge".
    QMap<QString, QString> fields() const;
};

// One display as the journal lists it; rectangles in desktop coordinates with the origin at the
// bottom left.
struct PlacementDisplaySnapshot {
    std::optional<std::uint32_t> displayID;
    Rect frame;
    Rect visibleFrame;
    Rect placementFrame;

    bool operator==(const PlacementDisplaySnapshot &) const = default;
};

// "<id or unknown>:frame(…)visible(…)placement(…)" per display, joined by ";".
QString describeDisplays(const QList<PlacementDisplaySnapshot> &displays);

// How far each edge of an observed frame lies inside the target's (accessibility space, y down);
// positive stops short, negative overshoots.
struct PlacementShortfall {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;

    bool operator==(const PlacementShortfall &) const = default;

    // Nothing unless some edge falls short by more than the tolerance.
    static std::optional<PlacementShortfall> make(const Rect &target, const Rect &observed, double tolerance = 1.0);

    // The room an automatically hidden Dock keeps: the other three edges within the tolerance and
    // 20 to 200 points short on the Dock's edge.
    bool matchesDockReservation(const DockPreferenceState &dock, double tolerance = 1.0) const;
    double amount(DockEdge edge) const;

    // "left=%.1f,top=%.1f,right=%.1f,bottom=%.1f".
    QString description() const;
};

} // namespace Vorazar
