/*
 * Checks how a small map of a display is cut into eight snap cells and how a point on it becomes a
 * zone and an action. One function lays out the cells, another slices a cell for a split zone, a
 * third measures how far along its edge a point lies, and the resolution combines a point with the
 * assignments. Cells and hit areas are not the same: where a corner is switched off, the
 * neighbouring strips take over its area although their cells stop short of it. Most expected
 * numbers come from one shared 320 x 200 map.
 */
#include "Features/EdgeSnap/SnapZoneMapGeometry.h"
#include "support/NumericValues.h"

#include <gtest/gtest.h>

#include <optional>
#include <utility>

using namespace Vorazar;

namespace {

using enum EdgeSnapZone;

const Rect zoneMap320(0, 0, 320, 200);
constexpr double mapFraction = 0.22;
constexpr double mapThickness = 30;

using ZoneAndAction = std::optional<std::pair<EdgeSnapZone, WindowAction>>;

// Fixes the fraction and thickness of the shared map and reduces a hit to a pair, so hits and
// misses can stand in one table.
ZoneAndAction mapResolution(Point p, const EdgeSnapAssignments &assignments = {}, const Rect &bounds = zoneMap320)
{
    const auto hit = SnapZoneMapGeometry::resolution(p, bounds, mapFraction, mapThickness, assignments);
    if (!hit)
        return std::nullopt;
    return std::pair(hit->zone, hit->action);
}

// Zones missing from the list keep what a default EdgeSnapAssignments gives them.
EdgeSnapAssignments withAssignments(std::initializer_list<std::pair<EdgeSnapZone, EdgeSnapZoneAssignment>> list)
{
    EdgeSnapAssignments result;
    for (const auto &[zone, assignment] : list)
        result.setAssignment(zone, assignment);
    return result;
}

} // namespace

TEST(SnapZoneMapGeometry, CellsOfTheDefaultMap)
{
    const auto cells = SnapZoneMapGeometry::frames(zoneMap320, mapFraction, mapThickness);
    // Corners are 30 wide and 0.22 * 200 = 44 high. The side strips fill the 200 - 2 * 44 = 112
    // between them, top and bottom the 320 - 2 * 30 = 260 between the columns. Comparing whole
    // maps also catches a missing or an extra cell.
    const std::map<EdgeSnapZone, Rect> expected{
        {topLeft, Rect(0, 0, 30, 44)},    {left, Rect(0, 44, 30, 112)},     {bottomLeft, Rect(0, 156, 30, 44)},
        {topRight, Rect(290, 0, 30, 44)}, {right, Rect(290, 44, 30, 112)},  {bottomRight, Rect(290, 156, 30, 44)},
        {top, Rect(30, 0, 260, 30)},      {bottom, Rect(30, 170, 260, 30)},
    };
    EXPECT_EQ(cells, expected);
    // An offset map keeps its cells inside its own bounds.
    const auto moved = SnapZoneMapGeometry::frames(Rect(10, 20, 320, 200), mapFraction, mapThickness);
    EXPECT_EQ(moved.at(bottomRight), Rect(300, 176, 30, 44));
    EXPECT_EQ(moved.at(top), Rect(40, 20, 260, 30));
}

TEST(SnapZoneMapGeometry, EmptyBoundsGiveNothing)
{
    // No width, no height and the null rectangle must all behave alike. The cell handed to
    // segmentFrames is a valid one, so it is the empty map alone that has to stop the slicing.
    for (const Rect &bounds : {Rect(0, 0, 0, 200), Rect(0, 0, 320, 0), Rect::null()}) {
        SCOPED_TRACE(toString(bounds).toStdString());
        EXPECT_TRUE(SnapZoneMapGeometry::frames(bounds, mapFraction, mapThickness).empty());
        EXPECT_EQ(SnapZoneMapGeometry::resolution({0, 0}, bounds, mapFraction, mapThickness, {}), std::nullopt);
        EXPECT_TRUE(SnapZoneMapGeometry::segmentFrames(top, 2, Rect(30, 0, 260, 30), bounds).isEmpty());
    }
}

