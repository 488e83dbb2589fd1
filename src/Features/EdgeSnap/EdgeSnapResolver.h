#pragma once

#include "Features/EdgeSnap/EdgeSnapConfiguration.h"
#include "Features/EdgeSnap/EdgeSnapTarget.h"
#include "Features/EdgeSnap/EdgeSnapZone.h"
#include "Shared/Geometry.h"

#include <QList>

#include <optional>

// Where a dragged window would snap: the display, zone and layout for a pointer position, or
// nothing. Pure decisions on values; hysteresis comes only from the previous answer the caller
// passes back in. Everything is in the Cocoa space (y up).
namespace Vorazar::EdgeSnapResolver {

// A zone and the layout a drop there gives.
struct Resolution {
    EdgeSnapZone zone;
    WindowAction action;
    bool operator==(const Resolution &) const = default;
};

// How much farther than the threshold a drag keeps its zone, and how far Option-held snapping
// keeps its half or corner past the divider or the corner box.
inline constexpr double hysteresis = 10;

// `previous` is the answer for the preceding pointer event of the same drag (none at the start).
std::optional<EdgeSnapTarget> target(Point point, const QList<EdgeSnapScreen> &screens,
                                     const EdgeSnapConfiguration &configuration,
                                     const std::optional<EdgeSnapTarget> &previous, EdgeSnapReach reach);

// Candidate zones at the screen edges, in priority order: corners, sides, top and bottom.
QList<EdgeSnapZone> zones(Point point, const Rect &rect, double threshold, double cornerBand);
// Candidate zones of the whole display, in priority order, with slack toward `favoring`.
QList<EdgeSnapZone> displayZones(Point point, const Rect &rect, double cornerBand, double cornerWidth,
                                 std::optional<EdgeSnapZone> favoring);

// max(f * height, 100), f clamped to 0...1; a fraction that is not finite gives 100.
double cornerBand(const Rect &rect, double fraction);
// min(width / 2, max(100, f * width)), f clamped to 0...1; a fraction that is not finite counts as 0.
double cornerWidth(const Rect &rect, double fraction);
// Where along the zone's edge the point lies, 0...1: from the top on the sides, from the left on
// top and bottom, 0 on corners.
double position(Point point, EdgeSnapZone zone, const Rect &rect);
// The first zone under the point (in `zones` order) whose assignment gives an action, with that
// action: off zones fall through, a split gives its segment at the point's position.
std::optional<Resolution> resolution(Point point, const Rect &rect, double threshold, double cornerBand,
                                     const EdgeSnapAssignments &assignments);
// Not finite or negative: 0.
double sanitizedThreshold(double threshold);

} // namespace Vorazar::EdgeSnapResolver
