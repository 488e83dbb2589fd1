/*
 * Drives the menu's tile grid, tiling row, caption and key caps without a real menu and without
 * waiting in real time. The fixture supplies callbacks that answer for shortcuts and availability
 * and record the actions performed, plus one highlight object and one virtual scheduler handed to
 * the widgets. A test changes that state, calls refresh() or setState() where a widget has to take
 * it in, and then checks the buttons. Animations move on when the test advances the scheduler.
 */
#include "Shared/Interface/AccessibleValue.h"
#include "Features/Layouts/Views/CaptionRow.h"
#include "Features/Layouts/Views/KeyCombinationView.h"
#include "Features/Layouts/Views/LayoutGrid.h"
#include "Features/Layouts/Views/MenuActionHighlight.h"
#include "Features/Layouts/Views/MenuCaptions.h"
#include "Features/Layouts/Views/MenuGlyphButton.h"
#include "Features/Layouts/Views/TilingRow.h"
#include "Shared/VirtualScheduler.h"

#include <gtest/gtest.h>

#include <QGridLayout>

using namespace Vorazar;

namespace {

// The tests expect this to read "Ctrl+Alt+←" as text and to split into three tokens.
const ShortcutDefinition controlOptionLeft{123, ModifierFlag::control | ModifierFlag::option};

// The widgets are locals of the test bodies and so are destroyed before these members, which they
// reach by reference and through the callbacks.
class LayoutGridTest : public ::testing::Test {
protected:
    MenuGlyphActions actions()
    {
        // In order: the shortcut of an action, whether it is enabled, and what a click runs. The
        // lambdas look at the fixture when called, so a later change to `disabled` counts from the
        // next refresh.
        return {
            [this](WindowAction action) -> std::optional<ShortcutDefinition> {
                if (action == WindowAction::leftHalf || action == WindowAction::tileGrid)
                    return controlOptionLeft;
                return std::nullopt;
            },
            [this](WindowAction action) { return !disabled.contains(action); },
            [this](WindowAction action) { performed.append(action); },
        };
    }

