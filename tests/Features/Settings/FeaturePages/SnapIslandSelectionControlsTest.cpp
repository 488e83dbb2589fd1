/*
 * Drives the controls that remove, move and undo the selected island layout, wired to a test page
 * that keeps real page state and in-memory preferences. An action on the controls writes the
 * preferences, the page state hears of the change and decides whether the undo offer stays, and
 * the controls then show the result. The tests look at both ends: the stored names and page state
 * on one side, the buttons and texts on the other.
 */
#include "Features/SnapIsland/Settings/SnapIslandSelectionControls.h"

#include "Features/Settings/FeaturePages/SnapIslandTestPage.h"

#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>

namespace Vorazar {
namespace {

using enum WindowAction;

class SelectionControlsFixture : public ::testing::Test {
protected:
    // Stores the names, sets the selection and then builds the controls, so they start from
    // finished state. A second call replaces the controls but keeps the same page.
    void make(const QStringList &names, std::optional<WindowAction> selected = std::nullopt)
    {
        island.store(names);
        island.state.selectedIslandLayout = selected;
        controls = std::make_unique<SnapIslandSelectionControls>(
            SnapIslandSelectionControls::Services{island.preferences, island.scheduler, island.bindings()},
            island.environment());
    }

    QStringList stored() const { return island.stored(); }

    SnapIslandTestPage island;
    // Short names for parts of the island, which must be declared before them.
    SnapIslandPageState &page = island.state;
    PreferencesStore &preferences = island.preferences;
    // Declared last and so destroyed first, while the preferences, scheduler and bindings it was
    // given still exist.
    std::unique_ptr<SnapIslandSelectionControls> controls;
};

TEST_F(SelectionControlsFixture, ASingleLayoutCannotBeRemoved)
{
    make({"maximize"});
    EXPECT_FALSE(controls->removeButton()->isEnabled());
    EXPECT_EQ(controls->removeButton()->toolTip(), "Keep at least one layout in Snap Island");
    EXPECT_EQ(controls->positionButton()->count(), 1);
    EXPECT_EQ(controls->positionButton()->itemText(0), "1 of 1");
    // Calls the action directly, past the disabled button: it must refuse by itself and leave no
    // undo offer behind.
    controls->remove();
    EXPECT_EQ(stored(), QStringList{"maximize"});
    EXPECT_FALSE(page.removedIslandLayout);
}

TEST_F(SelectionControlsFixture, AMissingSelectionShowsAndActsOnTheFirstLayout)
{
    // Two ways to have no usable selection: none at all, and a layout that the island does not
    // show.
    for (const std::optional<WindowAction> selected : {std::optional<WindowAction>(), std::optional(leftThird)}) {
        make({"rightHalf", "maximize", "leftHalf"}, selected);
        EXPECT_EQ(controls->selectedTitle(), title(rightHalf));
        EXPECT_EQ(controls->positionButton()->currentIndex(), 0);
        EXPECT_EQ(page.selectedIslandLayout, selected); // shown, never written
        // Picks the third place. The move acts on rightHalf, the layout shown, and from then on
        // the selection is written to the page.
        emit controls->positionButton()->activated(2);
        EXPECT_EQ(stored(), (QStringList{"maximize", "leftHalf", "rightHalf"}));
        EXPECT_EQ(page.selectedIslandLayout, rightHalf);
        EXPECT_EQ(controls->positionButton()->currentIndex(), 2);
    }
}

TEST_F(SelectionControlsFixture, RemoveKeepsItsUndoOfferAndUndoRestoresTheStoredNames)
{
    // Shown as leftHalf, maximize, rightHalf. Removing maximize cleans the stored list down to two
    // names, and the undo must bring back all five.
    const QStringList original{"leftHalf", "bogus", "maximize", "maximize", "rightHalf"};
    make(original, maximize);
    // The controls are never shown here, so isVisible would be false in any case; isVisibleTo
    // tells whether the row itself is hidden.
    EXPECT_FALSE(controls->undoRow()->isVisibleTo(controls.get()));
    controls->removeButton()->click();
    EXPECT_EQ(stored(), (QStringList{"leftHalf", "rightHalf"}));
    ASSERT_TRUE(page.removedIslandLayout); // the page did not drop the fresh removal
    EXPECT_EQ(page.selectedIslandLayout, rightHalf);
    EXPECT_TRUE(controls->undoRow()->isVisibleTo(controls.get()));
    EXPECT_EQ(controls->undoText(), "Removed " + title(maximize));

    controls->undoButton()->click();
    EXPECT_EQ(stored(), original);
    EXPECT_EQ(page.selectedIslandLayout, maximize);
    EXPECT_FALSE(page.removedIslandLayout);
    EXPECT_FALSE(controls->undoRow()->isVisibleTo(controls.get()));
}

TEST_F(SelectionControlsFixture, UndoAfterAnotherChangeOnlyHidesTheRow)
{
    make({"leftHalf", "rightHalf", "maximize"}, rightHalf);
    controls->remove();
    // Copied now, because the next change to the preferences makes the page drop its offer.
    const SnapIslandLayoutRemoval removal = *page.removedIslandLayout;
    SnapIslandConfiguration scaled = preferences.snapIslandConfiguration.value();
    scaled.tileScale = 1.2;
    preferences.snapIslandConfiguration = scaled;
    // The page dropped it; pressing Undo on a kept offer changes nothing either.
    EXPECT_FALSE(page.removedIslandLayout);
    // Puts the old offer back by hand. The scale of 1.2 no longer matches the state after the
    // removal, so undo changes no names and just clears the offer.
    page.removedIslandLayout = removal;
    controls->undo();
    EXPECT_EQ(stored(), (QStringList{"leftHalf", "maximize"}));
    EXPECT_FALSE(page.removedIslandLayout);
}

TEST_F(SelectionControlsFixture, TwoRemovalsOfferToUndoTheSecond)
{
    make({"leftHalf", "rightHalf", "maximize", "topLeft"}, topLeft);
    controls->remove();
    EXPECT_EQ(page.selectedIslandLayout, maximize); // the new last layout
    // Removes maximize, which the first removal selected. Its offer replaces the one for topLeft,
    // so the undo brings back maximize while topLeft stays out.
    controls->remove();
    EXPECT_EQ(controls->undoText(), "Removed " + title(maximize));
    controls->undo();
    EXPECT_EQ(stored(), (QStringList{"leftHalf", "rightHalf", "maximize"}));
}

} // namespace
} // namespace Vorazar
