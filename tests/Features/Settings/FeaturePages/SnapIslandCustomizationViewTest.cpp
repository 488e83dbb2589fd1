/*
 * Exercises the Snap Island customization view against a test page that holds the preferences, the
 * page state and the scheduler. The tests change the stored configuration or act on a control,
 * then compare the view, the stored configuration and the page state with each other. The view
 * follows preference changes by itself, while changes to the page state are picked up on a refresh
 * or when a new view is made. The view is never shown, so visibility is asked relative to it.
 */
#include "Features/SnapIsland/Settings/SnapIslandCustomizationView.h"

#include "Features/SnapIsland/Settings/SnapIslandActivationSlider.h"
#include "Features/SnapIsland/Settings/SnapIslandEditing.h"
#include "Features/SnapIsland/Settings/SnapIslandSelectionControls.h"
#include "Features/Settings/FeaturePages/SnapIslandTestPage.h"
#include "Features/Settings/Views/SettingsChoicePicker.h"
#include "Features/Settings/Views/SettingsDisclosureGroup.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace Vorazar {
namespace {

using enum WindowAction;

class CustomizationViewFixture : public ::testing::Test {
protected:
    // Builds a view over the same page, so what an earlier view stored is still there. The new
    // view is complete before the old one is destroyed, which means that both exist for a moment.
    // The notch flag is set on a copy of the bindings and does not carry over to the next call.
    void make(bool inPractice = false, InterfaceContrast contrast = {}, bool displaysCanHaveNotch = true)
    {
        SnapIslandPageBindings bindings = island.bindings();
        bindings.displaysCanHaveNotch = displaysCanHaveNotch;
        view = std::make_unique<SnapIslandCustomizationView>(
            SnapIslandCustomizationView::Services{island.preferences, island.scheduler, bindings},
            island.environment(contrast), nullptr, inPractice);
    }

    // Every text the view shows now.
    QStringList shownTexts() const
    {
        QStringList texts;
        for (const QLabel *label : view->findChildren<QLabel *>()) {
            // isVisible() would be false for every label, because the view itself is not on
            // screen. isVisibleTo tells whether the label would appear if the view did.
            if (label->isVisibleTo(view.get()) && !label->text().isEmpty())
                texts << label->text();
        }
        return texts;
    }

    // The actions in the order of the tiles, which is the order the tests compare.
    QList<WindowAction> tileActions() const
    {
        QList<WindowAction> actions;
        for (const SnapIslandLayoutTile *tile : view->tiles())
            actions << tile->action();
        return actions;
    }

    // Asks the tiles themselves, not the page state, because the two may differ: a tile can be
    // marked while the state names a layout that is not in the island. Gives an empty optional if
    // no tile is marked.
    std::optional<WindowAction> checkedTile() const
    {
        for (const SnapIslandLayoutTile *tile : view->tiles()) {
            if (tile->isSelectedTile())
                return tile->action();
        }
        return std::nullopt;
    }

    SnapIslandConfiguration configuration() const { return island.preferences.snapIslandConfiguration.value(); }

