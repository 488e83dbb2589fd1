/*
 * Checks the functions that edit a Snap Island configuration and the draft that holds an
 * activation size while it is dragged. The edit functions take a stored configuration and hand
 * back a changed one with the layout to select, or nothing when the edit is refused, so the tests
 * feed one result into the next call. Stored names may be unknown or repeated; edits work on the
 * normalised list, while an undo brings back the stored text. The draft tests follow begin, write
 * and end or commit, where a returned number is the value to store and an empty result means there
 * is nothing to store yet.
 */
#include "Features/SnapIsland/Settings/SnapIslandEditing.h"

#include <gtest/gtest.h>

#include <limits>

namespace Vorazar {
namespace {

using enum WindowAction;

// Puts the names in unfiltered, so a test can store unknown or repeated ones; the other fields
// keep their defaults.
SnapIslandConfiguration islandWithNames(QStringList names)
{
    SnapIslandConfiguration configuration;
    configuration.layoutNames = std::move(names);
    return configuration;
}

SnapIslandConfiguration islandWith(const QList<WindowAction> &actions)
{
    QStringList names;
    for (const WindowAction action : actions)
        names << rawValue(action);
    return islandWithNames(names);
}

TEST(SnapIslandEditing, AddMenuOffersOnlyMissingLayoutsAndAppendsTheChoice)
{
    const SnapIslandConfiguration full;
    EXPECT_TRUE(SnapIslandEditing::availableActions(full).isEmpty());

    // Nineteen layouts less maximize leaves eighteen, so maximize is the single one left to offer.
    QList<WindowAction> eighteen = SnapIslandLayout::actions();
    eighteen.removeOne(maximize);
    const SnapIslandConfiguration missingOne = islandWith(eighteen);
    EXPECT_EQ(SnapIslandEditing::availableActions(missingOne), QList<WindowAction>{maximize});

    // The new layout goes to the end of the list, whatever place it has in the default order, and
    // becomes the selection.
    const auto added = SnapIslandEditing::adding(maximize, missingOne);
    EXPECT_EQ(added.selection, maximize);
    EXPECT_EQ(added.configuration.actions().size(), 19);
    EXPECT_EQ(added.configuration.actions().last(), maximize);
    EXPECT_EQ(added.configuration.selectedAction(added.selection), maximize);
}

TEST(SnapIslandEditing, AddingDropsUnknownTilingAndRepeatedNames)
{
    // "bogus" names no action, "tileGrid" is no island layout and the second "rightHalf" is a
    // repeat, so five names give two actions. Adding then writes back those two plus "maximize",
    // and the dropped names are gone from storage.
    SnapIslandConfiguration stored = islandWithNames({"rightHalf", "bogus", "tileGrid", "rightHalf", "leftHalf"});
    // A scale other than the default 1.0 shows that adding carries over the fields it does not
    // edit.
    stored.tileScale = 1.2;
    EXPECT_EQ(stored.actions(), (QList<WindowAction>{rightHalf, leftHalf}));
    const auto added = SnapIslandEditing::adding(maximize, stored);
    EXPECT_EQ(added.configuration.layoutNames, (QStringList{"rightHalf", "leftHalf", "maximize"}));
    EXPECT_EQ(added.configuration.tileScale, 1.2);
}

TEST(SnapIslandEditing, RestoreLayoutsOnlyWhenNotTheDefaultOrderAndKeepsTheRest)
{
    EXPECT_FALSE(SnapIslandEditing::canRestoreLayouts(SnapIslandConfiguration{}));
    // Unknown names that normalise to the default list change nothing shown.
    QStringList withJunk = SnapIslandConfiguration::defaultLayoutNames();
    withJunk << "bogus";
    EXPECT_FALSE(SnapIslandEditing::canRestoreLayouts(islandWithNames(withJunk)));

    QList<WindowAction> reordered = SnapIslandLayout::actions();
    // Moves the first of nineteen layouts to index 18, the last. The set stays the same, so the
    // order alone must enable the restore.
    reordered.move(0, 18);
    SnapIslandConfiguration stored = islandWith(reordered);
    // These four values all differ from the defaults (1.0, attached, 200 and 96), so a restore
    // that started from a fresh configuration would fail the comparison below.
    stored.tileScale = 0.8;
    stored.attachesToNotch = false;
    stored.triggerWidth = 400;
    stored.triggerDepth = 60;
    ASSERT_TRUE(SnapIslandEditing::canRestoreLayouts(stored));
    const auto restored = SnapIslandEditing::restoringLayouts(stored);
    EXPECT_EQ(restored.selection, leftHalf);
    // Comparing whole configurations, with just the names replaced, also catches a restore that
    // touches any other compared field.
    SnapIslandConfiguration expected = stored;
    expected.layoutNames = SnapIslandConfiguration::defaultLayoutNames();
    EXPECT_EQ(restored.configuration, expected);
}

struct RestoreEnablingCase {
    double tileScale;
    bool attached;
    double width;
    double depth;
    // Passed to canRestoreActivation beside the configuration, as it is not one of the
    // configuration's fields.
    bool onlyNearNotch;
    // The two expected answers: whether appearance, then activation, can be restored.
    bool appearance;
    bool activation;
};

TEST(SnapIslandEditing, AppearanceAndActivationRestoreEnabling)
{
    // The first row holds the defaults. The next four change one value each, so a wrong answer
    // points at one field: scale and attachment count as appearance, width and depth as
    // activation.
    const RestoreEnablingCase cases[] = {
        {1.0, true, 200, 96, true, false, false},
        {1.2, true, 200, 96, true, true, false},
        {1.0, false, 200, 96, true, true, false},
        {1.0, true, 220, 96, true, false, true},
        {1.0, true, 200, 100, true, false, true},
        // Every drag: the activation area is not used, so nothing to restore.
        {1.0, true, 220, 100, false, false, false},
    };
    for (const RestoreEnablingCase &c : cases) {
        SnapIslandConfiguration configuration;
        configuration.tileScale = c.tileScale;
        configuration.attachesToNotch = c.attached;
        configuration.triggerWidth = c.width;
        configuration.triggerDepth = c.depth;
        SCOPED_TRACE(toString(configuration).toStdString());
        EXPECT_EQ(SnapIslandEditing::canRestoreAppearance(configuration), c.appearance);
        EXPECT_EQ(SnapIslandEditing::canRestoreActivation(configuration, c.onlyNearNotch), c.activation);
        // The two restores must not reach into each other's fields: in the row with width 220,
        // restoring the appearance leaves 220 in place.
        const SnapIslandConfiguration appearance = SnapIslandEditing::restoringAppearance(configuration);
        EXPECT_FALSE(SnapIslandEditing::canRestoreAppearance(appearance));
        EXPECT_EQ(appearance.triggerWidth, c.width);
        const SnapIslandConfiguration activation = SnapIslandEditing::restoringActivation(configuration);
        // Passes true instead of the row's own flag. With false the answer is false for any size,
        // so the last row would pass even if 220 and 100 had not been reset.
        EXPECT_FALSE(SnapIslandEditing::canRestoreActivation(activation, true));
        EXPECT_EQ(activation.tileScale, c.tileScale);
    }
}

struct RemovalCase {
    const char *name;
    QList<WindowAction> island;
    // Empty when nothing is selected; it may also name a layout the island does not show.
    std::optional<WindowAction> selected;
    QList<WindowAction> after;
    WindowAction selectionAfter;
};

TEST(SnapIslandEditing, RemovalSelectsTheLayoutNowInItsPlace)
{
    const QList<WindowAction> four{leftHalf, rightHalf, maximize, topLeft};
    // The selection stays at the same index. Removing rightHalf at index 1 moves maximize to index
    // 1, so maximize is selected; removing topLeft at index 3 leaves no index 3, so the new last
    // layout is taken.
    const RemovalCase cases[] = {
        {"first", four, leftHalf, {rightHalf, maximize, topLeft}, rightHalf},
        {"middle", four, rightHalf, {leftHalf, maximize, topLeft}, maximize},
        {"last", four, topLeft, {leftHalf, rightHalf, maximize}, maximize},
        {"no selection falls back to the first", four, std::nullopt, {rightHalf, maximize, topLeft}, rightHalf},
        {"selection not shown falls back to the first", four, leftThird, {rightHalf, maximize, topLeft}, rightHalf},
    };
    for (const RemovalCase &c : cases) {
        SCOPED_TRACE(c.name);
        const auto edit = SnapIslandEditing::removing(c.selected, islandWith(c.island));
        // The result is empty when a removal is refused, so this must hold before the lines below
        // dereference it.
        ASSERT_TRUE(edit);
        EXPECT_EQ(edit->removal.configurationAfterRemoval.actions(), c.after);
        EXPECT_EQ(edit->selection, c.selectionAfter);
    }
    // The island must keep at least one layout, so removing the last one gives no edit at all.
    EXPECT_FALSE(SnapIslandEditing::removing(leftHalf, islandWith({leftHalf})));
}

TEST(SnapIslandEditing, UndoRestoresStoredNamesVerbatimWhileNothingElseChanged)
{
    // Normalises to leftHalf, maximize, rightHalf. Removing maximize at index 1 stores the two
    // others and selects rightHalf, which moves to index 1.
    const QStringList stored{"leftHalf", "bogus", "maximize", "leftHalf", "rightHalf"};
    const auto removal = SnapIslandEditing::removing(maximize, islandWithNames(stored));
    ASSERT_TRUE(removal);
    const SnapIslandConfiguration afterRemoval = removal->removal.configurationAfterRemoval;
    EXPECT_EQ(afterRemoval.layoutNames, (QStringList{"leftHalf", "rightHalf"}));
    EXPECT_EQ(removal->selection, rightHalf);

    // The undo returns the five original names, junk included. They cannot be rebuilt from the two
    // names left, so the removal has to carry them.
    const auto undone = SnapIslandEditing::undoing(removal->removal, afterRemoval);
    ASSERT_TRUE(undone);
    EXPECT_EQ(undone->configuration.layoutNames, stored);
    EXPECT_EQ(undone->selection, maximize);

    // The names still match here, but the scale does not. Undoing would overwrite the later
    // change, so it is refused.
    SnapIslandConfiguration scaled = afterRemoval;
    scaled.tileScale = 1.2;
    EXPECT_FALSE(SnapIslandEditing::undoing(removal->removal, scaled));
}

TEST(SnapIslandEditing, TwoRemovalsUndoOnlyTheSecond)
{
    // The names go from three to leftHalf, rightHalf and then to rightHalf alone.
    const SnapIslandConfiguration start = islandWith({leftHalf, rightHalf, maximize});
    const auto first = SnapIslandEditing::removing(maximize, start);
    ASSERT_TRUE(first);
    const auto second = SnapIslandEditing::removing(leftHalf, first->removal.configurationAfterRemoval);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->removal.action, leftHalf);
    // The first removal no longer matches what is stored.
    EXPECT_FALSE(SnapIslandEditing::undoing(first->removal, second->removal.configurationAfterRemoval));
    // Steps back one removal: leftHalf returns to the front, and maximize stays out.
    const auto undone = SnapIslandEditing::undoing(second->removal, second->removal.configurationAfterRemoval);
    ASSERT_TRUE(undone);
    EXPECT_EQ(undone->configuration.actions(), (QList<WindowAction>{leftHalf, rightHalf}));
}

struct MoveCase {
    const char *name;
    std::optional<WindowAction> selected;
    // Zero-based place in the normalised list, counted after the move.
    qsizetype index;
    QStringList names;
    WindowAction selection;
};

TEST(SnapIslandEditing, MovesStoreNormalisedNamesAndKeepTheSelection)
{
    // Five stored names give three shown layouts: leftHalf, rightHalf, maximize. Index 2 is
    // therefore the last place and 3 is already beyond the end.
    const SnapIslandConfiguration stored = islandWithNames({"leftHalf", "leftHalf", "bogus", "rightHalf", "maximize"});
    const MoveCase cases[] = {
        {"current position only normalises", rightHalf, 1, {"leftHalf", "rightHalf", "maximize"}, rightHalf},
        {"to the last position", leftHalf, 2, {"rightHalf", "maximize", "leftHalf"}, leftHalf},
        {"to the front", maximize, 0, {"maximize", "leftHalf", "rightHalf"}, maximize},
        {"beyond the end changes nothing", leftHalf, 3, {"leftHalf", "rightHalf", "maximize"}, leftHalf},
        {"fallback selection moves the first", std::nullopt, 1, {"rightHalf", "leftHalf", "maximize"}, leftHalf},
    };
    for (const MoveCase &c : cases) {
        SCOPED_TRACE(c.name);
        // A move gives back an edit even when the place is out of range or unchanged, and its
        // names are then still the normalised ones.
        const auto edit = SnapIslandEditing::moving(c.selected, c.index, stored);
        EXPECT_EQ(edit.configuration.layoutNames, c.names);
        EXPECT_EQ(edit.selection, c.selection);
    }
}

TEST(SnapIslandActivationDraft, ShownValuesClampAndFallBackToTheDefault)
{
    const auto width = SnapIslandActivationDraft::forTitle(u"Width");
    const auto depth = SnapIslandActivationDraft::forTitle(u"Depth");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Finite widths are held between 120 and 600. NaN and the infinities have no sensible nearest
    // bound and show the default, so infinity gives 200 and not 600.
    EXPECT_EQ(width.displayed(1000), 600);
    EXPECT_EQ(width.displayed(50), 120);
    EXPECT_EQ(width.displayed(nan), 200);
    EXPECT_EQ(width.displayed(inf), 200);
    EXPECT_EQ(depth.displayed(-inf), 96);
    EXPECT_EQ(SnapIslandActivationDraft::forTitle(u"width").defaultValue, 96); // only "Width" is the width
    // The fraction is cut off, not rounded: 199.9 reads as 199.
    EXPECT_EQ(snapIslandPointsText(width.displayed(199.9), u"pt"), "199 pt");
    EXPECT_EQ(snapIslandPointsText(width.displayed(199.9), u"points"), "199 points");
    EXPECT_TRUE(width.canReset(1000));
    EXPECT_FALSE(width.canReset(200));
}

TEST(SnapIslandActivationDraft, PressAndReleaseWithoutMovingStoresTheShownValue)
{
    for (const double stored : {std::numeric_limits<double>::quiet_NaN(), 1000.0}) {
        auto width = SnapIslandActivationDraft::forTitle(u"Width");
        // The draft starts from the value shown, not the one stored: 200 for NaN and 600 for 1000.
        // Releasing without a move therefore replaces an unusable stored value.
        width.beginEditing(stored);
        EXPECT_TRUE(width.canReset(200)); // a draft exists
        EXPECT_EQ(width.endEditing(), std::isnan(stored) ? 200.0 : 600.0);
        EXPECT_FALSE(width.draft);
    }
}

TEST(SnapIslandActivationDraft, DragWritesGoToTheDraftUntilRelease)
{
    auto width = SnapIslandActivationDraft::forTitle(u"Width");
    EXPECT_EQ(width.write(700), 600.0); // outside a drag: stored at once, bounded
    width.beginEditing(200);
    // During a drag the write returns nothing, so the caller has nothing to store until the
    // release.
    EXPECT_EQ(width.write(340), std::nullopt);
    EXPECT_EQ(width.displayed(200), 340);
    // Changed elsewhere mid-drag: the draft goes, the next write makes a new one.
    width.storedValueChanged();
    // With the draft gone the stored value shows again, here 260 instead of the dragged 340.
    EXPECT_EQ(width.displayed(260), 260);
    EXPECT_EQ(width.write(380), std::nullopt);
    // Hidden mid-drag: the draft is stored.
    EXPECT_EQ(width.commit(), 380.0);
    // The first commit used up the draft, so a second one must not store 380 again.
    EXPECT_EQ(width.commit(), std::nullopt);

    width.beginEditing(200);
    width.write(500);
    // A reset in mid-drag throws away the 500 and returns the default for the caller to store.
    EXPECT_EQ(width.reset(), 200.0);
    EXPECT_FALSE(width.draft);
}

} // namespace
} // namespace Vorazar
