#pragma once

#include "Features/EdgeSnap/EdgeSnapAssignments.h"

#include <QString>

#include <iosfwd>

namespace Vorazar {

// The Edge Snap settings the resolver works from. Values are taken as stored: the resolver
// sanitises the threshold and clamps the fraction itself.
struct EdgeSnapConfiguration {
    double threshold = 12; // points from an edge that count as "at" the edge
    double cornerZoneFraction = 0.22; // share 0...1 of a side edge that counts as a corner
    EdgeSnapAssignments assignments;

    // Built from the stored settings: the corner zone size is kept in percent.
    static EdgeSnapConfiguration fromSettings(double edgeThreshold, double edgeCornerZoneSize,
                                              const EdgeSnapAssignments &assignments)
    {
        return {edgeThreshold, edgeCornerZoneSize / 100.0, assignments};
    }

    bool operator==(const EdgeSnapConfiguration &) const = default;
};

QString toString(const EdgeSnapConfiguration &configuration);
void PrintTo(const EdgeSnapConfiguration &configuration, std::ostream *os);

} // namespace Vorazar
