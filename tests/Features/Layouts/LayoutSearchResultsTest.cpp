/*
 * Checks how LayoutSearchResults narrows the layout page to a query and a scope, and which action
 * it then selects. The constructor does the filtering: the scope decides which groups can appear,
 * and the trimmed query must occur as one piece, ignoring case, in a phrase of an entry. The first
 * test compares every group and option flag with a table; the second passes a current pick to
 * selectedAction and checks that it stays only while it is visible.
 */
#include "Features/Layouts/LayoutSearchResults.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace Vorazar {
namespace {

using A = WindowAction;
using Scope = LayoutSearchResults::Scope;
using Arrangement = WindowTilingArrangement;

// One query with the complete result expected for it. All groups and flags are spelled out, so a
// query that matches too much fails just like one that matches too little.
struct SearchCase {
    const char *name;
    QString text;
    Scope scope;
    QList<QList<WindowAction>> gridRows;
    QList<WindowTilingArrangement> arrangements;
    QList<WindowAction> workspaceActions;
    bool spacing;
    bool tiledWindows;
    bool arrowKeys;
    bool isEmpty;
};

// Order counts here, because the lists are compared element by element and a selection without a
// visible pick takes the first entry left.
const QList<QList<WindowAction>> everyGridRow{
    {A::leftHalf, A::rightHalf, A::topHalf, A::bottomHalf, A::maximize},
    {A::topLeft, A::topRight, A::bottomLeft, A::bottomRight, A::center},
    {A::leftThird, A::centerThird, A::rightThird},
    {A::leftTwoThirds, A::centerTwoThirds, A::rightTwoThirds},
    {A::leftQuarter, A::centerLeftQuarter, A::centerRightQuarter, A::rightQuarter},
    {A::leftThreeQuarters, A::rightThreeQuarters},
};
const QList<WindowTilingArrangement> everyArrangement{Arrangement::columns, Arrangement::rows, Arrangement::grid,
                                                      Arrangement::mainLeft, Arrangement::mainRight};
const QList<WindowAction> everyWorkspaceAction{A::nextDisplay, A::previousDisplay, A::hideAll, A::hideOthers};

TEST(LayoutSearchResultsTest, FiltersActionsAndOptionRowsByQueryAndScope)
{
    // With an empty query the scope alone decides: layouts gives the grid, workspace actions and
    // arrow key options, tiling gives the arrangements and tiled window options. The spacing
    // options appear in the whole-page scope only, which is why "gap" finds nothing under layouts.
    const SearchCase cases[] = {
        {"spaces and line breaks are an empty query", QStringLiteral(" \n\t "), Scope::all, everyGridRow,
         everyArrangement, everyWorkspaceAction, true, true, true, false},
        {"empty, layouts scope",
         QString(),
         Scope::layouts,
         everyGridRow,
         {},
         everyWorkspaceAction,
         false,
         false,
         true,
         false},
        {"empty, tiling scope",
         QStringLiteral("  "),
         Scope::tiling,
         {},
         everyArrangement,
         {},
         false,
         true,
         false,
         false},
        {"third keeps thirds and two-thirds",
         QStringLiteral("third"),
         Scope::all,
         {{A::leftThird, A::centerThird, A::rightThird}, {A::leftTwoThirds, A::centerTwoThirds, A::rightTwoThirds}},
         {},
         {},
         false,
         false,
         false,
         false},
        {"HALF ignores case, hits Half width",
         QStringLiteral("HALF"),
         Scope::all,
         {{A::leftHalf, A::rightHalf, A::topHalf, A::bottomHalf}},
         {},
         {},
         false,
         false,
         true,
         false},
        {"tile on tiling keeps every arrangement",
         QStringLiteral("tile"),
         Scope::tiling,
         {},
         everyArrangement,
         {},
         false,
         true,
         false,
         false},
        {"gap on layouts: the spacing flag stays off",
         QStringLiteral("gap"),
         Scope::layouts,
         {},
         {},
         {},
         false,
         false,
         false,
         true},
        {"gap on the whole page", QStringLiteral("gap"), Scope::all, {}, {}, {}, true, false, false, false},
        {"window gap is no phrase's substring",
         QStringLiteral("window gap"),
         Scope::all,
         {},
         {},
         {},
         false,
         false,
         false,
         true},
        {"width hits only the arrow keys", QStringLiteral("width"), Scope::all, {}, {}, {}, false, false, true, false},
        {"left right is kept whole", QStringLiteral("left right"), Scope::all, {}, {}, {}, false, false, true, false},
        {"trimmed, inner space kept",
         QStringLiteral("  main left "),
         Scope::all,
         {},
         {Arrangement::mainLeft},
         {},
         false,
         false,
         false,
         false},
        {"display",
         QStringLiteral("display"),
         Scope::layouts,
         {},
         {},
         {A::nextDisplay, A::previousDisplay},
         false,
         false,
         false,
         false},
        {"accents are not folded", QStringLiteral("th\u00efrd"), Scope::all, {}, {}, {}, false, false, false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const LayoutSearchResults results(c.text, c.scope);
        // Filtering works inside a row and keeps the row structure: "half" takes maximize out of
        // the first row and leaves the other four together, while "third" keeps two separate rows.
        EXPECT_EQ(results.gridRows, c.gridRows);
        EXPECT_EQ(results.arrangements, c.arrangements);
        EXPECT_EQ(results.workspaceActions, c.workspaceActions);
        EXPECT_EQ(results.includesSpacingOptions, c.spacing);
        EXPECT_EQ(results.includesTiledWindowOptions, c.tiledWindows);
        EXPECT_EQ(results.includesArrowKeyOptions, c.arrowKeys);
        // isEmpty must count the option flags too: "width" leaves all three lists empty, yet the
        // arrow key options still make it a hit.
        EXPECT_EQ(results.isEmpty(), c.isEmpty);
        // A row that loses all its actions has to disappear instead of staying behind as an empty
        // row.
        for (const auto &row : results.gridRows)
            EXPECT_FALSE(row.isEmpty());
    }
}

TEST(LayoutSearchResultsTest, SelectionKeepsAVisiblePickElseTheFirstVisibleAction)
{
    struct Case {
        const char *name;
        QString text;
        Scope scope;
        std::optional<WindowAction> current;
        std::optional<WindowAction> expected;
    };
    // The fallback goes through the visible entries in page order. "hide" has no match in the
    // grid, so the first matching workspace action, hideAll, is chosen. On the tiling page an
    // arrangement is returned as its window action, columns as tileColumns. When nothing is
    // visible the result is std::nullopt, even with a current pick.
    const Case cases[] = {
        {"hidden pick falls back to the first match", QStringLiteral("half"), Scope::all, A::maximize, A::leftHalf},
        {"visible pick stays", QStringLiteral("half"), Scope::all, A::bottomHalf, A::bottomHalf},
        {"no pick", QStringLiteral("third"), Scope::all, std::nullopt, A::leftThird},
        {"nothing visible", QStringLiteral("zzz"), Scope::all, A::leftHalf, std::nullopt},
        {"tiling page ignores a layout pick", QString(), Scope::tiling, A::leftHalf, A::tileColumns},
        {"tiling pick", QStringLiteral("grid"), Scope::tiling, std::nullopt, A::tileGrid},
        {"workspace after the grid", QStringLiteral("hide"), Scope::layouts, std::nullopt, A::hideAll},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LayoutSearchResults(c.text, c.scope).selectedAction(c.current), c.expected);
    }
}

} // namespace
} // namespace Vorazar
