/*
 * Checks the fixed facts about snap zones and the rules for what may be assigned to them. A zone
 * knows its edge, default layout and permitted splits; a split turns into an ordered list of
 * actions along that edge, and a position picks one of them. An assignment joins these: read from
 * its stored text for a given zone, it later yields the action at a position. The last tests cover
 * the direction in which to nudge toward a zone and the percent conversion of settings.
 */
#include "Features/EdgeSnap/EdgeSnapConfiguration.h"
#include "Features/EdgeSnap/EdgeSnapSplit.h"
#include "Features/EdgeSnap/EdgeSnapZone.h"
#include "Features/EdgeSnap/EdgeSnapZoneAssignment.h"
#include "support/NumericValues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Vorazar;

namespace {
using enum WindowAction;
} // namespace

TEST(EdgeSnapZone, Table)
{
    struct Case {
        EdgeSnapZone zone;
        const char *title;
        EdgeSnapEdge edge;
        WindowAction defaultAction;
        QList<EdgeSnapSplit> splits;
    };
    const QList<EdgeSnapSplit> all(allEdgeSnapSplits.begin(), allEdgeSnapSplits.end());
    const QList<EdgeSnapSplit> side{EdgeSnapSplit::halves, EdgeSnapSplit::quadrants};
    // Zones are written with their type because the enum opened above also has names such as
    // topLeft, which here mean window actions. The order of the rows matters, as the loop compares
    // it with the list of zones.
    const Case cases[] = {
        {EdgeSnapZone::left, "Left edge", EdgeSnapEdge::left, leftHalf, side},
        {EdgeSnapZone::right, "Right edge", EdgeSnapEdge::right, rightHalf, side},
        {EdgeSnapZone::top, "Top edge", EdgeSnapEdge::top, maximize, all},
        {EdgeSnapZone::bottom, "Bottom edge", EdgeSnapEdge::bottom, bottomHalf, all},
        {EdgeSnapZone::topLeft, "Top-left corner", EdgeSnapEdge::left, topLeft, {}},
        {EdgeSnapZone::topRight, "Top-right corner", EdgeSnapEdge::right, topRight, {}},
        {EdgeSnapZone::bottomLeft, "Bottom-left corner", EdgeSnapEdge::left, bottomLeft, {}},
        {EdgeSnapZone::bottomRight, "Bottom-right corner", EdgeSnapEdge::right, bottomRight, {}},
    };
    // Stops the test on a mismatch, since the loop uses one index for both lists and could
    // otherwise run past the end of the zones.
    ASSERT_EQ(std::size(cases), allEdgeSnapZones.size());
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(toString(c.zone).toStdString());
        EXPECT_EQ(allEdgeSnapZones[i], c.zone);
        EXPECT_EQ(edgeSnapZoneFromRawValue(rawValue(c.zone)), c.zone);
        EXPECT_EQ(title(c.zone), QString::fromLatin1(c.title));
        EXPECT_EQ(edge(c.zone), c.edge);
        EXPECT_EQ(defaultAction(c.zone), c.defaultAction);
        // Ties two facts together: a zone is a corner exactly when it offers no splits. A new zone
        // that breaks this pairing fails here.
        EXPECT_EQ(isCorner(c.zone), c.splits.isEmpty());
        EXPECT_EQ(availableSplits(c.zone), c.splits);
    }
    EXPECT_EQ(edgeSnapZoneFromRawValue(u"Left"), std::nullopt);
}

TEST(EdgeSnapSplit, SegmentsAlongEachEdge)
{
    // Segments follow the edge, top to bottom on the sides and left to right on the top and
    // bottom. The same split therefore means different actions per zone: quadrants give the two
    // left corners on the left edge and the two top ones on the top edge.
    EXPECT_EQ(segments(EdgeSnapSplit::halves, EdgeSnapZone::left), (QList<WindowAction>{topHalf, bottomHalf}));
    EXPECT_EQ(segments(EdgeSnapSplit::halves, EdgeSnapZone::bottom), (QList<WindowAction>{leftHalf, rightHalf}));
    EXPECT_EQ(segments(EdgeSnapSplit::quadrants, EdgeSnapZone::left), (QList<WindowAction>{topLeft, bottomLeft}));
    EXPECT_EQ(segments(EdgeSnapSplit::quadrants, EdgeSnapZone::right), (QList<WindowAction>{topRight, bottomRight}));
    EXPECT_EQ(segments(EdgeSnapSplit::quadrants, EdgeSnapZone::top), (QList<WindowAction>{topLeft, topRight}));
    EXPECT_EQ(segments(EdgeSnapSplit::quadrants, EdgeSnapZone::bottom), (QList<WindowAction>{bottomLeft, bottomRight}));
    EXPECT_EQ(segments(EdgeSnapSplit::quarters, EdgeSnapZone::bottom),
              (QList<WindowAction>{leftQuarter, centerLeftQuarter, centerRightQuarter, rightQuarter}));
    // A split that the zone doesn't offer gives no list rather than an empty one. Sides have no
    // thirds, and corners have no splits.
    EXPECT_EQ(segments(EdgeSnapSplit::thirds, EdgeSnapZone::left), std::nullopt);
    EXPECT_EQ(segments(EdgeSnapSplit::halves, EdgeSnapZone::topLeft), std::nullopt);
    EXPECT_EQ(title(EdgeSnapSplit::threeQuarters), QStringLiteral("Three Quarters"));
}

