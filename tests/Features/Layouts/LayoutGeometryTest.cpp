/*
 * Checks the geometry of window layouts in three parts: the exact frame of an action on a display,
 * the destination rounded to whole points together with the search for the layout a frame matches,
 * and the tiling of a display among several windows. Small helpers let results of different kinds
 * share one table, with frames compared within a tolerance and layouts and limits exactly. Bounds
 * or gaps that leave no room must end in nullopt or an empty list, whereas a negative or
 * not-a-number gap or tolerance counts as zero.
 */
#include "Features/Layouts/LayoutCalculator.h"
#include "Features/Layouts/LayoutCatalog.h"
#include "Features/Layouts/WindowLayoutDestination.h"
#include "Features/Layouts/WindowTilingCalculator.h"
#include "support/NumericValues.h"

#include <gtest/gtest.h>

#include <QSet>

#include <cmath>
#include <functional>
#include <limits>
#include <sstream>
#include <variant>

using namespace Vorazar;

namespace {

// Expected values built from this are not exact in binary, which is why frames are compared
// through near().
constexpr double third = 1.0 / 3;

// A result of any of the geometry functions: frames (an absent frame is an empty list), a matched
// layout, or a window limit.
using Outcome = std::variant<QList<Rect>, std::optional<WindowAction>, int>;

QList<Rect> listOf(std::optional<Rect> frame) { return frame ? QList<Rect>{*frame} : QList<Rect>{}; }

// Gives failure messages a readable result, since the test framework cannot print the variant's
// contents by itself.
std::string describe(const Outcome &outcome)
{
    std::ostringstream out;
    if (const auto *frames = std::get_if<QList<Rect>>(&outcome)) {
        out << "[";
        for (const Rect &frame : *frames)
            out << " " << qPrintable(toString(frame));
        out << " ]";
    } else if (const auto *action = std::get_if<std::optional<WindowAction>>(&outcome)) {
        // The first star reaches the optional behind the get_if pointer, the second the action
        // inside it. The text from qPrintable lives only until the end of this statement, so it
        // has to be streamed here and not kept.
        out << (*action ? qPrintable(toString(**action)) : "no layout");
    } else {
        out << std::get<int>(outcome);
    }
    return out.str();
}

// The tolerance is absolute and applies to each coordinate. A coordinate that is not a number
// makes its comparison false, so such a frame is near nothing, not even itself.
bool near(const Rect &a, const Rect &b)
{
    constexpr double epsilon = 1e-9;
    return std::abs(a.origin.x - b.origin.x) < epsilon && std::abs(a.origin.y - b.origin.y) < epsilon
        && std::abs(a.size.width - b.size.width) < epsilon && std::abs(a.size.height - b.size.height) < epsilon;
}

// Two frame lists are compared with tolerance; everything else uses the variant's own equality,
// where results of different kinds are unequal.
bool same(const Outcome &actual, const Outcome &expected)
{
    const auto *actualFrames = std::get_if<QList<Rect>>(&actual);
    const auto *expectedFrames = std::get_if<QList<Rect>>(&expected);
    if (!actualFrames || !expectedFrames)
        return actual == expected;
    // The sizes must be compared first: this form of std::equal takes no end for the second list
    // and would read past a shorter one.
    return actualFrames->size() == expectedFrames->size()
        && std::equal(actualFrames->begin(), actualFrames->end(), expectedFrames->begin(), near);
}

// An action without a frame leaves a null rectangle in its place, so two lists made with different
// gaps stay aligned action by action.
QList<Rect> allFixedFrames(const Rect &visibleFrame, double gap)
{
    QList<Rect> frames;
    for (WindowAction action : LayoutCatalog::grid)
        frames.append(LayoutCalculator::frame(action, visibleFrame, gap).value_or(Rect::null()));
    return frames;
}

const Rect display{100, 50, 1600, 1000}; // inset by a gap of 10: (110, 60, 1580, 980)

} // namespace

