/*
 * Pins down the fixed tables behind the window actions: their raw values, order, titles, kinds and
 * groupings, and their mapping to tiling arrangements. Most checks run over the complete lists, so
 * a new action is covered by the round trips but also shifts the counts and indexes written here.
 * The numbers depend on one another: 24 layouts, 5 tilings and 4 workspace actions make up the 33.
 */
#include "Features/Layouts/LayoutCatalog.h"
#include "Features/Layouts/WindowAction.h"
#include "Features/Layouts/WindowTilingArrangement.h"

#include <QHash>

#include <gtest/gtest.h>

#include <algorithm>

using namespace Vorazar;

// Encoding and decoding must return the same action, and the hash of an action must equal that of
// its raw value under the same seed. Decoding takes no near matches: other capitals, the display
// title, one letter more and one letter less all give nullopt.
TEST(WindowAction, RawValuesDecodeExactly)
{
    for (WindowAction action : allWindowActions) {
        SCOPED_TRACE(toString(action).toStdString());
        EXPECT_EQ(windowActionFromRawValue(rawValue(action)), action);
        EXPECT_EQ(qHash(action, 7u), qHash(rawValue(action), 7u)); // keys agree with stored raw values
    }
    EXPECT_EQ(windowActionFromRawValue(u"leftHalf"), WindowAction::leftHalf);
    for (const char16_t *wrong : {u"LeftHalf", u"Left Half", u"", u"leftHalf1", u"leftHal"}) {
        SCOPED_TRACE(QString::fromUtf16(wrong).toStdString());
        EXPECT_EQ(windowActionFromRawValue(wrong), std::nullopt);
    }
}

TEST(WindowAction, DeclarationOrderAndTexts)
{
    ASSERT_EQ(allWindowActions.size(), 33u);
    EXPECT_EQ(allWindowActions.front(), WindowAction::leftHalf);
    // Index 24 is the place right after the 24 window layouts.
    EXPECT_EQ(allWindowActions[24], WindowAction::tileColumns);
    EXPECT_EQ(allWindowActions.back(), WindowAction::hideOthers);

    EXPECT_EQ(rawValue(WindowAction::centerTwoThirds), u"centerTwoThirds");
    EXPECT_EQ(title(WindowAction::previousDisplay), u"Previous Display");
    EXPECT_EQ(shortTitle(WindowAction::previousDisplay), u"Prev Display");
    EXPECT_EQ(shortTitle(WindowAction::tileGrid), u"Grid");
    // An action without a short form of its own falls back to its full title.
    EXPECT_EQ(shortTitle(WindowAction::centerThird), title(WindowAction::centerThird));
    // Two actions may share an image, so an image does not identify an action.
    EXPECT_EQ(systemImage(WindowAction::nextDisplay), systemImage(WindowAction::cycleRightSplit));
}

TEST(WindowAction, KindFlags)
{
    EXPECT_TRUE(isWindowLayout(WindowAction::cycleLeftSplit));
    EXPECT_TRUE(isSplitCycle(WindowAction::cycleLeftSplit));
    // A split cycle counts as a layout but has no single frame. That is the difference between the
    // 24 layouts and the 22 with a fixed frame below.
    EXPECT_FALSE(hasFixedWindowFrame(WindowAction::cycleLeftSplit));

    const auto count = [](auto predicate) { return std::ranges::count_if(allWindowActions, predicate); };
    EXPECT_EQ(count(hasFixedWindowFrame), 22);
    EXPECT_EQ(count(isWindowLayout), 24);
    EXPECT_EQ(count(isWindowTiling), 5);
    EXPECT_EQ(count([](WindowAction a) { return kind(a) == WindowActionKind::workspace; }), 4);
    EXPECT_TRUE(isWindowTiling(WindowAction::tileMainRight));
    EXPECT_FALSE(isWindowLayout(WindowAction::nextDisplay));
}

TEST(WindowTilingArrangement, MapsToAndFromTilingActions)
{
    for (WindowTilingArrangement arrangement : allWindowTilingArrangements) {
        SCOPED_TRACE(toString(arrangement).toStdString());
        EXPECT_TRUE(isWindowTiling(action(arrangement)));
        EXPECT_EQ(windowTilingArrangementFromAction(action(arrangement)), arrangement);
        EXPECT_EQ(windowTilingArrangementFromRawValue(rawValue(arrangement)), arrangement);
        EXPECT_EQ(qHash(arrangement, 7u), qHash(rawValue(arrangement), 7u));
    }
    // An action that does not tile has no arrangement, so callers must expect nullopt.
    EXPECT_EQ(windowTilingArrangementFromAction(WindowAction::maximize), std::nullopt);
    EXPECT_EQ(windowTilingArrangementFromAction(WindowAction::tileMainRight), WindowTilingArrangement::mainRight);
    EXPECT_EQ(windowTilingArrangementFromRawValue(u"Grid"), std::nullopt);
    EXPECT_EQ(representativeWindowCount(WindowTilingArrangement::grid), 4);
    EXPECT_EQ(representativeWindowCount(WindowTilingArrangement::mainLeft), 3);
}

TEST(LayoutCatalog, ListsAndFamilyTitles)
{
    using namespace LayoutCatalog;
    // The 33 actions without the two split cycles. Leaving those out also moves tileColumns from
    // index 24 to 22.
    EXPECT_EQ(shortcutAssignableActions.size(), 31u);
    EXPECT_FALSE(std::ranges::any_of(shortcutAssignableActions, isSplitCycle));
    EXPECT_TRUE(std::ranges::all_of(grid, hasFixedWindowFrame));
    EXPECT_EQ(grid[9], WindowAction::center); // after the five halves and the four corners
    EXPECT_EQ(shortcutAssignableActions[22], WindowAction::tileColumns);
    EXPECT_EQ(shortcutAssignableActions.back(), WindowAction::hideOthers);

    const std::array centerFirst{WindowAction::center, WindowAction::leftHalf};
    // The leading action names the family, so the leftHalf behind it does not matter. An empty
    // list falls back to the same title as a tiling action.
    EXPECT_EQ(familyTitle(centerFirst), u"Corners & center");
    EXPECT_EQ(familyTitle(threeQuarterActions), u"Three-quarter widths");
    EXPECT_EQ(familyTitle(std::array{WindowAction::tileGrid}), u"Layouts");
    EXPECT_EQ(familyTitle({}), u"Layouts");
}
