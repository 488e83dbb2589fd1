/*
 * Checks the map that draws snap trigger areas for a 1440 by 900 display, with y running down from
 * the top. Region lists are compared for the edge strips alone and for the display reach, where
 * the whole surface resolves. Turning zones off reshapes the same list, as cells pass to another
 * zone or drop out. The last test covers layout frames, the limits on dragging, and point lookup
 * at half scale.
 */
#include "Features/EdgeSnap/EdgeSnapPlaygroundGeometry.h"

#include <gtest/gtest.h>

using namespace Vorazar;

namespace {

using enum EdgeSnapZone;
using enum EdgeSnapReach;
using Region = EdgeSnapPlaygroundGeometry::TriggerRegion;

const EdgeSnapConfiguration defaults{12, 0.22, EdgeSnapAssignments::standard()};

Rect cell(double x0, double x1, double y0, double y1) { return {x0, y0, x1 - x0, y1 - y0}; }

} // namespace

TEST(EdgeSnapPlaygroundGeometry, EdgeRegionsWithDefaults)
{
    const EdgeSnapPlaygroundGeometry map{1};
    // Rows break at 36 = 24 + 12, 216.72 = 24 + 0.22 x 876, 707.28 = 900 - 0.22 x 876 and 888 =
    // 900 - 12, with 24 points taken off the top. Cells run down one column before the next
    // begins, and the indexed checks depend on that order.
    const QList<Region> expected{
        {topLeft, cell(0, 12, 0, 36), edges},
        {topLeft, cell(0, 12, 36, 216.72), edges},
        {left, cell(0, 12, 216.72, 707.28), edges},
        {bottomLeft, cell(0, 12, 707.28, 888), edges},
        {bottomLeft, cell(0, 12, 888, 900), edges},
        {top, cell(12, 1428, 0, 36), edges},
        {bottom, cell(12, 1428, 888, 900), edges},
        {topRight, cell(1428, 1440, 0, 36), edges},
        {topRight, cell(1428, 1440, 36, 216.72), edges},
        {right, cell(1428, 1440, 216.72, 707.28), edges},
        {bottomRight, cell(1428, 1440, 707.28, 888), edges},
        {bottomRight, cell(1428, 1440, 888, 900), edges},
    };
    EXPECT_EQ(map.triggerRegions(defaults, edges), expected);

    // At half scale the frames are halved.
    const auto halved = EdgeSnapPlaygroundGeometry{0.5}.triggerRegions(defaults, edges);
    ASSERT_EQ(halved.size(), expected.size());
    // Cell 5 is the top strip: x 12 becomes 6, width 1416 becomes 708 and height 36 becomes 18.
    // Its id is built from these scaled numbers, not the display's.
    EXPECT_EQ(halved[5].frame, Rect(6, 0, 708, 18));
    EXPECT_EQ(halved[5].id(), QStringLiteral("top-6.0-0.0"));
    EXPECT_EQ(expected[2].id(), QStringLiteral("left-0.0-216.72"));
}

TEST(EdgeSnapPlaygroundGeometry, DisplayReachAddsHalvesAndCornerBoxes)
{
    const auto regions = EdgeSnapPlaygroundGeometry{1}.triggerRegions(defaults, display);
    const auto find = [&](Point p) -> std::optional<Region> {
        for (const auto &region : regions)
            if (region.frame.contains(p))
                return region;
        return std::nullopt;
    };
    struct Case {
        Point point;
        EdgeSnapZone zone;
        EdgeSnapReach reach;
    };
    // The strips win over the halves and corner boxes: {5, 450} stays an edge hit, while {100,
    // 100} is past 12 and 36 but inside 316.8 and 216.72.
    const Case cases[] = {
        {{400, 20}, top, edges},       {{400, 895}, bottom, edges},    {{400, 450}, left, display},
        {{1000, 450}, right, display}, {{100, 100}, topLeft, display}, {{1300, 800}, bottomRight, display},
        {{5, 450}, left, edges},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(toString(c.point).toStdString());
        const auto region = find(c.point);
        ASSERT_TRUE(region);
        EXPECT_EQ(region->zone, c.zone);
        EXPECT_EQ(region->reach, c.reach);
    }
    // Every cell resolves with the display reach, and the columns break at 316.8, 720 and 1123.2.
    EXPECT_EQ(regions.size(), 6 * 5);
    // With five rows to a column, indices 5, 10, 15 and 20 are the first cells of the second to
    // fifth columns.
    EXPECT_EQ(regions[5].frame.minX(), 12);
    EXPECT_EQ(regions[10].frame.minX(), 316.8);
    EXPECT_EQ(regions[15].frame.minX(), 720);
    EXPECT_EQ(regions[20].frame.minX(), 1123.2);
}