    VirtualScheduler scheduler;
    MenuActionHighlight highlight;
    QList<WindowAction> performed;
    QSet<WindowAction> disabled;
};

TEST_F(LayoutGridTest, SixRowsInFiveEqualColumns)
{
    LayoutGrid grid(scheduler, highlight, nullptr, actions());
    ASSERT_EQ(grid.buttons().size(), 22);
    auto *layout = static_cast<QGridLayout *>(grid.layout());
    EXPECT_EQ(layout->rowCount(), 6);
    grid.resize(296, 300);
    // Qt settles the layout when the widget is shown; widths and positions read earlier would not
    // be the final ones.
    grid.show();
    // The last row holds two actions and leaves three columns empty; both keep a fifth.
    const int fifth = grid.button(WindowAction::leftHalf)->width();
    // Four gaps of 4 leave 280 of the 296 points, 56 for each column. The tolerance of 1 allows
    // for rounding to whole pixels.
    EXPECT_NEAR(fifth, (296 - 4 * 4) / 5.0, 1);
    EXPECT_EQ(grid.button(WindowAction::leftThreeQuarters)->width(), fifth);
    EXPECT_EQ(grid.button(WindowAction::rightThreeQuarters)->width(), fifth);
    // Equal x shows that the two tiles of the last row keep to the first two columns instead of
    // spreading over the row.
    EXPECT_EQ(grid.button(WindowAction::rightThreeQuarters)->x(), grid.button(WindowAction::rightHalf)->x());
    EXPECT_EQ(grid.button(WindowAction::center)->height(), 38) << "34 high with 2 above and below";

    MenuGlyphButton *left = grid.button(WindowAction::leftHalf);
    EXPECT_EQ(left->accessibleName(), QStringLiteral("Left Half"));
    EXPECT_EQ(left->accessibleDescription(), QStringLiteral("Applies this layout to the frontmost window"));
    EXPECT_EQ(AccessibleValue::read(*left), QStringLiteral("Ctrl+Alt+←")) << "the value assistive technology reads";
    EXPECT_EQ(left->toolTip(), QStringLiteral("Left Half · Ctrl+Alt+←"));
    MenuGlyphButton *maximize = grid.button(WindowAction::maximize);
    // Without a shortcut the tooltip is the title alone, with no separator, and the accessible
    // value is empty.
    EXPECT_EQ(maximize->toolTip(), QStringLiteral("Maximize"));
    EXPECT_TRUE(AccessibleValue::read(*maximize).isEmpty());

    left->click();
    EXPECT_EQ(performed, QList<WindowAction>{WindowAction::leftHalf});
    disabled.insert(WindowAction::center);
    // The button takes in the changed availability here; inserting into the set does not notify
    // it.
    grid.refresh();
    EXPECT_FALSE(grid.button(WindowAction::center)->isEnabled());
}

TEST_F(LayoutGridTest, DotHoverAndFocus)
{
    LayoutGrid grid(scheduler, highlight, nullptr, actions());
    MenuGlyphButton *left = grid.button(WindowAction::leftHalf);
    MenuGlyphButton *center = grid.button(WindowAction::center);
    MenuGlyphButton *maximize = grid.button(WindowAction::maximize);
    for (MenuGlyphButton *button : grid.buttons())
        EXPECT_FALSE(button->showsActiveDot()) << "no target, no dot";

    // The active action and the highlight are separate states: a highlight hides the dot but
    // leaves the action active, which is why the dot can return without a second call.
    grid.setActiveAction(WindowAction::leftHalf);
    EXPECT_TRUE(left->showsActiveDot());
    highlight.hover(WindowAction::leftHalf, true);
    EXPECT_TRUE(left->isHighlighted());
    EXPECT_FALSE(left->showsActiveDot()) << "no dot while highlighted";
    highlight.hover(WindowAction::leftHalf, false);
    EXPECT_TRUE(left->showsActiveDot()) << "the dot returns";

    // From A straight onto B, with A's leave arriving late.
    highlight.hover(WindowAction::leftHalf, true);
    highlight.hover(WindowAction::center, true);
    // A leave names the action it belongs to and clears the hover only if that action still holds
    // it. Here center has taken over, so the late leave of leftHalf changes nothing.
    highlight.hover(WindowAction::leftHalf, false);
    EXPECT_EQ(highlight.highlightedAction(), WindowAction::center);
    EXPECT_TRUE(center->isHighlighted());

    // Focus beats hover.
    highlight.setFocusedAction(WindowAction::maximize);
    EXPECT_TRUE(maximize->isHighlighted());
    // The hover on center has not ended; it is only outranked, and one button at a time is
    // highlighted.
    EXPECT_FALSE(center->isHighlighted());
}

TEST_F(LayoutGridTest, HighlightEasesOutOnTheSchedulerClockOrJumps)
{
    LayoutGrid grid(scheduler, highlight, nullptr, actions());
    MenuGlyphButton *left = grid.button(WindowAction::leftHalf);
    const QColor accent = left->palette().color(QPalette::Highlight);
    EXPECT_DOUBLE_EQ(left->borderOpacity(), 0.09);
    highlight.hover(WindowAction::leftHalf, true);
    EXPECT_DOUBLE_EQ(left->borderOpacity(), 0.09) << "the change starts from the old look";
    // At 0.05 s the border is between 0.09 and 0. By 0.15 s in total it must have landed exactly
    // on 0, so the animation may not last longer than that.
    scheduler.advance(0.05);
    EXPECT_GT(left->borderOpacity(), 0);
    EXPECT_LT(left->borderOpacity(), 0.09);
    scheduler.advance(0.1);
    EXPECT_DOUBLE_EQ(left->borderOpacity(), 0);
    EXPECT_EQ(left->plateColor().rgba(), accent.rgba());

    // Set before the hover ends, so the way back to 0.09 is complete at once with no advance of
    // the clock.
    grid.setReduceMotion(true);
    highlight.hover(WindowAction::leftHalf, false);
    EXPECT_DOUBLE_EQ(left->borderOpacity(), 0.09) << "no animation under reduced motion";
}

TEST_F(LayoutGridTest, TilingRowFollowsTheWindowCountAndAvailability)
{
    TilingRow row(scheduler, highlight, nullptr, actions());
    ASSERT_EQ(row.buttons().size(), 5);
    EXPECT_EQ(row.buttons()[0]->accessibleDescription(), QStringLiteral("Arranges every window on this display"));

    // The arguments are the window count, whether tiling is available, and whether the menu is
    // interactive. One window is too few to tile, so the row dims, but its drawings still use 2 as
    // the smallest count.
    row.setState(1, true, true);
    EXPECT_EQ(row.countCaption(), QStringLiteral("Needs two windows"));
    EXPECT_DOUBLE_EQ(row.rowOpacity(), 0.4);
    for (TilingRowButton *button : row.buttons()) {
        EXPECT_FALSE(button->isEnabled());
        EXPECT_EQ(button->windowCount(), 2) << "the drawings show two windows";
        EXPECT_FALSE(button->showsActiveDot());
    }

    row.setState(5, true, true);
    EXPECT_EQ(row.countCaption(), QStringLiteral("5 on this display"));
    EXPECT_DOUBLE_EQ(row.rowOpacity(), 1);
    EXPECT_EQ(row.buttons()[2]->windowCount(), 5);
    EXPECT_TRUE(row.buttons()[2]->isEnabled());
    row.buttons()[2]->click();
    // The button at index 2 is the grid, so reordering the row breaks this check.
    EXPECT_EQ(performed, QList<WindowAction>{WindowAction::tileGrid});

    // Unavailability takes the caption even though five windows would be enough.
    row.setState(5, false, true);
    EXPECT_EQ(row.countCaption(), QStringLiteral("Temporarily unavailable"));
    EXPECT_DOUBLE_EQ(row.rowOpacity(), 0.4);
    row.setState(5, true, false);
    EXPECT_DOUBLE_EQ(row.rowOpacity(), 0.4) << "dimmed while the menu is not interactive";
}

TEST(MenuCaptionsTest, CaptionTitles)
{
    // The count is added to the short title only for a tiling action with enough windows. With 1
    // window, or for an action that does not tile, the full title stands alone.
    EXPECT_EQ(MenuCaptions::captionTitle(WindowAction::tileGrid, 5),
              shortTitle(WindowAction::tileGrid) + QStringLiteral(" · 5 windows"));
    EXPECT_EQ(MenuCaptions::captionTitle(WindowAction::tileGrid, 1), title(WindowAction::tileGrid));
    EXPECT_EQ(MenuCaptions::captionTitle(WindowAction::leftHalf, 5), title(WindowAction::leftHalf));
    EXPECT_EQ(MenuCaptions::tilingCountCaption(false, 1), QStringLiteral("Temporarily unavailable"));
}

TEST(CaptionRowTest, ShowsTheHighlightedActionOrTheLastResult)
{
    CaptionRow caption(nullptr);
    EXPECT_EQ(caption.descriptionText(), QStringLiteral("Ready"));
    EXPECT_GE(caption.minimumHeight(), 28);
    caption.showAction(QStringLiteral("Left Half"), controlOptionLeft);
    EXPECT_EQ(caption.titleText(), QStringLiteral("Left Half"));
    EXPECT_TRUE(caption.descriptionText().isEmpty());
    // Stops the test here, since the next line dereferences the pointer. It is null whenever the
    // shown action has no shortcut.
    ASSERT_NE(caption.keyCombination(), nullptr);
    EXPECT_EQ(caption.keyCombination()->tokens(), (QStringList{"Ctrl", "Alt", "←"}));
    caption.showAction(QStringLiteral("Maximize"), std::nullopt);
    EXPECT_EQ(caption.keyCombination(), nullptr) << "no key caps without a shortcut";
}

TEST(KeyCombinationViewTest, OneCapPerToken)
{
    KeyCombinationView view(controlOptionLeft, nullptr);
    EXPECT_EQ(view.accessibleName(), QStringLiteral("Ctrl+Alt+←"));
    const QList<QRectF> caps = view.capRects();
    ASSERT_EQ(caps.size(), 3);
    for (qsizetype i = 0; i < caps.size(); ++i) {
        // At least 25 wide each, so three caps with two gaps of 3 take 81 or more.
        EXPECT_GE(caps[i].width(), 17 + 8);
        if (i > 0) {
            EXPECT_DOUBLE_EQ(caps[i].left() - caps[i - 1].right(), 3);
        }
    }
    // Rounded up, because cutting off a fraction would clip the last cap's edge.
    EXPECT_EQ(view.sizeHint().width(), int(std::ceil(caps.back().right())));
}

} // namespace
