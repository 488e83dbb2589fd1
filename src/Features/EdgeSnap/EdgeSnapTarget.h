#pragma once

#include "Features/EdgeSnap/EdgeSnapZone.h"
#include "Features/Layouts/WindowAction.h"
#include "Shared/Geometry.h"

#include <QString>
#include <QStringView>

#include <cstdint>
#include <iosfwd>
#include <optional>

namespace Vorazar {

// One display as Edge Snap sees it, both rectangles in the Cocoa space. The visible frame leaves
// out the menu bar and a visible Dock.
struct EdgeSnapScreen {
    Rect frame;
    Rect visibleFrame;

    bool operator==(const EdgeSnapScreen &) const = default;
};

// How far a drag reaches: only the zones along the screen edges, or (with Option held) every
// point of the display, which snaps to a side half or a corner.
enum class EdgeSnapReach {
    edges,
    display,
};

QString rawValue(EdgeSnapReach reach);
QString toString(EdgeSnapReach reach); // same as rawValue
std::optional<EdgeSnapReach> edgeSnapReachFromRawValue(QStringView rawValue);
void PrintTo(EdgeSnapReach reach, std::ostream *os);

namespace EdgeSnapReachRule {
// The reach of a drag, or none when Edge Snap must leave the drag alone (the system tiles
// Option drags itself). Only Shift, Control, Option and Command count as modifiers here.
std::optional<EdgeSnapReach> forDrag(std::uint64_t modifierFlags, bool holdOptionEnabled, bool systemTilesOptionDrags);
} // namespace EdgeSnapReachRule

// Where a dragged window would snap if released now. `reach` is the reach by which the target
// was found, not the one asked for.
struct EdgeSnapTarget {
    EdgeSnapZone zone = EdgeSnapZone::left;
    WindowAction action = WindowAction::leftHalf;
    EdgeSnapScreen screen;
    EdgeSnapReach reach = EdgeSnapReach::edges;

    bool operator==(const EdgeSnapTarget &) const = default;
};

QString toString(const EdgeSnapTarget &target);
void PrintTo(const EdgeSnapTarget &target, std::ostream *os);

} // namespace Vorazar