    // Declared before the view, so it is destroyed after it: the view is built from this page's
    // preferences and scheduler.
    SnapIslandTestPage island;
    std::unique_ptr<SnapIslandCustomizationView> view;
};

TEST_F(CustomizationViewFixture, TheAddMenuOffersWhatIsMissingAndAppendsIt)
{
    make();
    // The default configuration already holds all 19 layouts, so there is nothing left to add.
    EXPECT_FALSE(view->addMenuButton().isEnabled());
    EXPECT_EQ(view->addMenuButton().toolTip(), "All layouts are already included");
    EXPECT_EQ(view->editingTitle(), "Edit layouts (19)");

    QStringList eighteen = SnapIslandConfiguration::defaultLayoutNames();
    // With one name taken out, the menu must offer just that one.
    eighteen.removeOne("maximize");
    island.store(eighteen);
    EXPECT_TRUE(view->addMenuButton().isEnabled());
    EXPECT_EQ(view->addMenuButton().toolTip(), "Add a layout at the end of the island");
    ASSERT_EQ(view->addMenu().actions().size(), 1);
    EXPECT_EQ(view->addMenu().actions().first()->text(), title(maximize));
    EXPECT_EQ(view->editingTitle(), "Edit layouts (18)");

    // The layout goes to the end, not back to its default place, and becomes the selected one both
    // in the tiles and in the page state.
    view->addMenu().actions().first()->trigger();
    EXPECT_EQ(view->editingTitle(), "Edit layouts (19)");
    ASSERT_EQ(view->tiles().size(), 19);
    EXPECT_EQ(view->tiles().last()->action(), maximize);
    EXPECT_EQ(view->tiles().last()->accessibleDescription(), "Position 19 of 19");
    EXPECT_EQ(checkedTile(), maximize);
    EXPECT_EQ(island.state.selectedIslandLayout, maximize);
}

TEST_F(CustomizationViewFixture, InvalidStoredNamesShowOnlyTheirValidFirstOccurrences)
{
    // Only two of the five names survive: "bogus" and "tileGrid" are not accepted as island
    // layouts, and the second "rightHalf" is a repeat.
    island.store({"rightHalf", "bogus", "tileGrid", "rightHalf", "leftHalf"});
    island.state.selectedIslandLayout = leftThird; // not in the island
    make();
    EXPECT_EQ(tileActions(), (QList<WindowAction>{rightHalf, leftHalf}));
    // The selected layout is not in the island, so the first tile is marked instead. This is for
    // display only: the page state keeps leftThird.
    EXPECT_EQ(checkedTile(), rightHalf);
    EXPECT_EQ(island.state.selectedIslandLayout, leftThird);
    // An edit writes the cleaned list with the new layout at its end, so the rejected names leave
    // the store here and not when the view opens.
    view->add(maximize);
    EXPECT_EQ(island.stored(), (QStringList{"rightHalf", "leftHalf", "maximize"}));
}

TEST_F(CustomizationViewFixture, RestoringLayoutsAsksInAWindowModalSheetAndKeepsTheRest)
{
    make();
    EXPECT_FALSE(view->restoreLayoutsButton().isEnabled());
    QStringList reordered = SnapIslandConfiguration::defaultLayoutNames();
    // Moves the first name to the end. The set of names is still the default one, so a different
    // order alone must enable the restore button.
    reordered.move(0, 18);
    SnapIslandConfiguration changed = configuration();
    changed.layoutNames = reordered;
    // Changed as well so that the test can show the restore leaving everything but the layouts
    // alone.
    changed.tileScale = 1.2;
    changed.triggerWidth = 400;
    island.preferences.snapIslandConfiguration = changed;
    ASSERT_TRUE(view->restoreLayoutsButton().isEnabled());

    view->restoreLayoutsButton().click();
    QMessageBox *sheet = view->restoreConfirmation();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_EQ(sheet->text(), "Restore default Snap Island layouts?");
    QAbstractButton *cancel = nullptr;
    QAbstractButton *restore = nullptr;
    // Sorts the buttons by text, since their order is up to the platform. Whatever is not Cancel
    // lands in the other pointer, and its text is checked below.
    for (QAbstractButton *button : sheet->buttons())
        (button->text() == "Cancel" ? cancel : restore) = button;
    ASSERT_TRUE(cancel && restore);
    EXPECT_EQ(restore->text(), "Restore Default Layouts");
    cancel->click();
    EXPECT_EQ(island.stored(), reordered);

    // Cancelling closed the first question without a change, so the sheet is asked for again and
    // fetched anew.
    view->restoreLayoutsButton().click();
    for (QAbstractButton *button : view->restoreConfirmation()->buttons()) {
        if (button->text() == "Restore Default Layouts")
            button->click();
    }
    // The expected result is the changed configuration with only its layouts put back: the scale
    // of 1.2 and the width of 400 must still be there.
    changed.layoutNames = SnapIslandConfiguration::defaultLayoutNames();
    EXPECT_EQ(configuration(), changed);
    EXPECT_EQ(island.state.selectedIslandLayout, leftHalf);
    EXPECT_FALSE(view->restoreLayoutsButton().isEnabled());
}

// One key press on a tile and what it should cause. The last field is how often the page is asked
// to edit the position, which is 1 for a plain Return and 0 otherwise.
struct TileKeyCase {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    bool enabled;
    bool selects;
    int editPositionCalls;
};

TEST_F(CustomizationViewFixture, PlainSpaceSelectsAndPlainReturnAlsoAsksForThePositionPopUp)
{
    // Return from the number pad carries KeypadModifier and still counts as plain. Shift, Control,
    // Alt or Meta makes the tile leave the key alone.
    const TileKeyCase cases[] = {
        {Qt::Key_Space, Qt::NoModifier, true, true, 0},       {Qt::Key_Return, Qt::NoModifier, true, true, 1},
        {Qt::Key_Return, Qt::KeypadModifier, true, true, 1},  {Qt::Key_Return, Qt::ShiftModifier, true, false, 0},
        {Qt::Key_Space, Qt::ControlModifier, true, false, 0}, {Qt::Key_Return, Qt::AltModifier, true, false, 0},
        {Qt::Key_Space, Qt::MetaModifier, true, false, 0},    {Qt::Key_Return, Qt::NoModifier, false, false, 0},
    };
    for (const TileKeyCase &c : cases) {
        SCOPED_TRACE(QKeySequence(c.key | c.modifiers).toString().toStdString() + (c.enabled ? "" : " disabled"));
        // The page outlives each pass, so the selection, the counter and the focus request have to
        // be cleared or one case would leak into the next.
        island.state.selectedIslandLayout.reset();
        island.editPositionCalls = 0;
        island.state.islandPositionFocusRequest.reset();
        make();
        view->setEnabled(c.enabled);
        SnapIslandLayoutTile *tile = view->tiles().at(2);
        QKeyEvent press(QEvent::KeyPress, c.key, c.modifiers);
        QCoreApplication::sendEvent(tile, &press);
        if (c.enabled) { // a disabled widget gets no key events at all
            // A key the tile does not use stays unaccepted, which lets Qt offer it to the parent
            // widgets.
            EXPECT_EQ(press.isAccepted(), c.selects);
        }
        // An empty optional never equals an action, so this is false when nothing was selected, as
        // the cases with a modifier expect.
        EXPECT_EQ(island.state.selectedIslandLayout == tile->action(), c.selects);
        EXPECT_EQ(island.editPositionCalls, c.editPositionCalls);
        EXPECT_EQ(island.state.islandPositionFocusRequest.has_value(), c.editPositionCalls > 0);
    }
}

TEST_F(CustomizationViewFixture, SelectionControlsAppearInTheEditingAreaOnlyInPractice)
{
    make(false);
    EXPECT_FALSE(view->selectionControls());
    make(true);
    ASSERT_TRUE(view->selectionControls());
    // Being created is not enough: the controls must sit inside the area that opens and closes, so
    // that they fold away with it.
    EXPECT_TRUE(view->editingArea().content().isAncestorOf(view->selectionControls()));
}

// The page's state is written a turn of the event loop after the user opens or closes the
// area: a refresh in between (a preference changed) leaves the area as the user left it.
TEST_F(CustomizationViewFixture, TheDisclosureFollowsThePageEditingState)
{
    make();
    EXPECT_FALSE(view->editingArea().isExpanded());
    view->editingArea().setExpanded(true);
    // Runs before the event loop has turned, while the page state still says closed. The refresh
    // must not take that old state for a request to close the area.
    view->refresh();
    EXPECT_TRUE(view->editingArea().isExpanded());
    // Lets the delayed write happen, after which the page state agrees with the area.
    QCoreApplication::processEvents();
    EXPECT_TRUE(island.state.editingIslandLayouts);
    // The other direction: once no write is pending, a refresh makes the area follow the page
    // state.
    island.state.editingIslandLayouts = false;
    view->refresh();
    EXPECT_FALSE(view->editingArea().isExpanded());
}

TEST_F(CustomizationViewFixture, AppearanceRestoreWritesBothDefaultsInTwoWrites)
{
    make();
    EXPECT_FALSE(view->restoreAppearanceButton().isEnabled());
    SnapIslandConfiguration changed = configuration();
    changed.tileScale = 0.8;
    changed.attachesToNotch = false;
    island.preferences.snapIslandConfiguration = changed;
    EXPECT_TRUE(view->restoreAppearanceButton().isEnabled());
    std::vector<SnapIslandConfiguration> writes;
    // The subscription has to be held in a variable for as long as writes are to be recorded.
    const Subscription watching = island.preferences.snapIslandConfiguration.subscribe(
        [&](const SnapIslandConfiguration &c) { writes.push_back(c); });
    // Drops anything delivered on subscribing, so that the count covers the click alone.
    writes.clear();
    view->restoreAppearanceButton().click();
    // The scale is written first, with the notch setting still off, and the notch setting second.
    // An observer therefore sees one state in between where only the scale is restored.
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0].tileScale, 1.0);
    EXPECT_FALSE(writes[0].attachesToNotch);
    EXPECT_TRUE(writes[1].attachesToNotch);
    EXPECT_FALSE(view->restoreAppearanceButton().isEnabled());
}

