/*
 * Lays out the zone map's cells and finds what a map point resolves to. frames is the one source
 * of cell sizes: resolution takes its strip thickness and corner height from the same cells that
 * are drawn, so both follow the same limits. Points come in with y down and are mirrored before
 * they reach the resolver.
 */
#include "Features/EdgeSnap/SnapZoneMapGeometry.h"

#include <algorithm>
#include <cmath>

namespace Vorazar::SnapZoneMapGeometry {

namespace {

// The resolver works y up: mirror the map point inside the bounds.
Point cocoaPointInMap(Point p, const Rect &bounds) { return {p.x, bounds.minY() + bounds.maxY() - p.y}; }

bool hasArea(const Rect &bounds) { return !bounds.isNull() && bounds.width() > 0 && bounds.height() > 0; }

} // namespace

std::map<EdgeSnapZone, Rect> frames(const Rect &bounds, double cornerZoneFraction, double edgeThickness)
{
    if (!hasArea(bounds))
        return {};
    const double width = bounds.width();
    const double height = bounds.height();
    // NaN and negative thickness become 0; the next line caps it at half of either side, so
    // opposite strips cannot overlap.
    double t = std::isnan(edgeThickness) ? 0 : std::max(edgeThickness, 0.0);
    t = std::min({t, width / 2, height / 2});
    const double f = std::isfinite(cornerZoneFraction) ? std::clamp(cornerZoneFraction, 0.0, 0.5) : 0.0;
    // The cap at half the height comes last, so it beats the minimum of 24. Height 200 with
    // fraction 0.25 gives corners of 50 and a middle of 100; height 40 gives corners of 20 and a
    // middle of 0.
    const double c = std::min(std::max(height * f, 24.0), height / 2);
    const double m = height - 2 * c;
    const double w = width - 2 * t;
    const double minX = bounds.minX(), minY = bounds.minY(), maxX = bounds.maxX(), maxY = bounds.maxY();
    return {
        {EdgeSnapZone::topLeft, Rect(minX, minY, t, c)},
        {EdgeSnapZone::left, Rect(minX, minY + c, t, m)},
        {EdgeSnapZone::bottomLeft, Rect(minX, maxY - c, t, c)},
        {EdgeSnapZone::topRight, Rect(maxX - t, minY, t, c)},
        {EdgeSnapZone::right, Rect(maxX - t, minY + c, t, m)},
        {EdgeSnapZone::bottomRight, Rect(maxX - t, maxY - c, t, c)},
        {EdgeSnapZone::top, Rect(minX + t, minY, w, t)},
        {EdgeSnapZone::bottom, Rect(minX + t, maxY - t, w, t)},
    };
}

std::optional<EdgeSnapResolver::Resolution> resolution(Point point, const Rect &bounds, double cornerZoneFraction,
                                                       double edgeThickness, const EdgeSnapAssignments &assignments)
{
    const auto cells = frames(bounds, cornerZoneFraction, edgeThickness);
    const auto corner = cells.find(EdgeSnapZone::topLeft);
    const auto side = cells.find(EdgeSnapZone::left);
    // Bounds without area give no cells, and the sizes read below need both.
    if (corner == cells.end() || side == cells.end())
        return std::nullopt;
    // Passes the limited sizes of the cells, not the raw arguments.
    return EdgeSnapResolver::resolution(cocoaPointInMap(point, bounds), bounds, side->second.width(),
                                        corner->second.height(), assignments);
}

QList<Rect> segmentFrames(EdgeSnapZone zone, int count, const Rect &zoneFrame, const Rect &bounds)
{
    if (count <= 0 || !hasArea(bounds))
        return {};
    const bool horizontal = zone == EdgeSnapZone::top || zone == EdgeSnapZone::bottom;
    QList<Rect> result;
    result.reserve(count);
    for (int i = 0; i < count; ++i) {
        const double p = double(i) / count;
        // Slices divide the whole side, not the cell. With bounds 300 wide, a top cell from 30 to
        // 270 and three segments, the slices are 100 wide but the visible parts are 70, 100 and
        // 70.
        const Rect slice = horizontal
            ? Rect(bounds.minX() + p * bounds.width(), zoneFrame.minY(), bounds.width() / count, zoneFrame.height())
            : Rect(zoneFrame.minX(), bounds.minY() + p * bounds.height(), zoneFrame.width(), bounds.height() / count);
        const Rect overlap = slice.intersection(zoneFrame);
        // A missed slice still adds an entry, so list index and segment number stay equal.
        result << (overlap.isNull() ? Rect::null() : overlap.offsetBy(-zoneFrame.minX(), -zoneFrame.minY()));
    }
    return result;
}

double position(Point point, EdgeSnapZone zone, const Rect &bounds)
{
    return EdgeSnapResolver::position(cocoaPointInMap(point, bounds), zone, bounds);
}

} // namespace Vorazar::SnapZoneMapGeometry