TEST(EdgeSnapSplit, SegmentIndex)
{
    struct Case {
        double position;
        int count;
        int expected;
    };
    // The index is the whole part of position x count, held to 0 through count - 1: 0.34 x 3 =
    // 1.02 gives 1, and 1.0 x 3 = 3 is pulled back to 2. The huge values need that limit before
    // the conversion to int, which C++ leaves undefined out of range. Infinity gives 0 although
    // 1e300 gives the last segment, and a count of zero or less gives 0.
    const Case cases[] = {
        {1.0, 3, 2},  {0.5, 2, 1},  {0, 4, 0},    {notANumber, 3, 0}, {infinite, 3, 0}, {0.5, 0, 0},
        {0.5, -2, 0}, {-0.5, 3, 0}, {0.34, 3, 1}, {0.999, 3, 2},      {1e300, 3, 2},    {-1e300, 3, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.position << " of " << c.count);
        EXPECT_EQ(segmentIndex(c.position, c.count), c.expected);
    }
}

TEST(EdgeSnapZoneAssignment, StorageValues)
{
    using A = EdgeSnapZoneAssignment;
    // Three forms share one string: a layout is stored under its action's name, a split carries
    // the prefix "split:", and the word "off" stands alone. The prefix keeps split names apart
    // from action names.
    EXPECT_EQ(A::layout(leftTwoThirds).storageValue(), QStringLiteral("leftTwoThirds"));
    EXPECT_EQ(A::split(EdgeSnapSplit::threeQuarters).storageValue(), QStringLiteral("split:threeQuarters"));
    EXPECT_EQ(A::off().storageValue(), QStringLiteral("off"));
    EXPECT_EQ(A::off().title(), QStringLiteral("Off"));
    EXPECT_EQ(A::split(EdgeSnapSplit::twoThirds).title(), QStringLiteral("Two Thirds"));
    EXPECT_EQ(A::layout(leftHalf).title(), title(leftHalf));
    EXPECT_NE(A::layout(leftHalf), A::layout(rightHalf));
    EXPECT_NE(A::off(), A::split(EdgeSnapSplit::halves));

    struct Case {
        const char *stored;
        EdgeSnapZone zone;
        std::optional<A> expected;
    };
    // Reading depends on the zone as well as the text, so "split:thirds" is valid on the top edge
    // and refused on the left. Case and spaces must match exactly. Known actions that cycle, tile
    // several windows, change display or hide things are refused too, since a zone needs one fixed
    // layout.
    const Case cases[] = {
        {"off", EdgeSnapZone::topLeft, A::off()},
        {"Off", EdgeSnapZone::left, std::nullopt},
        {"OFF", EdgeSnapZone::left, std::nullopt},
        {"split:thirds", EdgeSnapZone::top, A::split(EdgeSnapSplit::thirds)},
        {"split:thirds", EdgeSnapZone::left, std::nullopt},
        {"split:quadrants", EdgeSnapZone::left, A::split(EdgeSnapSplit::quadrants)},
        {"split:halves", EdgeSnapZone::topLeft, std::nullopt},
        {"split:Halves", EdgeSnapZone::top, std::nullopt},
        {"split: halves", EdgeSnapZone::top, std::nullopt},
        {"split:", EdgeSnapZone::top, std::nullopt},
        {"rightTwoThirds", EdgeSnapZone::right, A::layout(rightTwoThirds)},
        {"center", EdgeSnapZone::bottom, A::layout(center)},
        {"cycleLeftSplit", EdgeSnapZone::left, std::nullopt},
        {"tileGrid", EdgeSnapZone::left, std::nullopt},
        {"nextDisplay", EdgeSnapZone::left, std::nullopt},
        {"hideAll", EdgeSnapZone::left, std::nullopt},
        {"LeftHalf", EdgeSnapZone::left, std::nullopt},
        {"", EdgeSnapZone::left, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.stored << " on " << toString(c.zone).toStdString());
        EXPECT_EQ(A::fromStorageValue(QString::fromLatin1(c.stored), c.zone), c.expected);
    }
}

