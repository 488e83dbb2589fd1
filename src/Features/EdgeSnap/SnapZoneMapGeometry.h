#pragma once

#include "Features/EdgeSnap/EdgeSnapAssignments.h"
#include "Features/EdgeSnap/EdgeSnapResolver.h"
#include "Features/EdgeSnap/EdgeSnapZone.h"
#include "Shared/Geometry.h"

#include <QList>

#include <map>
#include <optional>

// Geometry of the Edge Snap page's zone map: a small display with the eight zones drawn as cells
// along its border. Map space has its origin at the map's top left and y growing down; the map
// resolves points with the drag path's own resolver, its cell sizes standing for the trigger strips.
namespace Vorazar::SnapZoneMapGeometry {

// Side columns are cut into corner, edge, corner; top and bottom strips lie between the columns.
// Empty for empty bounds. Corners are at least 24 tall (at most half the height).
std::map<EdgeSnapZone, Rect> frames(const Rect &bounds, double cornerZoneFraction, double edgeThickness);

// What a drop at the point would do, by the resolver's rules; none where nothing snaps.
std::optional<EdgeSnapResolver::Resolution> resolution(Point point, const Rect &bounds, double cornerZoneFraction,
                                                       double edgeThickness, const EdgeSnapAssignments &assignments);

// Exactly `count` rectangles in the cell's own coordinates, one per segment, cut at equal fractions
// of the whole side (as drop positions are measured); a slice that misses the cell is a null
// rectangle. Empty for a count below 1 or empty bounds.
QList<Rect> segmentFrames(EdgeSnapZone zone, int count, const Rect &zoneFrame, const Rect &bounds);

// 0...1 along the zone's edge: from the top on the sides, from the left on top and bottom, 0 on corners.
double position(Point point, EdgeSnapZone zone, const Rect &bounds);

} // namespace Vorazar::SnapZoneMapGeometry