TEST(SnapZoneMapGeometry, ThicknessAndFractionAreSanitized)
{
    struct Case {
        Rect bounds;
        double fraction;
        double thickness;
        double t; // column width and strip height
        double c; // corner height
    };
    // The thickness is held between 0 and half the shorter side, with not-a-number as 0. The
    // corner is the fraction of the height, raised to 24 and then capped at half the height. The
    // order matters in the last row: 0.22 * 40 = 8.8 becomes 24 and then 20, while a minimum
    // applied last would make the corners overlap.
    const Case cases[] = {
        {zoneMap320, mapFraction, 1000, 100, 44}, // half the height is the tighter limit
        {Rect(0, 0, 100, 400), mapFraction, 1000, 50, 88},
        {zoneMap320, mapFraction, -5, 0, 44},
        {zoneMap320, mapFraction, notANumber, 0, 44},
        {zoneMap320, 0, mapThickness, 30, 24},
        {zoneMap320, -1, mapThickness, 30, 24},
        {zoneMap320, notANumber, mapThickness, 30, 24},
        {zoneMap320, infinite, mapThickness, 30, 24},
        {zoneMap320, 0.9, mapThickness, 30, 100}, // 0.5 at most
        {Rect(0, 0, 64, 40), mapFraction, mapThickness, 20, 20}, // under 48 high: corners meet
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << toString(c.bounds).toStdString() << " fraction " << c.fraction
                                        << " thickness " << c.thickness);
        const auto cells = SnapZoneMapGeometry::frames(c.bounds, c.fraction, c.thickness);
        // Eight cells are expected even at thickness 0, where the strips are empty. The assertion
        // stops the case here because at() would throw on a missing cell.
        ASSERT_EQ(cells.size(), 8u);
        EXPECT_DOUBLE_EQ(cells.at(left).width(), c.t);
        EXPECT_DOUBLE_EQ(cells.at(top).height(), c.t);
        EXPECT_DOUBLE_EQ(cells.at(top).width(), c.bounds.width() - 2 * c.t);
        EXPECT_DOUBLE_EQ(cells.at(topLeft).height(), c.c);
        EXPECT_DOUBLE_EQ(cells.at(bottomRight).minY(), c.bounds.maxY() - c.c);
        // The side strip gets what the corners leave, which can be nothing: 40 - 2 * 20 = 0 in the
        // last row.
        EXPECT_DOUBLE_EQ(cells.at(right).height(), c.bounds.height() - 2 * c.c);
    }
}

TEST(SnapZoneMapGeometry, SegmentsAreCutAtFractionsOfTheWholeSide)
{
    const auto cells = SnapZoneMapGeometry::frames(zoneMap320, mapFraction, mapThickness);
    // The cut is at the middle of the map, x = 160, but slices are given relative to the cell,
    // which starts at x = 30, so the cut comes out at 130.
    EXPECT_EQ(SnapZoneMapGeometry::segmentFrames(top, 2, cells.at(top), zoneMap320),
              (QList<Rect>{Rect(0, 0, 130, 30), Rect(130, 0, 130, 30)}));
    // Here the middle is y = 100 and the cell starts at 44, which leaves 56 on each side.
    EXPECT_EQ(SnapZoneMapGeometry::segmentFrames(left, 2, cells.at(left), zoneMap320),
              (QList<Rect>{Rect(0, 0, 30, 56), Rect(0, 56, 30, 56)}));
    const auto thirds = SnapZoneMapGeometry::segmentFrames(bottom, 3, cells.at(bottom), zoneMap320);
    ASSERT_EQ(thirds.size(), 3);
    // The cuts at 106.67 and 213.33 on the map make the outer slices shorter by the 30 wide corner
    // columns: about 76.67, 106.67 and 76.67.
    EXPECT_DOUBLE_EQ(thirds[0].maxX(), 320.0 / 3 - 30);
    EXPECT_DOUBLE_EQ(thirds[1].width(), 320.0 / 3);
    EXPECT_DOUBLE_EQ(thirds[2].width(), 320.0 / 3 - 30);
    EXPECT_DOUBLE_EQ(thirds[2].maxX(), 260);

    // A slice that misses the cell keeps its index as a null rectangle.
    const auto corner = SnapZoneMapGeometry::segmentFrames(topLeft, 2, cells.at(topLeft), zoneMap320);
    // The 30 x 44 corner lies wholly before the middle of either side, so the first slice is the
    // full cell and the second misses it.
    ASSERT_EQ(corner.size(), 2);
    EXPECT_EQ(corner[0], Rect(0, 0, 30, 44));
    EXPECT_TRUE(corner[1].isNull());

    EXPECT_TRUE(SnapZoneMapGeometry::segmentFrames(top, 0, cells.at(top), zoneMap320).isEmpty());
    EXPECT_TRUE(SnapZoneMapGeometry::segmentFrames(top, -1, cells.at(top), zoneMap320).isEmpty());
}

