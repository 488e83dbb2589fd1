/*
 * Checks the settings layouts as plain geometry, without any widgets: children are functions that
 * answer an offered width with a size. Each case places such children in a rectangle, asks the
 * same layout for the size it needs, and compares both with numbers worked out by hand. Many
 * widths sit exactly on a threshold or one below it, so a changed gap, minimum or comparison shows
 * up as a failed case.
 */
#include "Features/Settings/Views/SettingsLayoutMetrics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace Vorazar {
namespace {

// A child of fixed ideal size that takes any width it is offered.
SettingsChildMeasure fixed(double width, double height)
{
    // Without an offer the child answers its ideal width; its height stays the same at any width.
    return [width, height](std::optional<double> offered) { return QSizeF(offered.value_or(width), height); };
}

// A text of one line of `ideal` width that wraps into lines of `line` height.
SettingsChildMeasure wrapping(double ideal, double line)
{
    return [ideal, line](std::optional<double> offered) {
        const double width = offered.value_or(ideal);
        // Rounds up to whole lines: an ideal of 1000 at width 346 gives ceil(2.89) = 3 lines, 60
        // high with lines of 20. The lower bound of 1 avoids dividing by zero at width 0.
        return QSizeF(width, std::ceil(ideal / std::max(width, 1.0)) * line);
    };
}

// Puts the size last in the list, so that one comparison covers both the placements and the size.
QList<QRectF> withSize(SettingsPlacements placements, QSizeF size)
{
    placements.append(QRectF(QPointF(0, 0), size));
    return placements;
}

// Each case yields the placements followed by the reported size (as a rect at the origin).
struct Case {
    std::string name;
    // A function rather than a finished list, so the layout runs inside the loop, under the trace
    // that names the case.
    std::function<QList<QRectF>()> actual;
    QList<QRectF> expected;
};

TEST(SettingsLayoutMetricsTest, ColumnsRowsActionsGridsChoicesAndPageColumnPlaceTheirChildrenAndMeasureTheirSize)
{
    // Two columns of 340 with 24 between them need 2 * 340 + 24 = 704; one less and they are
    // stacked.
    const SettingsColumnsLayout columns;
    const SettingsChildren two = {fixed(100, 50), fixed(100, 80)};
    const SettingsControlRowLayout row{180, 16};
    const SettingsActionLayout action;
    const SettingsChildren buttons = {fixed(100, 30), fixed(100, 30), fixed(100, 30)};
    // Tiles are at least 104 wide and 8 apart, so five need 5 * 104 + 4 * 8 = 552. At 551 four
    // remain, each (551 - 3 * 8) / 4 = 131.75 wide. At 1000 there are still five, though nine
    // would fit. The metrics cases carry the column count and tile width in a QSizeF.
    const SettingsTileGridMetrics grid;
    const SettingsChoicesLayout choices{160, 8};
    const SettingsChildren three = {fixed(50, 40), fixed(50, 60), fixed(50, 40)};
    const SettingsPageColumnLayout page;

    const Case cases[] = {
        {"columns at 704: two of 340",
         [&] {
             return withSize(columns.place({0, 0, 704, 80}, two), columns.sizeThatFits(704, two));
         },
         {{0, 0, 340, 50}, {364, 0, 340, 80}, {0, 0, 704, 80}}},
        {"columns at 703: stacked 24 apart",
         [&] {
             // The stacked height is 50 + 24 + 80 = 154.
             return withSize(columns.place({0, 0, 703, 154}, two), columns.sizeThatFits(703, two));
         },
         {{0, 0, 703, 50}, {0, 74, 703, 80}, {0, 0, 703, 154}}},
        {"columns without a width",
         [&] { return withSize({}, columns.sizeThatFits(std::nullopt, two)); },
         {{0, 0, 704, 80}}},
        {"control row: a switch beside the label",
         [&] {
             // The label gets 400 - 38 - 16 = 346. The switch is the taller of the two and sets
             // the row's height of 22, while the label stays at the top.
             const SettingsChildren c = {wrapping(200, 20), fixed(38, 22)};
             return withSize(row.place({0, 0, 400, 22}, c), row.sizeThatFits(400, c));
         },
         {{0, 0, 346, 20}, {362, 0, 38, 22}, {0, 0, 400, 22}}},
        {"control row: a wide control goes under the label",
         [&] {
             // Beside the control the label would have only 400 - 300 - 16 = 84, so the control
             // moves below it, 8 further down: 20 + 8 = 28, and 28 + 30 = 58 in all.
             const SettingsChildren c = {wrapping(200, 20), fixed(300, 30)};
             return withSize(row.place({0, 0, 400, 58}, c), row.sizeThatFits(400, c));
         },
         {{0, 0, 400, 20}, {0, 28, 300, 30}, {0, 0, 400, 58}}},
        {"control row: a control wider than the row is proposed the row",
         [&] {
             const SettingsChildren c = {wrapping(200, 20), fixed(500, 30)};
             return withSize(row.place({0, 0, 400, 58}, c), row.sizeThatFits(400, c));
         },
         {{0, 0, 400, 20}, {0, 28, 400, 30}, {0, 0, 400, 58}}},
        {"control row: a multi-line label, the control centred against it",
         [&] {
             // At 346 the label wraps into three lines, 60 high, and the control is centred on it
             // at (60 - 22) / 2 = 19.
             const SettingsChildren c = {wrapping(1000, 20), fixed(38, 22)};
             return withSize(row.place({0, 0, 400, 60}, c), row.sizeThatFits(400, c));
         },
         {{0, 0, 346, 60}, {362, 19, 38, 22}, {0, 0, 400, 60}}},
        {"control row without a width or with an infinite one answers 400",
         [&] {
             // Both results are sizes; the first is wrapped in a rectangle to travel in the list
             // of placements.
             const SettingsChildren c = {wrapping(200, 20), fixed(38, 22)};
             return withSize({QRectF(QPointF(), row.sizeThatFits(INFINITY, c))}, row.sizeThatFits(std::nullopt, c));
         },
         {{0, 0, 400, 22}, {0, 0, 400, 22}}},
        {"control row: one child takes the full width",
         [&] {
             const SettingsChildren c = {fixed(50, 20)};
             return withSize(row.place({0, 0, 300, 20}, c), row.sizeThatFits(300, c));
         },
         {{0, 0, 300, 20}, {0, 0, 300, 20}}},
        {"control row: three children, zero size and nothing placed",
         [&] {
             // The row lays out one or two children. For three it places none, so the list holds
             // just the empty size.
             return withSize(row.place({0, 0, 300, 20}, three), row.sizeThatFits(300, three));
         },
         {{0, 0, 0, 0}}},
        {"action row at 250: two lines",
         [&] {
             // The third button would end at 3 * 100 + 2 * 8 = 316, past 250, so it starts a
             // second line at 30 + 8 = 38.
             return withSize(action.place({0, 0, 250, 68}, buttons), action.sizeThatFits(250, buttons));
         },
         {{0, 0, 100, 30}, {108, 0, 100, 30}, {0, 38, 100, 30}, {0, 0, 250, 68}}},
        {"action row at 316: one line ending at 316",
         [&] {
             // Ending exactly at the row's width still counts as fitting.
             return withSize(action.place({0, 0, 316, 30}, buttons), action.sizeThatFits(316, buttons));
         },
         {{0, 0, 100, 30}, {108, 0, 100, 30}, {216, 0, 100, 30}, {0, 0, 316, 30}}},
        {"action row: a button wider than the row sits alone at the row's width",
         [&] {
             const SettingsChildren c = {fixed(50, 30), fixed(300, 30)};
             return withSize(action.place({0, 0, 200, 68}, c), action.sizeThatFits(200, c));
         },
         {{0, 0, 50, 30}, {0, 38, 200, 30}, {0, 0, 200, 68}}},
        {"tile grid at 552: 5 columns of 104",
         [&] { return withSize({}, QSizeF(grid.metrics(552, {}).columns, grid.metrics(552, {}).tileWidth)); },
         {{0, 0, 5, 104}}},
        {"tile grid at 551: 4 columns of 131.75",
         [&] { return withSize({}, QSizeF(grid.metrics(551, {}).columns, grid.metrics(551, {}).tileWidth)); },
         {{0, 0, 4, 131.75}}},
        {"tile grid at 100: 1 column of 100",
         [&] { return withSize({}, QSizeF(grid.metrics(100, {}).columns, grid.metrics(100, {}).tileWidth)); },
         {{0, 0, 1, 100}}},
        {"tile grid at 1000: 5 columns of 193.6",
         [&] { return withSize({}, QSizeF(grid.metrics(1000, {}).columns, grid.metrics(1000, {}).tileWidth)); },
         {{0, 0, 5, 193.6}}},
        {"tile grid: 7 tiles in two rows, the short row left-aligned",
         [&] {
             SettingsChildren tiles;
             // The last tile is taller and sets the height of its whole row, so tile 5 is 70 high
             // as well. The total is 40 + 8 + 70 = 118.
             for (int i = 0; i < 7; ++i)
                 tiles.append(fixed(50, i == 6 ? 70 : 40));
             const SettingsPlacements all = grid.place({0, 0, 552, 118}, tiles);
             return withSize({all[4], all[5], all[6]}, grid.sizeThatFits(552, tiles));
         },
         {{448, 0, 104, 40}, {0, 48, 104, 70}, {112, 48, 104, 70}, {0, 0, 552, 118}}},
        {"tile grid without tiles or a width",
         [&] { return withSize({}, grid.sizeThatFits(std::nullopt, {})); },
         {{0, 0, 552, 0}}},
        {"choices at 496: one row of 160, as tall as the tallest",
         [&] {
             // Three tiles of 160 with two gaps of 8 need exactly 496.
             return withSize(choices.place({0, 0, 496, 60}, three), choices.sizeThatFits(496, three));
         },
         {{0, 0, 160, 60}, {168, 0, 160, 60}, {336, 0, 160, 60}, {0, 0, 496, 60}}},
        {"choices at 495: a column of full-width tiles with their own heights",
         [&] {
             // Stacked, the tiles keep their own heights: 40 + 8 + 60 + 8 + 40 = 156.
             return withSize(choices.place({0, 0, 495, 156}, three), choices.sizeThatFits(495, three));
         },
         {{0, 0, 495, 40}, {0, 48, 495, 60}, {0, 116, 495, 40}, {0, 0, 495, 156}}},
        {"choices: no width is 400, a negative one 0",
         [&] {
             // The fallback of 400 is below 496, so it gives the height of the stacked form. A
             // negative width is raised to 0 and stacks too.
             return withSize({QRectF(QPointF(), choices.sizeThatFits(std::nullopt, three))},
                             choices.sizeThatFits(-5, three));
         },
         {{0, 0, 400, 156}, {0, 0, 0, 156}}},
        {"page column on a wide page: 1100 wide, centred",
         [&] {
             // The column is centred at (2000 - 1100) / 2 = 450, and a padding of 24 above and
             // below makes 100 + 48 = 148.
             return withSize(page.place({0, 0, 2000, 148}, {fixed(10, 100)}),
                             page.sizeThatFits(2000, {fixed(10, 100)}));
         },
         {{450, 24, 1100, 100}, {0, 0, 2000, 148}}},
        {"page column on a narrow page keeps its padding",
         [&] {
             return withSize(page.place({0, 0, 600, 148}, {fixed(10, 100)}), page.sizeThatFits(600, {fixed(10, 100)}));
         },
         {{24, 24, 552, 100}, {0, 0, 600, 148}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Comparing whole lists also catches a missing or extra placement. QRectF compares its
        // coordinates approximately, so a value such as 193.6 need not match to the last bit.
        EXPECT_EQ(c.actual(), c.expected);
    }
}

} // namespace
} // namespace Vorazar
