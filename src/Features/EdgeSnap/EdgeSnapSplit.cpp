/*
 * Names the ways to divide a screen edge and lists the window actions each one gives on a zone.
 * Names and titles come from splitTable, which info() indexes by enum value. segments() is the
 * single rule for which split fits which zone, and availableSplits() is derived from it.
 * segmentIndex() turns a position along the edge into an index for a list of that length.
 */
#include "Features/EdgeSnap/EdgeSnapSplit.h"

#include "Shared/EnumCases.h"
#include "Shared/EnumLookup.h"
#include "Shared/TableText.h"

#include <cmath>
#include <ostream>
#include <string_view>

namespace Vorazar {

namespace {

struct SplitInfo {
    EdgeSnapSplit split;
    std::string_view rawValue;
    std::string_view title;
};

constexpr std::array<SplitInfo, edgeSnapSplitCount> splitTable{{
    {EdgeSnapSplit::halves, "halves", "Halves"},
    {EdgeSnapSplit::thirds, "thirds", "Thirds"},
    {EdgeSnapSplit::quarters, "quarters", "Quarters"},
    {EdgeSnapSplit::twoThirds, "twoThirds", "Two Thirds"},
    {EdgeSnapSplit::threeQuarters, "threeQuarters", "Three Quarters"},
    {EdgeSnapSplit::quadrants, "quadrants", "Quadrants"},
}};

// info() uses the enum value as the row index, so the rows must stand in case order or a split
// would get another one's name.
static_assert(rowsFollowCases(splitTable, allEdgeSnapSplits, &SplitInfo::split));

const SplitInfo &info(EdgeSnapSplit split) { return splitTable[static_cast<std::size_t>(split)]; }

} // namespace

QString rawValue(EdgeSnapSplit split) { return fromView(info(split).rawValue); }

QString toString(EdgeSnapSplit split) { return rawValue(split); }

std::optional<EdgeSnapSplit> edgeSnapSplitFromRawValue(QStringView rawValue)
{
    return caseWithRawValue(
        splitTable, rawValue,
        [](const SplitInfo &row) { return QLatin1StringView(row.rawValue.data(), qsizetype(row.rawValue.size())); },
        &SplitInfo::split);
}

QString title(EdgeSnapSplit split) { return fromView(info(split).title); }

std::optional<QList<WindowAction>> segments(EdgeSnapSplit split, EdgeSnapZone zone)
{
    using enum WindowAction;
    // A corner has no length to divide, so no split fits it.
    if (isCorner(zone))
        return std::nullopt;
    // Segments run top to bottom on the sides and left to right on top and bottom, the same
    // directions in which the resolver's position() counts. Reordering a list would swap the
    // layouts under the pointer.
    const bool side = zone == EdgeSnapZone::left || zone == EdgeSnapZone::right;
    switch (split) {
    case EdgeSnapSplit::halves:
        if (side)
            return QList<WindowAction>{topHalf, bottomHalf};
        return QList<WindowAction>{leftHalf, rightHalf};
    case EdgeSnapSplit::thirds:
        // The segments of this split are columns placed from left to right, so it is offered only
        // on the top and bottom edges.
        if (side)
            return std::nullopt;
        return QList<WindowAction>{leftThird, centerThird, rightThird};
    case EdgeSnapSplit::quarters:
        if (side)
            return std::nullopt;
        return QList<WindowAction>{leftQuarter, centerLeftQuarter, centerRightQuarter, rightQuarter};
    case EdgeSnapSplit::twoThirds:
        if (side)
            return std::nullopt;
        // There are two segments, not three, so segmentIndex() changes over at the middle of the
        // edge.
        return QList<WindowAction>{leftTwoThirds, rightTwoThirds};
    case EdgeSnapSplit::threeQuarters:
        if (side)
            return std::nullopt;
        return QList<WindowAction>{leftThreeQuarters, rightThreeQuarters};
    case EdgeSnapSplit::quadrants:
        // Each edge gets the two corner layouts that touch it, which is why this split also works
        // on the sides.
        switch (zone) {
        case EdgeSnapZone::left:
            return QList<WindowAction>{topLeft, bottomLeft};
        case EdgeSnapZone::right:
            return QList<WindowAction>{topRight, bottomRight};
        case EdgeSnapZone::top:
            return QList<WindowAction>{topLeft, topRight};
        case EdgeSnapZone::bottom:
            return QList<WindowAction>{bottomLeft, bottomRight};
        default:
            return std::nullopt;
        }
    }
    return std::nullopt;
}

QList<EdgeSnapSplit> availableSplits(EdgeSnapZone zone)
{
    QList<EdgeSnapSplit> splits;
    for (const EdgeSnapSplit split : allEdgeSnapSplits) {
        // Asking segments() keeps the offered splits in step with the ones that work; a corner
        // gets an empty list.
        if (segments(split, zone))
            splits.append(split);
    }
    return splits;
}

int segmentIndex(double position, int count)
{
    // NaN and infinity are caught here because they could not be converted to an index, and a
    // count of 0 has no last segment to clamp to.
    if (count <= 0 || !std::isfinite(position))
        return 0;
    // Clamp in floating point first so a huge position cannot overflow the conversion.
    const double index = std::floor(position * count);
    if (index < 0)
        return 0;
    // Position 1.0 lands one past the end: with 3 segments it gives 3 and is taken back to 2,
    // while 0.5 gives floor(1.5) = 1.
    if (index > count - 1)
        return count - 1;
    return static_cast<int>(index);
}

void PrintTo(EdgeSnapSplit split, std::ostream *os) { *os << toString(split).toStdString(); }

} // namespace Vorazar
