/*
 * Checks the island's sizing, tile placement, hit testing, reveal frames, and the reordering and
 * removal of layouts. Tile frames and hit tests must agree, so the hit test cases are built from a
 * frame that the layout itself returned. Most expectations rest on one set of measures: tiles of
 * 50 × 42 with gaps of 6, a margin of 14 at the sides and 12 at the bottom, and a header of 32
 * with a gap of 8 under it. The configuration is a plain value, so the tests derive changed copies
 * and compare them whole.
 */
#include "Features/SnapIsland/SnapIslandLayout.h"
#include "support/NumericValues.h"

#include <gtest/gtest.h>

#include <limits>

using namespace Vorazar;

namespace {
using enum WindowAction;

// Changes the names alone and leaves other settings at their defaults. Names are stored as given,
// so a test can pass duplicates or unknown ones.
SnapIslandConfiguration withLayouts(QStringList names)
{
    SnapIslandConfiguration configuration;
    configuration.layoutNames = std::move(names);
    return configuration;
}
} // namespace

TEST(SnapIslandLayout, PreferredSize)
{
    const SnapIslandConfiguration standard;
    const SnapIslandPresentation notch{180, 37, true};
    // Width is the widest row, 7 × 50 + 6 × 6 = 386, plus 28 for the sides. Height is 32 + 8 +
    // three rows of 42 with two gaps of 6 + 12 = 190, and a connector adds its own height.
    EXPECT_EQ(SnapIslandLayout::preferredSize(SnapIslandPresentation::floating(), standard), (Size{414, 190}));
    EXPECT_EQ(SnapIslandLayout::preferredSize(notch, standard), (Size{414, 227}));
    // A single tile would fit in far less, but the island stays wider than the notch it hangs
    // from, here by 76. Without a notch the width stops at 300.
    EXPECT_EQ(SnapIslandLayout::preferredSize({500, 30, true}, withLayouts({"leftHalf"})).width, 576);
    EXPECT_EQ(SnapIslandLayout::preferredSize({}, withLayouts({"leftHalf"})), (Size{300, 32 + 8 + 42 + 12}));
}

TEST(SnapIslandLayout, CellFrames)
{
    const SnapIslandConfiguration standard;
    const Rect panel(1000, 500, 414, 190);
    const SnapIslandPresentation floating;
    // Row 0: 7 tiles, 386 wide, centred: starts 14 in; first tile under header and gap.
    EXPECT_EQ(SnapIslandLayout::cellFrame(0, 0, panel, floating, standard), Rect(1014, 500 + 190 - 40 - 42, 50, 42));
    EXPECT_EQ(SnapIslandLayout::cellFrame(0, 6, panel, floating, standard), Rect(1014 + 6 * 56, 608, 50, 42));
    // Row 1: 6 tiles, 330 wide.
    EXPECT_EQ(SnapIslandLayout::cellFrame(1, 0, panel, floating, standard), Rect(1042, 608 - 48, 50, 42));
    // Hanging from a notch pushes the rows down by the connector height.
    EXPECT_EQ(SnapIslandLayout::cellFrame(0, 0, panel, {180, 37, true}, standard), Rect(1014, 571, 50, 42));
    // Indices past the end of a row, past the last row or below zero give a null rect instead of
    // reading out of range.
    for (const auto &[row, column] : {std::pair{0, 7}, {1, 6}, {3, 0}, {-1, 0}, {0, -1}})
        EXPECT_TRUE(SnapIslandLayout::cellFrame(row, column, panel, floating, standard).isNull());
}

TEST(SnapIslandLayout, HitTest)
{
    const SnapIslandConfiguration standard;
    const Rect panel(0, 0, 414, 190);
    const SnapIslandPresentation floating;
    const Rect first = SnapIslandLayout::cellFrame(0, 0, panel, floating, standard); // (14, 108, 50, 42)
    struct Case {
        const char *name;
        Point point;
        std::optional<WindowAction> expected;
    };
    // Tiles grow by 3 pt on each side, half the gap, so neighbours meet without a dead strip. The
    // grown area includes its minimum edges and excludes its maximum ones: at x 67 the right tile
    // wins, and at y 105 the row above wins, because y grows upwards. The growth also ends at 3 pt
    // on the outside, which leaves the margins and the header without an action.
    const Case cases[] = {
        {"inside the first tile", {first.midX(), first.midY()}, leftHalf},
        {"2 pt right of a tile, in the gap", {first.maxX() + 2, first.midY()}, leftHalf},
        {"on the shared boundary: the right tile", {first.maxX() + 3, first.midY()}, rightHalf},
        {"3 pt left of the first tile: outside the growth", {first.minX() - 3.01, first.midY()}, std::nullopt},
        {"header band", {207, 175}, std::nullopt},
        {"between rows, nearer the row below", {67, first.minY() - 4}, leftThird},
        {"between rows on the boundary: the row above", {first.midX(), first.minY() - 3}, leftHalf},
        {"bottom margin", {207, 2}, std::nullopt},
        {"outside the panel", {-1, 120}, std::nullopt},
        {"panel max edge is outside", {414, 120}, std::nullopt},
        {"NaN point", {notANumber, notANumber}, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SnapIslandLayout::action(c.point, panel, floating, standard), c.expected);
    }
}

