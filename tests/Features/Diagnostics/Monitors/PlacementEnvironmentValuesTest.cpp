/*
 * Checks the value types that the placement diagnostics write into their lines: the text form of a
 * line, the Dock state, the shortfall between two frames, and the description of displays. They
 * are tested without a monitor, as each result depends on the arguments alone. The expected texts
 * are exact because the journal is read as space separated fields, where a stray space or a
 * changed order would alter the meaning.
 */
#include "Features/Diagnostics/Monitors/PlacementEnvironmentLine.h"
#include "Features/Diagnostics/Monitors/PlacementEnvironmentValues.h"

#include <gtest/gtest.h>

namespace Vorazar {
namespace {

TEST(PlacementEnvironmentLineTest, SortsFieldsAndSanitizesOnlyValues)
{
    // The fields are given out of order and come out sorted by key. The value of bundle_id holds a
    // space, a tab, a line feed, a carriage return with line feed, and a no-break space, and each
    // of the five becomes one underscore.
    const PlacementEnvironmentLine line{QStringLiteral("dock_preferences_changed"),
                                        {{QStringLiteral("previous_dock_edge"), QStringLiteral("bottom")},
                                         {QStringLiteral("dock_autohide"), QStringLiteral("true")},
                                         {QStringLiteral("bundle_id"), QStringLiteral("a b\tc\nd\r\ne\u00a0f")}}};
    EXPECT_EQ(line.description(),
              QStringLiteral("dock_preferences_changed bundle_id=a_b_c_d_e_f dock_autohide=true "
                             "previous_dock_edge=bottom"));

    const QDateTime at(QDate(2025, 3, 4), QTime(9, 15, 2, 118));
    // A line without fields ends right after its name, with no trailing space.
    EXPECT_EQ(PlacementEnvironmentLine{QStringLiteral("did_wake")}.journalEntry(at),
              QStringLiteral("2025-03-04 09:15:02.118 did_wake"));
}

// One underscore stands for one character as a reader sees it. A carriage return followed by a
// line feed is a single character in that sense, but the reverse order is two. Runs of spaces
// aren't merged, so three spaces give three underscores.
TEST(PlacementEnvironmentLineTest, WhitespaceCountsCharactersWithCrLfAsOne)
{
    EXPECT_EQ(PlacementEnvironmentLine::sanitized(QStringLiteral("\r\n")), QStringLiteral("_"));
    EXPECT_EQ(PlacementEnvironmentLine::sanitized(QStringLiteral("\n\r")), QStringLiteral("__"));
    EXPECT_EQ(PlacementEnvironmentLine::sanitized(QStringLiteral("   ")), QStringLiteral("___"));
    EXPECT_EQ(PlacementEnvironmentLine::sanitized(QStringLiteral("x\u2028y\u3000z")), QStringLiteral("x_y_z"));
    EXPECT_EQ(PlacementEnvironmentLine::sanitized(QString()), QString());
}

// The match is exact and case-sensitive, so "Left" is as unknown as "top" or a missing value, and
// all three read as bottom.
TEST(DockPreferenceStateTest, UnknownOrientationReadsAsBottom)
{
    EXPECT_EQ(dockEdgeFromOrientation(QStringLiteral("left")), DockEdge::left);
    EXPECT_EQ(dockEdgeFromOrientation(QStringLiteral("right")), DockEdge::right);
    EXPECT_EQ(dockEdgeFromOrientation(QStringLiteral("top")), DockEdge::bottom);
    EXPECT_EQ(dockEdgeFromOrientation(QStringLiteral("Left")), DockEdge::bottom);
    EXPECT_EQ(dockEdgeFromOrientation(std::nullopt), DockEdge::bottom);
    const QMap<QString, QString> fields{{QStringLiteral("dock_autohide"), QStringLiteral("true")},
                                        {QStringLiteral("dock_edge"), QStringLiteral("right")}};
    EXPECT_EQ((DockPreferenceState{true, DockEdge::right}.fields()), fields);
}

TEST(PlacementShortfallTest, OnlyMoreThanTheToleranceIsAShortfall)
{
    // The target spans 100 to 900 across and 50 to 650 down. A shortfall is measured edge by edge,
    // as the distance by which the observed frame stays inside the target.
    const Rect target(100, 50, 800, 600);
    EXPECT_FALSE(PlacementShortfall::make(target, target));
    EXPECT_FALSE(PlacementShortfall::make(target, Rect(101, 50, 799, 600))) << "1.0 exactly";
    // This frame reaches past the target on all four sides, which makes the distances negative.
    // Reaching too far isn't a shortfall.
    EXPECT_FALSE(PlacementShortfall::make(target, Rect(90, 40, 900, 700))) << "overshooting";
    // The right edge lies at 100 + 798.99 = 898.99, which is 1.01 inside 900 and just over the
    // tolerance. The comparison allows for rounding, since 898.99 has no exact binary form.
    const auto short_ = PlacementShortfall::make(target, Rect(100, 50, 798.99, 600));
    ASSERT_TRUE(short_);
    EXPECT_NEAR(short_->right, 1.01, 1e-9);
    // The observed frame ends at 102 + 790 = 892 and 53 + 580 = 633. That leaves 900 - 892 = 8 on
    // the right and 650 - 633 = 17 at the bottom.
    const auto all = PlacementShortfall::make(target, Rect(102, 53, 790, 580));
    ASSERT_TRUE(all);
    EXPECT_EQ(all->description(), QStringLiteral("left=2.0,top=3.0,right=8.0,bottom=17.0"));
}

// One shortfall to test: onEdge is the gap on the side of the Dock, and elsewhere is the gap put
// on each of the other three sides.
struct DockMatchCase {
    DockEdge edge;
    double onEdge;
    double elsewhere;
    bool matches;
};

TEST(PlacementShortfallTest, DockMatchNeedsTheReservedRoomOnTheDockEdgeOnly)
{
    const DockMatchCase cases[] = {
        {DockEdge::bottom, 20.0, 0, true},   {DockEdge::bottom, 200.0, 1.0, true}, {DockEdge::bottom, 19.9, 0, false},
        {DockEdge::bottom, 200.1, 0, false}, {DockEdge::bottom, 60, 1.5, false},   {DockEdge::bottom, 60, -1.5, false},
        {DockEdge::left, 20.0, 0, true},     {DockEdge::left, 200.0, -1.0, true},  {DockEdge::left, 19.9, 0, false},
        {DockEdge::left, 200.1, 0, false},   {DockEdge::right, 20.0, 0, true},     {DockEdge::right, 200.0, 0, true},
        {DockEdge::right, 19.9, 0, false},   {DockEdge::right, 200.1, 0, false},
    };
    for (const auto &c : cases) {
        // Sets the four sides to the same gap, then overwrites the one on the Dock's side. The
        // conditional expression yields the field itself, which is why it can be assigned to.
        PlacementShortfall shortfall{c.elsewhere, c.elsewhere, c.elsewhere, c.elsewhere};
        (c.edge == DockEdge::left        ? shortfall.left
             : c.edge == DockEdge::right ? shortfall.right
                                         : shortfall.bottom) = c.onEdge;
        EXPECT_EQ(shortfall.matchesDockReservation({true, c.edge}), c.matches)
            << toString(c.edge).toStdString() << " " << c.onEdge << " elsewhere " << c.elsewhere;
        EXPECT_FALSE(shortfall.matchesDockReservation({false, c.edge})) << "a Dock that stays never matches";
    }
    // Room on another edge than the Dock's is no match.
    EXPECT_FALSE((PlacementShortfall{0, 0, 60, 0}.matchesDockReservation({true, DockEdge::bottom})));
}

TEST(PlacementDisplaySnapshotTest, DescribesEachDisplayInOrder)
{
    // The second display has no identifier and is described as unknown. Its placement area starts
    // at 100.25, which binary holds exactly, and the tie is printed as 100.2 and not 100.3.
    const QList<PlacementDisplaySnapshot> displays{
        {7u, Rect(0, 0, 100, 50), Rect(0, 10, 100, 40), Rect(0, 10, 100, 40)},
        {std::nullopt, Rect(100, 0, 10, 10), Rect(100, 0, 10, 10), Rect(100.25, 0, 10, 10)}};
    EXPECT_EQ(describeDisplays(displays),
              QStringLiteral("7:frame(x=0.0,y=0.0,w=100.0,h=50.0)visible(x=0.0,y=10.0,w=100.0,h=40.0)"
                             "placement(x=0.0,y=10.0,w=100.0,h=40.0);unknown:frame(x=100.0,y=0.0,w=10.0,h=10.0)"
                             "visible(x=100.0,y=0.0,w=10.0,h=10.0)placement(x=100.2,y=0.0,w=10.0,h=10.0)"));
    EXPECT_EQ(describeDisplays({}), QString());
    // Order is part of the value, so the same displays in another order count as a change.
    EXPECT_NE(displays, (QList<PlacementDisplaySnapshot>{displays[1], displays[0]}));
}

} // namespace
} // namespace Vorazar
