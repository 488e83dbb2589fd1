/*
 * Checks the island's content view: its header texts, row labels, tiles and the motion of a
 * selection. The view observes the overlay model, so the tests change the model and read the
 * result from the view and its tiles. A click handler turns the view from a drag target into a set
 * of buttons, and a motion argument makes selection changes run over time. Without the motion
 * argument they take effect at once, which is why the earlier tests need no clock.
 */
#include "Features/SnapIsland/SnapIslandLayout.h"
#include "Features/SnapIsland/Views/SnapIslandView.h"
#include "Features/SnapIsland/Views/SnapLayoutTile.h"
#include "Features/SnapIsland/Views/SnapOverlayModel.h"

#include "Shared/VirtualScheduler.h"

#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

using namespace Vorazar;

namespace {

TEST(SnapIslandViewTest, HeaderFollowsTheSelection)
{
    SnapOverlayModel model;
    SnapIslandView view(model);
    EXPECT_EQ(view.headerTitle(), "Choose a layout");
    EXPECT_EQ(view.hint(), "Drag over a tile");
    model.setSelectedAction(WindowAction::leftHalf);
    EXPECT_EQ(view.headerTitle(), title(WindowAction::leftHalf));
    EXPECT_EQ(view.hint(), "Release to snap");
    const auto selected = std::ranges::count_if(view.tiles(), [](auto *t) { return t->isSelected(); });
    EXPECT_EQ(selected, 1);
    const auto it = std::ranges::find_if(view.tiles(), [](auto *t) { return t->isSelected(); });
    EXPECT_EQ((*it)->action(), WindowAction::leftHalf);
    // The full selected scale is there right after the change, since this view was given no
    // scheduler.
    EXPECT_DOUBLE_EQ((*it)->scale(), 1.045);
    EXPECT_EQ(view.size(), QSize(414, 190));
}

TEST(SnapIslandViewTest, WithAClickHandlerEveryTileIsAButtonThatSelectsOnce)
{
    SnapOverlayModel model;
    model.setSelectedAction(WindowAction::rightHalf);
    std::vector<WindowAction> selected;
    SnapIslandView view(model, [&](WindowAction a) { selected.push_back(a); });
    // The model has a selection here, which would otherwise give the release hint. The handler
    // takes precedence.
    EXPECT_EQ(view.hint(), "Click a layout to preview") << "whatever the selection";
    SnapLayoutTile *tile = view.tiles().at(2);
    EXPECT_EQ(tile->toolTip(), "Preview " + title(tile->action()));
    QTest::mouseClick(tile, Qt::LeftButton, {}, QPoint(10, 10));
    // Comparing the whole list checks the action and also that one click reports it exactly once.
    EXPECT_EQ(selected, std::vector<WindowAction>{tile->action()});
}

TEST(SnapIslandViewTest, RowLabelsNameTheDefaultRowsAndNumberOthers)
{
    SnapOverlayModel model;
    SnapIslandView view(model);
    EXPECT_EQ(view.rowLabels(), (QStringList{"Halves and corners", "Thirds", "Quarters"}));

    SnapIslandConfiguration custom;
    // Reversing the order changes what each row holds, so none matches a default row and all fall
    // back to numbers. The count of tiles stays at 7 + 6 + 6 = 19.
    std::ranges::reverse(custom.layoutNames);
    model.setConfiguration(custom);
    EXPECT_EQ(view.rowLabels(), (QStringList{"Layouts row 1", "Layouts row 2", "Layouts row 3"}));
    EXPECT_EQ(view.tiles().size(), 19);
}

TEST(SnapIslandViewTest, TilesScaleWithTheConfiguration)
{
    SnapOverlayModel model;
    SnapIslandConfiguration large;
    large.tileScale = 1.2;
    model.setConfiguration(large);
    SnapIslandView view(model);
    const SnapLayoutTile *tile = view.tiles().front();
    // The cell is 50 × 42 times 1.2, and the glyph is 10 smaller than the cell in both directions.
    EXPECT_DOUBLE_EQ(tile->cellSize().width, 60);
    EXPECT_DOUBLE_EQ(tile->cellSize().height, 50.4);
    EXPECT_DOUBLE_EQ(tile->glyphRect().width(), 50);
    EXPECT_DOUBLE_EQ(tile->glyphRect().height(), 40.4);
    // The configured size is already in the cell. This scale belongs to the selection alone, so an
    // unselected tile stays at 1.
    EXPECT_DOUBLE_EQ(tile->scale(), 1);
    // The drawn tiles sit where the layout's hit test finds them (y down in the view).
    const Size size = SnapIslandLayout::preferredSize({}, large);
    const Rect cell = SnapIslandLayout::cellFrame(0, 0, {0, 0, size.width, size.height}, {}, large);
    // The layout measures y upwards from the panel's bottom, so the tile's top in the view is the
    // height minus the cell's maxY. Widget positions are whole numbers, hence the rounding.
    EXPECT_EQ(tile->pos(), QPoint(int(std::lround(cell.minX())), int(std::lround(size.height - cell.maxY()))));
}

} // namespace

namespace {

TEST(SnapIslandViewMotionTest, SelectionAndTitleMoveOnSpringsUnlessMotionIsReduced)
{
    VirtualScheduler scheduler{1.0};
    bool reduceMotion = false;
    int frames = 0;
    SnapOverlayModel model;
    // The motion argument holds the clock, a reduce-motion query asked again for later changes,
    // and a callback run as the animation steps.
    SnapIslandView view(model, {}, {&scheduler, [&] { return reduceMotion; }, [&] { ++frames; }});
    // These pointers are used across several selection changes, so a selection must update the
    // existing tiles and not rebuild them.
    SnapLayoutTile *first = view.tiles().at(0);
    SnapLayoutTile *second = view.tiles().at(1);

    model.setSelectedAction(first->action());
    EXPECT_DOUBLE_EQ(first->scale(), 1) << "starts where it was";
    EXPECT_DOUBLE_EQ(view.titleProgress(), 0);
    scheduler.advance(0.05);
    EXPECT_GT(first->scale(), 1);
    EXPECT_GT(view.titleProgress(), 0);
    EXPECT_GT(frames, 0) << "each step reaches the host";
    scheduler.advance(1);
    EXPECT_DOUBLE_EQ(first->scale(), SnapLayoutTile::selectedScale);
    EXPECT_DOUBLE_EQ(view.titleProgress(), 1);

    // Moving on mid-way: the old tile shrinks from where it stands.
    model.setSelectedAction(second->action());
    // Short enough to catch the first tile between selected (1) and unselected (0).
    scheduler.advance(0.03);
    const double shrinking = first->selection();
    EXPECT_GT(shrinking, 0);
    EXPECT_LT(shrinking, 1);
    // Reselecting must continue from the shown value. Restarting from 0 or 1 would make the tile
    // jump.
    model.setSelectedAction(first->action());
    EXPECT_DOUBLE_EQ(first->selection(), shrinking) << "reversed from the shown value";

    // Affects changes made from now on: the first tile and the title jump to their ends, while the
    // second tile's spring, started earlier, runs on until the clock advances.
    reduceMotion = true;
    model.setSelectedAction(std::nullopt);
    EXPECT_DOUBLE_EQ(first->selection(), 0) << "at once";
    EXPECT_DOUBLE_EQ(view.titleProgress(), 1);
    scheduler.advance(1);
    EXPECT_DOUBLE_EQ(second->selection(), 0) << "its earlier change ran out";
    EXPECT_EQ(view.headerTitle(), "Choose a layout");
}

} // namespace
