/*
 * Blends numbers, rectangles and zone maps for the map's animated tracks, each overload building
 * on the simpler one.
 */
#include "Features/EdgeSnap/Settings/SnapZoneMapMotion.h"

namespace Vorazar {

// Progress is not clamped: at 1.1 a move from 0 to 10 shows 11, which lets an under-damped spring
// overshoot.
double snapZoneMapLerp(double from, double to, double progress) { return from + (to - from) * progress; }

Rect snapZoneMapLerp(const Rect &from, const Rect &to, double progress)
{
    // Blending a non-finite rectangle could yield NaN coordinates, so the target is shown at once.
    if (!from.isFinite() || !to.isFinite())
        return to;
    return {snapZoneMapLerp(from.origin.x, to.origin.x, progress),
            snapZoneMapLerp(from.origin.y, to.origin.y, progress),
            snapZoneMapLerp(from.size.width, to.size.width, progress),
            snapZoneMapLerp(from.size.height, to.size.height, progress)};
}

std::map<EdgeSnapZone, Rect> snapZoneMapLerp(const std::map<EdgeSnapZone, Rect> &from,
                                             const std::map<EdgeSnapZone, Rect> &to, double progress)
{
    // Starting from the target drops zones found only in from.
    std::map<EdgeSnapZone, Rect> shown = to;
    for (auto &[zone, frame] : shown) {
        if (const auto old = from.find(zone); old != from.end())
            frame = snapZoneMapLerp(old->second, frame, progress);
    }
    return shown;
}

} // namespace Vorazar