TEST(SnapZoneMapGeometry, PositionAlongAnEdge)
{
    struct Case {
        Point point;
        EdgeSnapZone zone;
        Rect bounds;
        double expected;
    };
    // Left and right measure y over the height, top and bottom x over the width, both from the
    // origin of the bounds: 50 / 200, 80 / 320 and (70 - 20) / 200 are all 0.25. Corners give 0,
    // and so does a side without length, where a division would have no result.
    const Case cases[] = {
        {{10, 0}, left, zoneMap320, 0},          {{10, 50}, right, zoneMap320, 0.25},
        {{10, 200}, left, zoneMap320, 1}, // the bottom border
        {{320, 10}, top, zoneMap320, 1}, // the right border
        {{80, 190}, bottom, zoneMap320, 0.25},   {{400, -50}, top, zoneMap320, 1}, // past the map: clamped
        {{-5, 300}, left, zoneMap320, 1},        {{10, 10}, topLeft, zoneMap320, 0},
        {{10, 120}, bottomRight, zoneMap320, 0}, {{10, 70}, left, Rect(0, 20, 320, 200), 0.25},
        {{10, 10}, top, Rect(0, 0, 0, 200), 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.point.x << "," << c.point.y << " " << toString(c.zone).toStdString());
        EXPECT_DOUBLE_EQ(SnapZoneMapGeometry::position(c.point, c.zone, c.bounds), c.expected);
    }
}

TEST(SnapZoneMapGeometry, ResolutionFollowsTheDragRules)
{
    using W = WindowAction;
    const auto cornerAndLeftOff =
        withAssignments({{topLeft, EdgeSnapZoneAssignment::off()}, {left, EdgeSnapZoneAssignment::off()}});
    // The right-hand zones are off so that a point on the right border can only reach the top
    // strip. Its position there is exactly 1, which must select the last of the two segments and
    // not one beyond it.
    const auto splits = withAssignments({{left, EdgeSnapZoneAssignment::split(EdgeSnapSplit::halves)},
                                         {top, EdgeSnapZoneAssignment::split(EdgeSnapSplit::halves)},
                                         {topRight, EdgeSnapZoneAssignment::off()},
                                         {right, EdgeSnapZoneAssignment::off()}});
    struct Case {
        const char *name;
        Point point;
        EdgeSnapAssignments assignments;
        ZoneAndAction expected;
    };
    // With the corner off, (5, 5) is still within 30 of the top and goes to that strip, but (5,
    // 35) is not and needs the left zone to be on. On the split left edge 99 / 200 is just under
    // one half and 101 / 200 just over it.
    const Case cases[] = {
        {"left strip", {5, 100}, {}, std::pair(left, W::leftHalf)},
        {"top-left corner", {5, 5}, {}, std::pair(topLeft, W::topLeft)},
        {"corner cell edge", {29.9, 43.9}, {}, std::pair(topLeft, W::topLeft)},
        {"top strip", {160, 5}, {}, std::pair(top, W::maximize)},
        {"bottom strip", {160, 195}, {}, std::pair(bottom, W::bottomHalf)},
        {"bottom-right corner", {315, 195}, {}, std::pair(bottomRight, W::bottomRight)},
        {"middle", {160, 100}, {}, std::nullopt},
        {"off corner falls through to the top strip", {5, 5}, cornerAndLeftOff, std::pair(top, W::maximize)},
        {"off corner below the strip snaps nowhere", {5, 35}, cornerAndLeftOff, std::nullopt},
        {"off corner falls through to its side",
         {5, 35},
         withAssignments({{topLeft, EdgeSnapZoneAssignment::off()}}),
         std::pair(left, W::leftHalf)},
        {"split upper half", {5, 99}, splits, std::pair(left, W::topHalf)},
        {"split lower half", {5, 101}, splits, std::pair(left, W::bottomHalf)},
        {"right border selects the last segment", {320, 10}, splits, std::pair(top, W::rightHalf)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(mapResolution(c.point, c.assignments), c.expected);
    }
}