TEST(SnapIslandRevealGeometry, InterpolatesFromTheStartFrame)
{
    const Rect rect(100, 0, 400, 200);
    const SnapIslandPresentation notch{180, 37, true};
    const Rect notchStart(210, 0, 180, 37);
    const Rect barStart(116, 0, 368, 8);
    struct Case {
        double progress;
        SnapIslandPresentation presentation;
        Rect expected;
    };
    // Without a notch the start is a bar 8 high and 92 % wide: 0.92 × 400 = 368, centred at 100 +
    // 16 = 116. Half way, the width is (368 + 400) / 2 = 384 and the height (8 + 200) / 2 = 104.
    // Progress is clamped to 0 to 1, and NaN counts as 0, so a bad value shows the closed shape.
    const Case cases[] = {
        {0, notch, notchStart},
        {-1, notch, notchStart},
        {notANumber, notch, notchStart},
        {1, notch, rect},
        {1.5, notch, rect},
        {0, {}, barStart},
        {notANumber, {}, barStart},
        {1, {}, rect},
        {0.5, {}, Rect(108, 0, 384, 104)},
        {0, {600, 300, true}, rect}, // a notch larger than the rect is cut to it
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.progress);
        EXPECT_EQ(SnapIslandRevealGeometry::frame(rect, c.presentation, c.progress), c.expected);
    }
}

TEST(SnapIslandLayoutOrder, Moving)
{
    const QList<WindowAction> list{leftHalf, rightHalf, maximize};
    // The index is the place the action has in the finished list, so 2 puts it last of three. An
    // index out of range, the current index or an action not in the list returns the list
    // unchanged.
    EXPECT_EQ(SnapIslandLayoutOrder::moving(leftHalf, 2, list), (QList<WindowAction>{rightHalf, maximize, leftHalf}));
    EXPECT_EQ(SnapIslandLayoutOrder::moving(maximize, 0, list), (QList<WindowAction>{maximize, leftHalf, rightHalf}));
    EXPECT_EQ(SnapIslandLayoutOrder::moving(leftHalf, 3, list), list);
    EXPECT_EQ(SnapIslandLayoutOrder::moving(leftHalf, -1, list), list);
    EXPECT_EQ(SnapIslandLayoutOrder::moving(rightHalf, 1, list), list);
    EXPECT_EQ(SnapIslandLayoutOrder::moving(center, 0, list), list);
}

TEST(SnapIslandLayoutRemoval, RemoveAndUndo)
{
    const auto configuration = withLayouts({"rightHalf", "nonsense", "leftHalf", "rightHalf", "maximize"});
    const auto removal = SnapIslandLayoutRemoval::removing(leftHalf, configuration);
    ASSERT_TRUE(removal.has_value());
    // Removing also tidies the list: the unknown name and the second rightHalf go with leftHalf.
    // Undo still has to bring back the untidied original.
    EXPECT_EQ(removal->configurationAfterRemoval.layoutNames, QStringList({"rightHalf", "maximize"}));
    EXPECT_TRUE(removal->canUndo(removal->configurationAfterRemoval));
    EXPECT_EQ(removal->restoring(removal->configurationAfterRemoval), configuration);

    auto changed = removal->configurationAfterRemoval;
    changed.tileScale = 1.1;
    // Undo is offered only while the configuration equals the one the removal produced, so it
    // cannot overwrite a later change, not even one to another setting.
    EXPECT_FALSE(removal->canUndo(changed));
    EXPECT_EQ(removal->restoring(changed), std::nullopt);

    EXPECT_EQ(SnapIslandLayoutRemoval::removing(maximize, withLayouts({"maximize", "topHalf"})), std::nullopt);
    EXPECT_EQ(SnapIslandLayoutRemoval::removing(center, configuration), std::nullopt);
}