TEST(LayoutGeometry, EveryFixedLayoutOnAGappedDisplay)
{
    // The display inset by the gap of 10 is (110, 60, 1580, 980); cells are parted by 5 inside it.
    using enum WindowAction;
    // Two columns share 1580 - 5, so each is 787.5 wide; two rows share 980 - 5; four columns
    // share 1580 - 15, which gives 391.25.
    const double halfWidth = 787.5, halfHeight = 487.5, quarter = 391.25;
    // Three columns share 1580 - 10 = 1570. A two-thirds frame takes two of them and the 5
    // between, 2 * 1570 / 3 + 5, just as three quarters are 3 * 391.25 + 10 = 1183.75.
    const double oneThird = 1570 * third, twoThirds = 3140 * third + 5;
    struct Row {
        WindowAction action;
        Rect expected;
    };
    const Row rows[] = {
        {leftHalf, {110, 60, halfWidth, 980}},
        {rightHalf, {902.5, 60, halfWidth, 980}},
        {topHalf, {110, 60, 1580, halfHeight}},
        {bottomHalf, {110, 552.5, 1580, halfHeight}},
        {maximize, {110, 60, 1580, 980}},
        {center, {420, 190, 960, 720}}, // 72% and 78% of the area, capped at 960 x 720
        {topLeft, {110, 60, halfWidth, halfHeight}},
        {topRight, {902.5, 60, halfWidth, halfHeight}},
        {bottomLeft, {110, 552.5, halfWidth, halfHeight}},
        {bottomRight, {902.5, 552.5, halfWidth, halfHeight}},
        {leftQuarter, {110, 60, quarter, 980}},
        {centerLeftQuarter, {506.25, 60, quarter, 980}},
        {centerRightQuarter, {902.5, 60, quarter, 980}},
        {rightQuarter, {1298.75, 60, quarter, 980}},
        {leftThreeQuarters, {110, 60, 1183.75, 980}},
        {rightThreeQuarters, {506.25, 60, 1183.75, 980}},
        {leftThird, {110, 60, oneThird, 980}},
        {centerThird, {115 + oneThird, 60, oneThird, 980}},
        {rightThird, {1690 - oneThird, 60, oneThird, 980}},
        {leftTwoThirds, {110, 60, twoThirds, 980}},
        {centerTwoThirds, {900 - twoThirds / 2, 60, twoThirds, 980}},
        {rightTwoThirds, {1690 - twoThirds, 60, twoThirds, 980}},
    };
    // Collects the actions in the table so that the last loop can compare them with
    // hasFixedWindowFrame in both directions. A new fixed layout without a row fails there, and so
    // does a row for an action that has no fixed frame.
    QSet<WindowAction> covered;
    for (const Row &row : rows) {
        SCOPED_TRACE(toString(row.action).toStdString());
        covered.insert(row.action);
        const Outcome actual = listOf(LayoutCalculator::frame(row.action, display, 10));
        EXPECT_TRUE(same(actual, QList<Rect>{row.expected})) << "got " << describe(actual);
    }
    for (WindowAction action : allWindowActions)
        EXPECT_EQ(covered.contains(action), hasFixedWindowFrame(action)) << toString(action).toStdString();
}