TEST_F(CustomizationViewFixture, EveryDragDisablesTheActivationArea)
{
    // With the near-notch preference off, every drag opens the island and the activation area
    // means nothing. Its controls are then disabled and the hint is shown, but the stored width
    // still reads 400 px.
    for (const bool nearNotch : {true, false}) {
        SCOPED_TRACE(nearNotch);
        island.preferences.snapIslandOnlyNearNotch = nearNotch;
        // Starts from a default configuration, not the stored one, so the second pass does not
        // depend on the restore done in the first.
        SnapIslandConfiguration changed;
        changed.triggerWidth = 400;
        changed.triggerDepth = 60;
        island.preferences.snapIslandConfiguration = changed;
        make();
        EXPECT_EQ(view->activationArea().isEnabled(), nearNotch);
        EXPECT_EQ(view->activationHint().isVisibleTo(view.get()), !nearNotch);
        EXPECT_EQ(view->restoreActivationButton().isEnabled(), nearNotch);
        EXPECT_EQ(view->widthSlider().headerValue(), "400 px");
        if (nearNotch) {
            // Puts both sizes back to their defaults, 200 wide and 96 deep, and the depth slider
            // must follow from 60 to 96 without a new view.
            view->restoreActivationButton().click();
            EXPECT_EQ(configuration().triggerWidth, 200);
            EXPECT_EQ(configuration().triggerDepth, 96);
            EXPECT_EQ(view->depthSlider().headerValue(), "96 px");
        }
    }
}

