/*
 * Turns struts into rectangles along the root's edges and works out how much of each monitor they
 * leave. depth and band do the geometry for the other functions. The intended order is to judge
 * the struts first, then the work area against the accepted struts, then to pass both to
 * visibleFrame, which does not check them again. monitorsInUse stands apart and only compares
 * monitors with the desktop size. No state is held between calls.
 */
#include "Platform/X11/X11WorkArea.h"

#include <algorithm>

namespace Vorazar::X11WorkArea {

namespace {

// A window this many times smaller than the area its strut reserves is not the dock it claims.
constexpr double smallestWindowShare = 1.0 / 16;

// How deep a side of the strut reaches in from its root edge; 0 for a side it leaves alone.
double depth(const X11Strut &strut, int side, Size root)
{
    // Fewer than four values reserve nothing, which also keeps the index below in range for sides
    // 0 to 3.
    if (strut.values.size() < 4)
        return 0;
    // Left and right are measured across the width, top and bottom across the height. The limit
    // caps oversized values: 5000 on a root 1920 wide becomes 1920.
    const double limit = side < 2 ? root.width : root.height;
    return std::min(double(strut.values[size_t(side)]), limit);
}

} // namespace

Rect band(const X11Strut &strut, int side, Size root)
{
    const double d = depth(strut, side, root);
    if (d <= 0)
        return Rect::null();
    // With twelve values, each side has its own pair after the four depths: the top, side 2, reads
    // its start from index 8 and its end from index 9. A shorter strut runs along the whole edge.
    const bool partial = strut.values.size() >= 12;
    const double along = side < 2 ? root.height : root.width;
    // The start and end along the edge, both inclusive.
    const double start = partial ? double(strut.values[size_t(4 + 2 * side)]) : 0;
    const double end = partial ? std::min(double(strut.values[size_t(5 + 2 * side)]), along - 1) : along - 1;
    // Only the end is clamped, so a start beyond the root's edge also lands here and yields no
    // band.
    if (end < start)
        return Rect::null();
    // Both ends are inclusive, hence the added one: 0 to 1919 is 1920 long.
    const double length = end - start + 1;
    switch (side) {
    case 0:
        return Rect(0, start, d, length);
    case 1:
        return Rect(root.width - d, start, d, length);
    case 2:
        return Rect(start, 0, length, d);
    default:
        return Rect(start, root.height - d, length, d);
    }
}

bool isTrusted(const X11Strut &strut, Size root, std::span<const Rect> monitors)
{
    if (!strut.mapped)
        return false;
    // Summed over sides and monitors; parts of a band that lie on no monitor add nothing.
    double reserved = 0;
    for (int side = 0; side < 4; ++side) {
        const Rect reach = band(strut, side, root);
        if (reach.isNull())
            continue;
        for (const Rect &monitor : monitors) {
            const Rect cut = reach.intersection(monitor);
            if (cut.isEmpty())
                continue;
            // Reaching the monitor's far side leaves nothing of it.
            const bool swallows = (side == 0 && reach.maxX() >= monitor.maxX())
                || (side == 1 && reach.minX() <= monitor.minX()) || (side == 2 && reach.maxY() >= monitor.maxY())
                || (side == 3 && reach.minY() <= monitor.minY());
            if (swallows)
                return false;
            reserved += cut.width() * cut.height();
        }
    }
    const double window = strut.window.isEmpty() ? 0 : strut.window.width() * strut.window.height();
    // A band of 1920 x 40 covers 76800, so its window needs an area of at least 4800. An empty
    // window passes only when nothing was reserved on the monitors.
    return window >= reserved * smallestWindowShare;
}

bool isTrusted(const Rect &workArea, Size root, std::span<const Rect> monitors, std::span<const X11Strut> struts)
{
    if (workArea.isEmpty() || workArea.minX() < 0 || workArea.minY() < 0 || workArea.maxX() > root.width
        || workArea.maxY() > root.height)
        return false;
    for (const Rect &monitor : monitors) {
        const Rect inside = workArea.intersection(monitor);
        if (inside.isEmpty() || inside.width() < monitor.width() / 2 || inside.height() < monitor.height() / 2)
            return false;
    }
    // In the same order as the strut sides, so one index serves both.
    const double insets[4] = {workArea.minX(), root.width - workArea.maxX(), workArea.minY(),
                              root.height - workArea.maxY()};
    for (int side = 0; side < 4; ++side) {
        double deepest = 0;
        // depth ignores the start and end along the edge, since the work area is one rectangle for
        // the whole root. With bottom struts of 30 and 40 on a root 1080 high, it must end at
        // exactly 1040. A side without struts is not checked here.
        for (const X11Strut &strut : struts)
            deepest = std::max(deepest, depth(strut, side, root));
        if (deepest > 0 && insets[side] != deepest)
            return false;
    }
    return true;
}

Rect visibleFrame(const Rect &monitor, Size root, std::span<const X11Strut> struts, const std::optional<Rect> &workArea)
{
    // Each strut can only move an edge inwards, so their order does not matter and overlapping
    // ones do not add up: 30 and 40 on one side cost 40.
    double minX = monitor.minX(), maxX = monitor.maxX(), minY = monitor.minY(), maxY = monitor.maxY();
    for (const X11Strut &strut : struts) {
        for (int side = 0; side < 4; ++side) {
            const Rect reach = band(strut, side, root);
            if (reach.isNull() || !reach.intersects(monitor))
                continue;
            switch (side) {
            case 0:
                minX = std::max(minX, reach.maxX());
                break;
            case 1:
                maxX = std::min(maxX, reach.minX());
                break;
            case 2:
                minY = std::max(minY, reach.maxY());
                break;
            default:
                maxY = std::min(maxY, reach.minY());
                break;
            }
        }
    }
    // Falls back to the whole monitor; the work area below is still applied to it.
    if (maxX <= minX || maxY <= minY) {
        minX = monitor.minX(), maxX = monitor.maxX(), minY = monitor.minY(), maxY = monitor.maxY();
    }
    // The one work-area rectangle spans every monitor: a side a strut explains is left to the
    // strut, which knows its monitor, so a panel on one monitor does not cut them all.
    if (workArea && !workArea->isEmpty()) {
        // Compares with struts on any monitor. If a 40 deep bottom strut belongs to one monitor
        // and the work area is inset by 40, the other monitors keep their full height.
        const auto explained = [&](int side, double inset) {
            return std::any_of(struts.begin(), struts.end(),
                               [&](const X11Strut &s) { return depth(s, side, root) == inset; });
        };
        // Copies, so that a work area that would leave nothing can be dropped and the edges set by
        // the struts returned instead.
        double aMinX = minX, aMaxX = maxX, aMinY = minY, aMaxY = maxY;
        if (workArea->minX() > 0 && !explained(0, workArea->minX()))
            aMinX = std::max(aMinX, workArea->minX());
        if (workArea->maxX() < root.width && !explained(1, root.width - workArea->maxX()))
            aMaxX = std::min(aMaxX, workArea->maxX());
        if (workArea->minY() > 0 && !explained(2, workArea->minY()))
            aMinY = std::max(aMinY, workArea->minY());
        if (workArea->maxY() < root.height && !explained(3, root.height - workArea->maxY()))
            aMaxY = std::min(aMaxY, workArea->maxY());
        if (aMaxX > aMinX && aMaxY > aMinY)
            return {aMinX, aMinY, aMaxX - aMinX, aMaxY - aMinY};
    }
    return {minX, minY, maxX - minX, maxY - minY};
}

std::vector<bool> monitorsInUse(std::span<const Rect> monitors, std::size_t primary, Size root,
                                const std::optional<Size> &desktop)
{
    std::vector<bool> used(monitors.size(), true);
    // A desktop smaller than the root in just one dimension is enough to go on to the filtering.
    if (!desktop || desktop->width <= 0 || desktop->height <= 0
        || (desktop->width >= root.width && desktop->height >= root.height))
        return used;
    const Rect area(0, 0, desktop->width, desktop->height);
    for (std::size_t i = 0; i < monitors.size(); ++i)
        used[i] = monitors[i].intersects(area);
    // An out-of-range primary index skips this check and leaves the filtered result as it is.
    if (primary < used.size() && !used[primary])
        return std::vector<bool>(monitors.size(), true);
    return used;
}

} // namespace Vorazar::X11WorkArea
