/*
 * Checks where two panes go and how much room they need, side by side or stacked. Each pane gives
 * a flag for the left column and a height for a given width; results keep the order of the panes.
 */
#include "Features/EdgeSnap/Settings/SnapZoneEditorLayout.h"
#include "support/NumericValues.h"

#include <gtest/gtest.h>

using namespace Vorazar;

namespace {

// The Edge Snap page: a 250-high map, 400 wide.
const SnapZoneEditorLayout pageEditorLayout{400, 24, 16};

// The editor grows taller when narrow; the practice pane is 330 high whatever its width.
QList<SnapZoneEditorLayout::Pane> editorThenPractice()
{
    return {{false, [](double w) { return w >= 440 ? 300.0 : 420.0; }}, {true, [](double) { return 330.0; }}};
}

} // namespace

// 864 is 400 for the map column, a 24 gap and 440 for the other.
TEST(SnapZoneEditorLayout, ColumnsFrom864)
{
    EXPECT_DOUBLE_EQ(SnapZoneEditorLayout::columnWidth(400), 864);
    EXPECT_TRUE(pageEditorLayout.usesColumns(864));
    EXPECT_FALSE(pageEditorLayout.usesColumns(863.9));

    const auto panes = editorThenPractice();
    EXPECT_EQ(pageEditorLayout.place(Rect(10, 20, 900, 0), panes),
              (QList<Rect>{Rect(434, 20, 476, 300), Rect(10, 20, 400, 330)}));
    EXPECT_EQ(pageEditorLayout.sizeThatFits(900.0, panes), (Size{900, 330}));

    EXPECT_EQ(pageEditorLayout.place(Rect(10, 20, 863.9, 0), panes),
              (QList<Rect>{Rect(10, 20, 863.9, 300), Rect(10, 336, 863.9, 330)}));
    // Stacked, the heights and the 16 gap add up: 300 + 16 + 330 = 646. At width 300 the editor
    // needs 420, giving 766.
    EXPECT_EQ(pageEditorLayout.sizeThatFits(863.9, panes), (Size{863.9, 646}));
    EXPECT_EQ(pageEditorLayout.sizeThatFits(300.0, panes), (Size{300, 766}));
}

TEST(SnapZoneEditorLayout, ProposalsWithoutAUsableWidth)
{
    const auto panes = editorThenPractice();
    for (const std::optional<double> width :
         {std::optional<double>(), std::optional(infinite), std::optional(notANumber)}) {
        EXPECT_EQ(pageEditorLayout.sizeThatFits(width, panes), (Size{864, 330}));
    }
    // A negative width counts as 0, not as missing, so the panes stack.
    EXPECT_EQ(pageEditorLayout.sizeThatFits(-5.0, panes), (Size{0, 766}));
    EXPECT_EQ(pageEditorLayout.sizeThatFits(500.0, {}), (Size{500, 0}));
    EXPECT_EQ(pageEditorLayout.sizeThatFits(std::nullopt, {}), (Size{864, 0}));
    EXPECT_TRUE(pageEditorLayout.place(Rect(0, 0, 900, 0), {}).isEmpty());
}