TEST(EdgeSnapZoneAssignment, ActionAtPosition)
{
    using A = EdgeSnapZoneAssignment;
    const A thirds = A::split(EdgeSnapSplit::thirds);
    // On the top edge 0.34 x 3 = 1.02 selects the second third, while the end of the edge, 1.0,
    // still belongs to the last one.
    EXPECT_EQ(thirds.action(EdgeSnapZone::top, 0.34), centerThird);
    EXPECT_EQ(thirds.action(EdgeSnapZone::top, 1.0), rightThird);
    // A split held by a zone that doesn't offer it yields no action, so an unsuitable pairing does
    // nothing even if it was built without going through storage.
    EXPECT_EQ(thirds.action(EdgeSnapZone::topLeft, 0.34), std::nullopt);
    EXPECT_EQ(thirds.action(EdgeSnapZone::left, 0.34), std::nullopt);
    EXPECT_EQ(A::split(EdgeSnapSplit::halves).action(EdgeSnapZone::left, 0.75), bottomHalf);
    // A fixed layout gives its own action whatever the position, and off gives none.
    EXPECT_EQ(A::layout(center).action(EdgeSnapZone::left, 0.5), center);
    EXPECT_EQ(A::off().action(EdgeSnapZone::left, 0.5), std::nullopt);
}

TEST(EdgeSnapZone, AssistingDirection)
{
    constexpr double d = 0.7071067811865475;
    const Rect frame(0, 0, 1000, 800);
    struct Case {
        EdgeSnapZone zone;
        Point from;
        EdgeSnapDirection expected;
    };
    // A direction starts out pointing at the zone's own edge or corner, with y upward. Each axis
    // turns round separately, and only if the start lies strictly beyond the edge on that side:
    // for the top-right corner, x 1200 is past 1000 and y 900 past 800, so both flip. For the
    // bottom-left corner from {500, -10} only y does. Corners use d, 1 divided by the square root
    // of 2, to keep the length at 1.
    const Case cases[] = {
        {EdgeSnapZone::right, {-50, 400}, {1, 0}}, // from a display on the left
        {EdgeSnapZone::right, {1001, 400}, {-1, 0}}, // from beyond the right side
        {EdgeSnapZone::right, {1000, 400}, {1, 0}}, // on the edge is not beyond it
        {EdgeSnapZone::left, {-1, 400}, {1, 0}},
        {EdgeSnapZone::top, {500, 900}, {0, -1}},
        {EdgeSnapZone::bottom, {500, -1}, {0, 1}},
        {EdgeSnapZone::bottom, {500, 900}, {0, -1}}, // beyond the top: bottom's y stays
        {EdgeSnapZone::bottomLeft, {500, -10}, {-d, d}},
        {EdgeSnapZone::topRight, {1200, 900}, {-d, -d}},
        {EdgeSnapZone::topLeft, {500, 400}, {-d, d}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(toString(c.zone).toStdString());
        EXPECT_EQ(assistingDirectionInCocoa(c.zone, c.from, frame), c.expected);
    }
}

TEST(EdgeSnapConfiguration, CornerZoneSizeIsStoredInPercent)
{
    const auto configuration = EdgeSnapConfiguration::fromSettings(12, 22, EdgeSnapAssignments::standard());
    EXPECT_EQ(configuration.cornerZoneFraction, 0.22);
    EXPECT_EQ(configuration.threshold, 12);
    // The stored defaults of 12 and 22 percent must match those of a default-built configuration,
    // or a fresh setup would behave differently from one loaded from settings.
    EXPECT_EQ(configuration, EdgeSnapConfiguration{});
    // Taken as stored: no clamping here.
    const auto odd = EdgeSnapConfiguration::fromSettings(-5, 150, EdgeSnapAssignments::standard());
    // Limits are applied when the values are used: the resolver treats a threshold of -5 as 0 and
    // caps the corner sizes for a fraction of 1.5.
    EXPECT_EQ(odd.threshold, -5);
    EXPECT_EQ(odd.cornerZoneFraction, 1.5);
}