TEST(EdgeSnapPlaygroundGeometry, AnOffZoneShowsWhatItFallsThroughTo)
{
    auto configuration = defaults;
    configuration.assignments.setAssignment(topLeft, EdgeSnapZoneAssignment::off());
    configuration.assignments.setAssignment(top, EdgeSnapZoneAssignment::off());
    const auto regions = EdgeSnapPlaygroundGeometry{1}.triggerRegions(configuration, edges);
    // With the corner off, its two cells keep their bounds and go to the left edge instead of
    // merging with the cell below.
    EXPECT_EQ(regions[0], (Region{left, cell(0, 12, 0, 36), edges}));
    EXPECT_EQ(regions[1], (Region{left, cell(0, 12, 36, 216.72), edges}));
    for (const auto &region : regions) {
        EXPECT_NE(region.zone, topLeft);
        EXPECT_NE(region.zone, top);
    }
    EXPECT_EQ(regions.size(), 11); // the top row between the side strips is gone
}

TEST(EdgeSnapPlaygroundGeometry, FramesAndDragging)
{
    // The 2000 by 1000 window is cut to the area below the top 24 points, less a gap of 8 on each
    // side: 1440 - 16 = 1424 and 876 - 16 = 860.
    EXPECT_EQ(EdgeSnapPlaygroundGeometry::frame(WindowAction::center, 8, Rect(0, 0, 2000, 1000)),
              Rect(8, 32, 1424, 860));
    EXPECT_EQ(EdgeSnapPlaygroundGeometry::frame(WindowAction::tileGrid, 8, Rect(0, 0, 600, 400)), std::nullopt);
    EXPECT_EQ(EdgeSnapPlaygroundGeometry::frame(WindowAction::leftHalf, 0, Rect()), Rect(0, 24, 720, 876));

    const Rect window(400, 200, 600, 400);
    // However far the drag goes, part of the window stays on the display: -480 + 600 leaves 120
    // points of width, and 900 - 792 leaves 108 of height. Upward it stops at y 24.
    EXPECT_EQ(EdgeSnapPlaygroundGeometry::dragged(window, {-5000, 0}, 0.5), Rect(-480, 200, 600, 400));
    EXPECT_EQ(EdgeSnapPlaygroundGeometry::dragged(window, {0, -5000}, 0.5), Rect(400, 24, 600, 400));
    EXPECT_EQ(EdgeSnapPlaygroundGeometry::dragged(window, {0, 5000}, 0.5), Rect(400, 792, 600, 400));
    EXPECT_EQ(EdgeSnapPlaygroundGeometry::dragged(window, {10, 10}, 0), window);

    const EdgeSnapPlaygroundGeometry map{0.5};
    EXPECT_EQ(map.displayPoint({-10, 1000}), (Point{0, 900}));
    // On the half-scale map the side strip is 6 wide and the corner cells end at 108.36, so {1,
    // 225} is a plain left edge hit.
    const auto target = map.target({1, 225}, defaults, std::nullopt, edges);
    ASSERT_TRUE(target);
    EXPECT_EQ(target->zone, left);
}