TEST_F(CustomizationViewFixture, WhereNoDisplayCanHaveANotchNoNotchOptionIsOffered)
{
    make(false, {}, false);
    EXPECT_FALSE(view->notchedDisplaysPicker().isVisibleTo(view.get()));
    EXPECT_FALSE(view->placementPicker().isVisibleTo(view.get())) << "both placements float alike";
    // Covers the labels that would be visible, in any letter case. Labels that are hidden may
    // still mention a notch.
    for (const QString &text : shownTexts())
        EXPECT_FALSE(text.contains(QStringLiteral("notch"), Qt::CaseInsensitive)) << text.toStdString();

    // A choice made where displays have notches would keep the island off here for good: it is
    // offered, with the reason, until it is undone.
    island.preferences.snapIslandOnlyNotchedDisplays = true;
    EXPECT_TRUE(view->notchedDisplaysPicker().isVisibleTo(view.get()));
    EXPECT_TRUE(view->notchedDisplaysNote().isVisibleTo(view.get()));
    // Choice 0 turns the preference off. With nothing left to undo, the picker and its note
    // disappear at once.
    view->notchedDisplaysPicker().select(0);
    EXPECT_FALSE(island.preferences.snapIslandOnlyNotchedDisplays.value());
    EXPECT_FALSE(view->notchedDisplaysPicker().isVisibleTo(view.get()));
    EXPECT_FALSE(view->notchedDisplaysNote().isVisibleTo(view.get()));

    // Where a display can have one, everything stays as it was.
    make();
    // The preference is off again here, so the picker is shown because of the displays alone and
    // needs no note.
    EXPECT_TRUE(view->notchedDisplaysPicker().isVisibleTo(view.get()));
    EXPECT_TRUE(view->placementPicker().isVisibleTo(view.get()));
    EXPECT_FALSE(view->notchedDisplaysNote().isVisibleTo(view.get()));
}

TEST_F(CustomizationViewFixture, IncreasedContrastStrengthensOnlyUnselectedBorders)
{
    // Increased contrast raises an unselected border from 0.1 to 0.6 opacity and keeps its width
    // of 1. The selected border is already fully opaque and 2 wide, so it must be the same in both
    // passes.
    for (const ColorSchemeContrast contrast : {ColorSchemeContrast::standard, ColorSchemeContrast::increased}) {
        make(false, InterfaceContrast{contrast});
        const SnapIslandLayoutTile *selected = view->tiles().at(0);
        const SnapIslandLayoutTile *other = view->tiles().at(1);
        // Guards the comparison: if the first tile were not the selected one, the border checks
        // below would be testing the wrong tiles.
        ASSERT_TRUE(selected->isSelectedTile());
        EXPECT_EQ(selected->borderOpacity(), 1.0);
        EXPECT_EQ(selected->borderWidth(), 2);
        EXPECT_EQ(other->borderOpacity(), contrast == ColorSchemeContrast::increased ? 0.6 : 0.1);
        EXPECT_EQ(other->borderWidth(), 1);
    }
}

} // namespace
} // namespace Vorazar
