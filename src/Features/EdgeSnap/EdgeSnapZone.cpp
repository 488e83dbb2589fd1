/*
 * Describes the zones in one constant table and answers the simple lookups from it: the enum value
 * picks the row, and the row supplies name, title, side, default layout and corner flag. Parsing
 * goes the other way, from a raw name to the zone. The assisting direction does not use the table;
 * it comes from a switch on the zone, followed by a sign correction for drags that began outside
 * the display.
 */
#include "Features/EdgeSnap/EdgeSnapZone.h"

#include "Shared/EnumCases.h"
#include "Shared/EnumLookup.h"
#include "Shared/TableText.h"

#include <ostream>
#include <string_view>

namespace Vorazar {

namespace {

struct ZoneInfo {
    EdgeSnapZone zone;
    std::string_view rawValue;
    std::string_view title;
    EdgeSnapEdge edge;
    WindowAction defaultAction;
    bool isCorner;
};

// The rows stand in the declaration order of EdgeSnapZone because info() finds them by position. A
// new zone needs its row at the matching place.
constexpr std::array<ZoneInfo, edgeSnapZoneCount> zoneTable{{
    {EdgeSnapZone::left, "left", "Left edge", EdgeSnapEdge::left, WindowAction::leftHalf, false},
    {EdgeSnapZone::right, "right", "Right edge", EdgeSnapEdge::right, WindowAction::rightHalf, false},
    {EdgeSnapZone::top, "top", "Top edge", EdgeSnapEdge::top, WindowAction::maximize, false},
    {EdgeSnapZone::bottom, "bottom", "Bottom edge", EdgeSnapEdge::bottom, WindowAction::bottomHalf, false},
    {EdgeSnapZone::topLeft, "topLeft", "Top-left corner", EdgeSnapEdge::left, WindowAction::topLeft, true},
    {EdgeSnapZone::topRight, "topRight", "Top-right corner", EdgeSnapEdge::right, WindowAction::topRight, true},
    {EdgeSnapZone::bottomLeft, "bottomLeft", "Bottom-left corner", EdgeSnapEdge::left, WindowAction::bottomLeft, true},
    {EdgeSnapZone::bottomRight, "bottomRight", "Bottom-right corner", EdgeSnapEdge::right, WindowAction::bottomRight,
     true},
}};

// Stops the build when the rows and allEdgeSnapZones disagree, since a misplaced row would make
// info() answer for the wrong zone.
static_assert(rowsFollowCases(zoneTable, allEdgeSnapZones, &ZoneInfo::zone));

// Does no range check, so the zone must be one of the declared cases.
const ZoneInfo &info(EdgeSnapZone zone) { return zoneTable[static_cast<std::size_t>(zone)]; }

// Half the square root of two, so that a corner direction (±diagonal, ±diagonal) has length 1 like
// the side directions.
constexpr double diagonal = 0.7071067811865475;

} // namespace

QString rawValue(EdgeSnapZone zone) { return fromView(info(zone).rawValue); }

QString toString(EdgeSnapZone zone) { return rawValue(zone); }

std::optional<EdgeSnapZone> edgeSnapZoneFromRawValue(QStringView rawValue)
{
    // Views each row's text in place as Latin-1, so the search builds no QString per row.
    return caseWithRawValue(
        zoneTable, rawValue,
        [](const ZoneInfo &row) { return QLatin1StringView(row.rawValue.data(), qsizetype(row.rawValue.size())); },
        &ZoneInfo::zone);
}

QString title(EdgeSnapZone zone) { return fromView(info(zone).title); }

EdgeSnapEdge edge(EdgeSnapZone zone) { return info(zone).edge; }

WindowAction defaultAction(EdgeSnapZone zone) { return info(zone).defaultAction; }

bool isCorner(EdgeSnapZone zone) { return info(zone).isCorner; }

QString toString(EdgeSnapEdge edge)
{
    switch (edge) {
    case EdgeSnapEdge::left:
        return QStringLiteral("left");
    case EdgeSnapEdge::right:
        return QStringLiteral("right");
    case EdgeSnapEdge::top:
        return QStringLiteral("top");
    case EdgeSnapEdge::bottom:
        return QStringLiteral("bottom");
    }
    return {};
}

EdgeSnapDirection assistingDirectionInCocoa(EdgeSnapZone zone, Point approachedFrom,
                                            const Rect &destinationDisplayFrame)
{
    EdgeSnapDirection direction;
    switch (zone) {
    case EdgeSnapZone::left:
        direction = {-1, 0};
        break;
    case EdgeSnapZone::right:
        direction = {1, 0};
        break;
    case EdgeSnapZone::top:
        direction = {0, 1};
        break;
    case EdgeSnapZone::bottom:
        direction = {0, -1};
        break;
    case EdgeSnapZone::topLeft:
        direction = {-diagonal, diagonal};
        break;
    case EdgeSnapZone::topRight:
        direction = {diagonal, diagonal};
        break;
    case EdgeSnapZone::bottomLeft:
        direction = {-diagonal, -diagonal};
        break;
    case EdgeSnapZone::bottomRight:
        direction = {diagonal, -diagonal};
        break;
    }
    const Point p = approachedFrom;
    const Rect &frame = destinationDisplayFrame;
    // With a display spanning x 0 to 1000, a drag to the left zone from x = -50 turns dx from -1
    // to 1. A start exactly on the border reverses nothing, and neither does a zero component.
    if ((direction.dx < 0 && p.x < frame.minX()) || (direction.dx > 0 && p.x > frame.maxX()))
        direction.dx = -direction.dx;
    // Each axis is judged alone: a topLeft drag from beyond the left side, but within the
    // display's height, flips dx and keeps dy.
    if ((direction.dy > 0 && p.y > frame.maxY()) || (direction.dy < 0 && p.y < frame.minY()))
        direction.dy = -direction.dy;
    return direction;
}

void PrintTo(EdgeSnapZone zone, std::ostream *os) { *os << toString(zone).toStdString(); }

void PrintTo(const EdgeSnapDirection &direction, std::ostream *os)
{
    *os << "(" << direction.dx << ", " << direction.dy << ")";
}

} // namespace Vorazar