TEST(LayoutGeometry, WorkedExamples)
{
    using namespace WindowLayoutDestination;
    using WindowTilingCalculator::tiles;
    using enum WindowAction;
    using enum WindowTilingArrangement;
    const auto layout = [](WindowAction action, Rect visibleFrame, double gap) {
        return listOf(LayoutCalculator::frame(action, visibleFrame, gap));
    };
    // The exact right edge 897.5 rounds to 898, so this is (110, 60, 788, 980).
    const Rect leftHalfSnapped = *quantizedFrame(leftHalf, display, 10);
    const Rect notchDisplay{0, 25, 1512, 919};
    // Its centre (756, 484.5) is exactly that of notchDisplay. Rounding the centred destination
    // moves the top from 284.5 to 285, so the window is half a point off at tolerance 0 and
    // matches at tolerance 1.
    const Rect centredWindow{506, 284.5, 500, 400};

    struct Case {
        const char *example;
        std::function<Outcome()> actual;
        Outcome expected;
    };
    // Each example is a function called in the loop below, under its own trace. The captured
    // locals are held by reference and outlive the table.
    const Case cases[] = {
        {"halves without a gap", [&] { return layout(leftHalf, display, 0) + layout(rightHalf, display, 0); },
         QList<Rect>{{100, 50, 800, 1000}, {900, 50, 800, 1000}}},
        {"negative gap counts as none", [&] { return allFixedFrames(display, -5); }, allFixedFrames(display, 0)},
        {"gap not a number counts as none", [&] { return allFixedFrames(display, notANumber); },
         allFixedFrames(display, 0)},
        {"center proportions of the inset area",
         [&] {
             // The inset area is 800 x 400, small enough that the caps play no part: 72% is 576
             // and 78% is 312, centred at 100 + 112 and 100 + 44.
             return layout(center, {0, 0, 1000, 600}, 100);
         },
         QList<Rect>{{212, 144, 576, 312}}},
        {"quantized snaps edges",
         [&] {
             // Edges are rounded, not sizes: 10.5 to 11 and 110.7 to 111 keep the width at 100,
             // while 20.4 to 20 and 70.6 to 71 stretch the height from 50.2 to 51.
             return QList<Rect>{quantized({10.5, 20.4, 100.2, 50.2})};
         },
         QList<Rect>{{11, 20, 100, 51}}},
        {"match exact", [&] { return matchingLayout(leftHalfSnapped, display, 10, 0); }, leftHalf},
        {"match moved within tolerance", [&] { return matchingLayout(leftHalfSnapped.offsetBy(1, 0), display, 10, 1); },
         leftHalf},
        {"moved beyond tolerance", [&] { return matchingLayout(leftHalfSnapped.offsetBy(1, 0), display, 10, 0); },
         std::optional<WindowAction>{}},
        {"negative tolerance as zero, exact", [&] { return matchingLayout(leftHalfSnapped, display, 10, -1); },
         leftHalf},
        {"negative tolerance as zero, moved",
         [&] { return matchingLayout(leftHalfSnapped.offsetBy(1, 0), display, 10, -1); },
         std::optional<WindowAction>{}},
        {"centred window within 1", [&] { return matchingLayout(centredWindow, notchDisplay, 8, 1); }, center},
        {"centred window, half a point off", [&] { return matchingLayout(centredWindow, notchDisplay, 8, 0); },
         std::optional<WindowAction>{}},
        {"grid of five",
         [&] {
             // Inside the inset of 10 there are 980 x 780. Three upper tiles share 980 - 10, two
             // lower ones 980 - 5, and the two rows 780 - 5, so the lower row starts at 10 + 387.5
             // + 5 = 402.5.
             return tiles(grid, 5, {0, 0, 1000, 800}, 10, 5);
         },
         QList<Rect>{{10, 10, 970 * third, 387.5},
                     {10 + 985 * third, 10, 970 * third, 387.5},
                     {10 + 1970 * third, 10, 970 * third, 387.5},
                     {10, 402.5, 487.5, 387.5},
                     {502.5, 402.5, 487.5, 387.5}}},
        {"main left with three",
         [&] {
             // The width acts as three columns of (1000 - 20) / 3 = 326.67. The main tile takes
             // two of them and the divider between, 663.33, and the other two windows share the
             // third column with 800 - 10 of height.
             return tiles(mainLeft, 3, {0, 0, 1000, 800}, 0, 10);
         },
         QList<Rect>{{0, 0, 1990 * third, 800},
                     {1000 - 980 * third, 0, 980 * third, 395},
                     {1000 - 980 * third, 405, 980 * third, 395}}},
        {"no windows",
         [&] {
             return tiles(columns, 0, {0, 0, 1000, 800}, 0, 0);
         },
         QList<Rect>{}},
        {"negative inset",
         [&] {
             return tiles(columns, 2, {0, 0, 1000, 800}, -1, 0);
         },
         QList<Rect>{}},
        {"infinite width",
         [&] {
             return tiles(columns, 2, {0, 0, infinite, 800}, 0, 0);
         },
         QList<Rect>{}},
        {"eight columns under 80 wide",
         [&] {
             // Even without gaps 600 / 8 is only 75 wide, below the 80 that a tile needs here, so
             // no tiles are returned at all instead of ones that are too narrow.
             return WindowTilingCalculator::frames(columns, 8, {0, 0, 600, 800}, 8);
         },
         QList<Rect>{}},
        {"limit 4", [] { return WindowTilingCalculator::windowLimit(4); }, 4},
        {"limit 2.5 rounds up", [] { return WindowTilingCalculator::windowLimit(2.5); }, 3},
        {"limit 1 raised to 2", [] { return WindowTilingCalculator::windowLimit(1); }, 2},
        {"limit 12 lowered to 8", [] { return WindowTilingCalculator::windowLimit(12); }, 8},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.example);
        const Outcome actual = c.actual();
        EXPECT_TRUE(same(actual, c.expected)) << "got " << describe(actual) << ", expected " << describe(c.expected);
    }
}

