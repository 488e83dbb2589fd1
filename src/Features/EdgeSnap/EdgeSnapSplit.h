#pragma once

#include "Features/EdgeSnap/EdgeSnapZone.h"
#include "Features/Layouts/WindowAction.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <array>
#include <cstddef>
#include <iosfwd>
#include <optional>

namespace Vorazar {

// How an edge zone can be cut into segments, each with its own layout. Raw value = case name.
enum class EdgeSnapSplit {
    halves,
    thirds,
    quarters,
    twoThirds,
    threeQuarters,
    quadrants,
};

inline constexpr std::size_t edgeSnapSplitCount = 6;

inline constexpr std::array<EdgeSnapSplit, edgeSnapSplitCount> allEdgeSnapSplits{
    EdgeSnapSplit::halves,    EdgeSnapSplit::thirds,        EdgeSnapSplit::quarters,
    EdgeSnapSplit::twoThirds, EdgeSnapSplit::threeQuarters, EdgeSnapSplit::quadrants,
};

QString rawValue(EdgeSnapSplit split);
QString toString(EdgeSnapSplit split); // same as rawValue
std::optional<EdgeSnapSplit> edgeSnapSplitFromRawValue(QStringView rawValue);
QString title(EdgeSnapSplit split);

// The split's layouts along the zone, top to bottom on the sides and left to right on top and
// bottom; none where the split is not offered (every split on a corner, thirds and the like on
// the sides).
std::optional<QList<WindowAction>> segments(EdgeSnapSplit split, EdgeSnapZone zone);

// The splits a zone offers, in declaration order.
QList<EdgeSnapSplit> availableSplits(EdgeSnapZone zone);

// The segment under a position 0...1 along the edge: floor(position × count) kept within
// 0...count-1; 0 for a count of 0 or less and for a position that is not finite.
int segmentIndex(double position, int count);

void PrintTo(EdgeSnapSplit split, std::ostream *os);

} // namespace Vorazar
