#pragma once

#include "Features/Layouts/WindowAction.h"
#include "Shared/Geometry.h"

#include <QString>
#include <QStringView>

#include <array>
#include <cstddef>
#include <iosfwd>
#include <optional>

namespace Vorazar {

// The eight Edge Snap zones of a display border. The raw value is the case name.
enum class EdgeSnapZone {
    left,
    right,
    top,
    bottom,
    topLeft,
    topRight,
    bottomLeft,
    bottomRight,
};

inline constexpr std::size_t edgeSnapZoneCount = 8;

inline constexpr std::array<EdgeSnapZone, edgeSnapZoneCount> allEdgeSnapZones{
    EdgeSnapZone::left,    EdgeSnapZone::right,    EdgeSnapZone::top,        EdgeSnapZone::bottom,
    EdgeSnapZone::topLeft, EdgeSnapZone::topRight, EdgeSnapZone::bottomLeft, EdgeSnapZone::bottomRight,
};

// The order in which the settings page lists the zones (the same as the declaration order).
inline constexpr std::array<EdgeSnapZone, edgeSnapZoneCount> edgeSnapZoneSettingsOrder = allEdgeSnapZones;

// The side of the display a zone belongs to. Corners belong to a side edge, never to top/bottom.
enum class EdgeSnapEdge {
    left,
    right,
    top,
    bottom,
};

// A direction in the y-up (Cocoa) space.
struct EdgeSnapDirection {
    double dx = 0;
    double dy = 0;
    bool operator==(const EdgeSnapDirection &) const = default;
};

QString rawValue(EdgeSnapZone zone);
QString toString(EdgeSnapZone zone); // same as rawValue
std::optional<EdgeSnapZone> edgeSnapZoneFromRawValue(QStringView rawValue);
QString title(EdgeSnapZone zone);
EdgeSnapEdge edge(EdgeSnapZone zone);
WindowAction defaultAction(EdgeSnapZone zone);
bool isCorner(EdgeSnapZone zone);

QString toString(EdgeSnapEdge edge);

// The unit vector from the display's interior into the zone, in the y-up space. A component that
// points toward a side is reversed when the drag began beyond that side of the destination
// display (it came from a neighbouring display).
EdgeSnapDirection assistingDirectionInCocoa(EdgeSnapZone zone, Point approachedFrom,
                                            const Rect &destinationDisplayFrame);

void PrintTo(EdgeSnapZone zone, std::ostream *os);
void PrintTo(const EdgeSnapDirection &direction, std::ostream *os);

} // namespace Vorazar