TEST(LayoutGeometry, GapReachingHalfTheDisplayGivesNoFrame)
{
    const Rect wide{0, 0, 1000, 200};
    for (WindowAction action : LayoutCatalog::grid) {
        SCOPED_TRACE(toString(action).toStdString());
        // An inset of 100 from both sides of a height of 200 leaves 0, although 800 of the width
        // would remain: one exhausted axis is enough.
        EXPECT_EQ(LayoutCalculator::frame(action, wide, 100), std::nullopt); // exactly half the height
        EXPECT_EQ(LayoutCalculator::frame(action, wide, 150), std::nullopt); // beyond it
        EXPECT_EQ(LayoutCalculator::frame(action, wide, infinite), std::nullopt);
        EXPECT_EQ(LayoutCalculator::frame(action, Rect::null(), 0), std::nullopt);
        EXPECT_EQ(WindowLayoutDestination::frame(action, {0, 0, 50, 50}, wide, 100), std::nullopt);

        // The other side of the limit: 200 - 2 * 99.5 leaves a height of 1, and layouts that split
        // this height must still get a positive part of it.
        const auto justFits = LayoutCalculator::frame(action, wide, 99.5);
        ASSERT_TRUE(justFits.has_value());
        EXPECT_TRUE(justFits->isFinite());
        EXPECT_GT(justFits->width(), 0);
        EXPECT_GT(justFits->height(), 0);
    }
    // Not even a tolerance of 1000 may produce a match when the gap leaves no layout to compare
    // with.
    EXPECT_EQ(WindowLayoutDestination::matchingLayout({0, 0, 1000, 200}, {0, 0, 1000, 200}, 100, 1000), std::nullopt);
    EXPECT_TRUE(WindowLayoutDestination::tilingFrames(WindowTilingArrangement::rows, 1, wide, 100).isEmpty());
}

TEST(LayoutGeometry, NoFrameForActionsWithoutGeometry)
{
    for (WindowAction action : allWindowActions) {
        // Actions with a fixed frame belong to the first test. Together the two tests go through
        // allWindowActions completely.
        if (hasFixedWindowFrame(action))
            continue;
        SCOPED_TRACE(toString(action).toStdString());
        EXPECT_EQ(LayoutCalculator::frame(action, display, 10), std::nullopt);
        EXPECT_EQ(WindowLayoutDestination::frame(action, {0, 0, 500, 400}, display, 10), std::nullopt);
    }
}

TEST(LayoutGeometry, EveryLayoutMatchesItsOwnDestination)
{
    // Odd sizes and a gap with a fraction, so every edge is snapped.
    const Rect visibleFrame{0, 25, 1511, 917};
    for (WindowAction action : LayoutCatalog::grid) {
        SCOPED_TRACE(toString(action).toStdString());
        // The window's own size matters for center only, which keeps it instead of using the fixed
        // proportions.
        const auto destination = WindowLayoutDestination::frame(action, {300, 300, 640, 480}, visibleFrame, 7.5);
        ASSERT_TRUE(destination.has_value());
        // At tolerance 0 the match must round exactly as the destination did. Here the left edge
        // 7.5 becomes 8 and the top 32.5 becomes 33, so any difference in rounding between the two
        // shows up.
        EXPECT_EQ(WindowLayoutDestination::matchingLayout(*destination, visibleFrame, 7.5, 0), action);
    }
}

TEST(LayoutGeometry, MatchingPrefersDeclarationOrderAndCenterLast)
{
    using WindowLayoutDestination::matchingLayout;
    // This is (110, 60, 788, 488). The left half differs from it only in its height of 980, by
    // 492, which the tolerance of 500 used below just covers.
    const Rect topLeft = *WindowLayoutDestination::quantizedFrame(WindowAction::topLeft, display, 10);
    EXPECT_EQ(matchingLayout(topLeft, display, 10, 0), WindowAction::topLeft);
    // Wide enough to take the bottom edge in: leftHalf comes first.
    EXPECT_EQ(matchingLayout(topLeft, display, 10, 500), WindowAction::leftHalf);

    // Centred whatever its size, but not when wider than the room between the gaps.
    EXPECT_EQ(matchingLayout({700, 400, 400, 300}, display, 10, 0), WindowAction::center);
    // Also centred at x 900, but 1600 wide where the gaps leave 1600 - 20 = 1580.
    EXPECT_EQ(matchingLayout({100, 400, 1600, 300}, display, 10, 0), std::nullopt);
    // A tolerance that is not a number counts as zero, and an exactly centred window still
    // matches.
    EXPECT_EQ(matchingLayout({700, 400, 400, 300}, display, 10, notANumber), WindowAction::center);
    // In the frame itself a value that is not a number rules out a match, whatever the tolerance.
    EXPECT_EQ(matchingLayout({700, 400, notANumber, 300}, display, 10, 1000), std::nullopt);
    EXPECT_EQ(matchingLayout(Rect::null(), display, 10, 1000), std::nullopt);
}

TEST(LayoutGeometry, CenterKeepsTheWindowSize)
{
    using WindowLayoutDestination::frame;
    // The display's centre is (900, 550), so the origin is 900 - 250 and 550 - 200.
    EXPECT_EQ(frame(WindowAction::center, {0, 0, 500, 400}, display, 10), Rect(650, 350, 500, 400));
    // No larger than the visible frame less twice the gap.
    EXPECT_EQ(frame(WindowAction::center, {0, 0, 3000, 2000}, display, 10), Rect(110, 60, 1580, 980));
    // Halves snap away from zero.
    EXPECT_EQ(frame(WindowAction::center, {0, 0, 501, 401}, display, 10), Rect(650, 350, 501, 401));
    EXPECT_EQ(frame(WindowAction::center, Rect::null(), display, 10), std::nullopt);
    // Other layouts ignore the window's size. The width is 788 because the right edge 897.5 rounds
    // up to 898.
    EXPECT_EQ(frame(WindowAction::leftHalf, {0, 0, 500, 400}, display, 10), Rect(110, 60, 788, 980));
}

TEST(LayoutGeometry, QuantizedEdgesKeepNeighboursTouching)
{
    using WindowLayoutDestination::quantized;
    // Halves go away from zero below it too: -10.5 to -11 and -5.5 to -6 keep the width of 5,
    // while -2.5 to -3 and 2.5 to 3 make the height 6.
    EXPECT_EQ(quantized({-10.5, -2.5, 5, 5}), Rect(-11, -3, 5, 6));
    EXPECT_EQ(quantized({0, 0, notANumber, 10}), Rect(0, 0, 0, 10));

    // The gap of 7 leaves 987 x 686, which many of the counts do not divide evenly, so rounding
    // has real work to do.
    const Rect visibleFrame{0, 0, 1001, 700};
    for (auto arrangement : allWindowTilingArrangements) {
        for (int count = 1; count <= 8; ++count) {
            SCOPED_TRACE(QStringLiteral("%1 x %2").arg(toString(arrangement)).arg(count).toStdString());
            const QList<Rect> frames = WindowLayoutDestination::tilingFrames(arrangement, count, visibleFrame, 7);
            ASSERT_EQ(frames.size(), count);
            for (const Rect &frame : frames) {
                EXPECT_EQ(frame, frame.integral());
                // Rounding must not push a tile into the outer gap. The gap and the visible frame
                // are whole numbers, so the rounded outer edges can lie exactly on this border.
                EXPECT_TRUE(visibleFrame.insetBy(7, 7).contains(frame));
            }
        }
    }
}

TEST(WindowTilingCalculator, GridPutsExtraWindowsInUpperRows)
{
    struct Case {
        int count;
        QList<int> perRow;
    };
    // In these cases the first row holds the square root of the count, rounded up, and no row is
    // longer than the one above it: 7 gives 3, 2, 2. The count of 10 shows that tiles does not
    // apply the limit of 8 that windowLimit does.
    const Case cases[] = {{1, {1}},    {2, {2}},       {3, {2, 1}},    {4, {2, 2}},
                          {5, {3, 2}}, {7, {3, 2, 2}}, {8, {3, 3, 2}}, {10, {4, 3, 3}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.count);
        const QList<Rect> tiles =
            WindowTilingCalculator::tiles(WindowTilingArrangement::grid, c.count, {0, 0, 1200, 900}, 0, 4);
        QList<int> perRow;
        // Lies above every tile, so the first one opens a row and perRow.back() is not reached on
        // an empty list.
        double rowTop = -1;
        for (const Rect &tile : tiles) {
            // Rows are recognised by a change of top edge. This relies on tiles coming row by row
            // and on neighbours in a row having exactly the same top.
            if (tile.minY() != rowTop) {
                perRow.append(0);
                rowTop = tile.minY();
            }
            ++perRow.back();
        }
        EXPECT_EQ(perRow, c.perRow);
    }
}

TEST(WindowTilingCalculator, MainRightAndFitting)
{
    using WindowTilingCalculator::tiles;
    const QList<Rect> mainRight = tiles(WindowTilingArrangement::mainRight, 3, {0, 0, 1000, 800}, 0, 10);
    ASSERT_EQ(mainRight.size(), 3);
    // The main tile stays first in the list although it stands on the right, at 1000 - 663.33 =
    // 336.67; the side column begins at 0.
    EXPECT_NEAR(mainRight[0].minX(), 1000 - 1990 * third, 1e-9);
    EXPECT_EQ(mainRight[1].minX(), 0);
    // A single window gets the whole inset area, with no main share and no divider taken off.
    EXPECT_EQ(tiles(WindowTilingArrangement::mainRight, 1, {0, 0, 1000, 800}, 10, 10),
              QList<Rect>{Rect(10, 10, 980, 780)});
    // Dividers that eat the whole width leave no tile.
    EXPECT_TRUE(tiles(WindowTilingArrangement::columns, 3, {0, 0, 100, 800}, 0, 50).isEmpty());
    EXPECT_TRUE(tiles(WindowTilingArrangement::rows, 2, {0, 0, 100, 800}, 0, notANumber).isEmpty());
    // An inset of 50 on both sides uses up the width of 100 even without dividers.
    EXPECT_TRUE(tiles(WindowTilingArrangement::columns, 2, {0, 0, 100, 800}, 50, 0).isEmpty());
}

TEST(WindowTilingCalculator, WindowLimitOfOddPreferences)
{
    using WindowTilingCalculator::windowLimit;
    // Not-a-number compares false with both limits, so a plain clamp would let it through; it has
    // to end at the lower limit.
    EXPECT_EQ(windowLimit(notANumber), 2);
    EXPECT_EQ(windowLimit(infinite), 8);
    EXPECT_EQ(windowLimit(-infinite), 2);
    EXPECT_EQ(windowLimit(7.5), 8);
    EXPECT_EQ(windowLimit(-3.5), 2);
    // This value does not fit an int, and converting it would be undefined behaviour, so the
    // result of 8 depends on capping it as a double first.
    EXPECT_EQ(windowLimit(1e300), 8);
}
