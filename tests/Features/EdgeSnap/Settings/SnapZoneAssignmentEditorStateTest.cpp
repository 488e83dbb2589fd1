/*
 * Checks the state behind the editor for a zone's assignment, without any widgets. The state holds
 * the saved assignment, the mode and family being browsed, the focused tile, and two previews, one
 * from hovering and one from the arrow keys. The active preview is worked out from these: hover
 * comes first, then the keyboard, then the first segment of a focused tile that isn't the saved
 * one. Browsing never changes what is saved, while a new saved value resets what is being browsed.
 */
#include "Features/EdgeSnap/Settings/SnapZoneAssignmentEditorState.h"

#include <gtest/gtest.h>

using namespace Vorazar;

namespace {

using EditorState = SnapZoneAssignmentEditorState;
using EditorMode = SnapZoneAssignmentEditorState::Mode;
using EditorFamily = SnapZoneAssignmentEditorState::Family;
using EditorPreview = SnapZoneAssignmentEditorState::ChoicePreview;

const auto halvesChoice = EdgeSnapZoneAssignment::split(EdgeSnapSplit::halves);
const auto thirdsChoice = EdgeSnapZoneAssignment::split(EdgeSnapSplit::thirds);

// Reduces the active preview to its action, for tests that don't care which tile it belongs to. No
// preview stays an empty value, so it can't be mistaken for an action.
std::optional<WindowAction> activeAction(const EditorState &state)
{
    const auto active = state.activePreview();
    return active ? std::optional(active->action) : std::nullopt;
}

} // namespace

TEST(SnapZoneAssignmentEditorStateTest, ModesAndOffSentencesPerZone)
{
    const QList<EditorMode> all{EditorMode::layout, EditorMode::split, EditorMode::off};
    // Corners leave out the split mode, in line with their having no splits to offer.
    const QList<EditorMode> corner{EditorMode::layout, EditorMode::off};
    // The two adjacent literals join into one sentence, so the space before the first closing
    // quote is needed.
    const QString side = "Turning off this edge stops it from snapping windows. Adjacent corners keep their own "
                         "assignments.";
    struct Case {
        EdgeSnapZone zone;
        QList<EditorMode> modes;
        QString notice;
        QString turnOff;
    };
    // The corner notices describe the order of fall-through: first the side edge, then the top or
    // bottom edge, but that one only within its strip. If the resolver's order changes, these
    // sentences have to change as well.
    const Case cases[] = {
        {EdgeSnapZone::left, all, side, "Turn off left edge"},
        {EdgeSnapZone::top, all, side, "Turn off top edge"},
        {EdgeSnapZone::topLeft, corner,
         "If turned off, the left edge takes over. If it is also off, the top edge can still snap within its trigger "
         "strip.",
         "Turn off top-left corner"},
        {EdgeSnapZone::topRight, corner,
         "If turned off, the right edge takes over. If it is also off, the top edge can still snap within its "
         "trigger strip.",
         "Turn off top-right corner"},
        {EdgeSnapZone::bottomLeft, corner,
         "If turned off, the left edge takes over. If it is also off, the bottom edge can still snap within its "
         "trigger strip.",
         "Turn off bottom-left corner"},
        {EdgeSnapZone::bottomRight, corner,
         "If turned off, the right edge takes over. If it is also off, the bottom edge can still snap within its "
         "trigger strip.",
         "Turn off bottom-right corner"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(rawValue(c.zone).toStdString());
        EXPECT_EQ(EditorState::modes(c.zone), c.modes);
        EXPECT_EQ(EditorState::offNotice(c.zone), c.notice);
        // The button text names the zone as long as it has some assignment; any layout would do
        // here. Once the zone is off, the text states that instead.
        EXPECT_EQ(EditorState::turnOffTitle(c.zone, EdgeSnapZoneAssignment::layout(WindowAction::center)), c.turnOff);
        EXPECT_EQ(EditorState::turnOffTitle(c.zone, EdgeSnapZoneAssignment::off()), "Zone is off");
    }
}

TEST(SnapZoneAssignmentEditorStateTest, OpensOnTheModeAndFamilyOfTheSavedAssignment)
{
    struct Case {
        EdgeSnapZoneAssignment saved;
        EditorMode mode;
        EditorFamily family;
    };
    // The family is found by looking for the saved layout in the rows of each family, so leftThird
    // and centerTwoThirds both open on thirds. Splits, off and layouts that no family lists fall
    // back to basic.
    const Case cases[] = {
        {halvesChoice, EditorMode::split, EditorFamily::basic},
        {EdgeSnapZoneAssignment::off(), EditorMode::off, EditorFamily::basic},
        {EdgeSnapZoneAssignment::layout(WindowAction::leftThird), EditorMode::layout, EditorFamily::thirds},
        {EdgeSnapZoneAssignment::layout(WindowAction::centerTwoThirds), EditorMode::layout, EditorFamily::thirds},
        {EdgeSnapZoneAssignment::layout(WindowAction::rightThreeQuarters), EditorMode::layout, EditorFamily::quarters},
        {EdgeSnapZoneAssignment::layout(WindowAction::center), EditorMode::layout, EditorFamily::basic},
        // Not in any family's rows.
        {EdgeSnapZoneAssignment::layout(WindowAction::cycleLeftSplit), EditorMode::layout, EditorFamily::basic},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.saved.storageValue().toStdString());
        const EditorState state(EdgeSnapZone::top, c.saved);
        EXPECT_EQ(state.mode(), c.mode);
        EXPECT_EQ(state.family(), c.family);
        // Opening the editor focuses nothing, and without focus or hover there is nothing to
        // preview, even for a saved layout.
        EXPECT_FALSE(state.focusedChoice());
        EXPECT_FALSE(state.activePreview());
    }
}

TEST(SnapZoneAssignmentEditorStateTest, FamiliesCoverTheFixedLayoutsAndTilesCarryTheirIdentity)
{
    // Adds up the tiles across the rows of the three families. A layout added or dropped without
    // updating this total is caught here.
    int count = 0;
    for (const auto family : {EditorFamily::basic, EditorFamily::thirds, EditorFamily::quarters})
        for (const auto &row : EditorState::rows(family))
            count += int(row.size());
    EXPECT_EQ(count, 22);

    // The family has no influence in split mode, where a single row lists the splits that the zone
    // offers: six on the top edge, two on the left.
    const auto top = EditorState::choiceRows(EdgeSnapZone::top, EditorMode::split, EditorFamily::basic);
    ASSERT_EQ(top.size(), 1);
    ASSERT_EQ(top[0].size(), 6);
    // The scroll identifier combines the zone with the choice's own identifier, so tiles for the
    // same choice in different zones stay distinct.
    EXPECT_EQ(top[0][0].scrollIdentifier, "edge-snap-top-split:halves");
    EXPECT_EQ(top[0][0].title, "Halves");
    EXPECT_EQ(top[0][1].actions,
              (QList<WindowAction>{WindowAction::leftThird, WindowAction::centerThird, WindowAction::rightThird}));

    const auto left = EditorState::choiceRows(EdgeSnapZone::left, EditorMode::split, EditorFamily::basic);
    ASSERT_EQ(left.size(), 1);
    ASSERT_EQ(left[0].size(), 2); // halves and quadrants
    EXPECT_EQ(left[0][1].identifier, "split:quadrants");
    // A tile carries the actions of its split for this zone. Quadrants on the left edge therefore
    // hold the two left corners from top to bottom.
    EXPECT_EQ(left[0][1].actions, (QList<WindowAction>{WindowAction::topLeft, WindowAction::bottomLeft}));

    const auto thirds = EditorState::choiceRows(EdgeSnapZone::topLeft, EditorMode::layout, EditorFamily::thirds);
    // The size is checked before indexing, because reading past the end of the list would crash
    // the run rather than fail one test.
    ASSERT_EQ(thirds.size(), 2);
    EXPECT_EQ(thirds[0][0].identifier, "leftThird");
    EXPECT_EQ(thirds[0][0].scrollIdentifier, "edge-snap-topLeft-leftThird");
    EXPECT_EQ(thirds[1].size(), 3);
    // Off has nothing to choose from, so it produces no rows at all, not one empty row.
    EXPECT_TRUE(EditorState::choiceRows(EdgeSnapZone::left, EditorMode::off, EditorFamily::basic).isEmpty());

    EXPECT_EQ(EditorState::helpText("Halves", true), "Halves is saved for this zone.");
    EXPECT_EQ(EditorState::helpText("Halves", false), "Select to save Halves for this zone.");
}

TEST(SnapZoneAssignmentEditorStateTest, FocusPreviewsNothingOnTheSavedTileAndTheFirstSegmentElsewhere)
{
    EditorState state(EdgeSnapZone::top, halvesChoice);
    // The saved tile previews nothing on focus, as its result is already in force.
    state.setFocusedChoice("split:halves");
    EXPECT_FALSE(state.activePreview());
    state.setFocusedChoice("split:thirds");
    EXPECT_EQ(state.activePreview(), (EditorPreview{"split:thirds", WindowAction::leftThird}));
    // This lookup goes by identifier and by what is saved, not by focus: the saved halves give
    // nothing while thirds are focused.
    EXPECT_EQ(state.previewAction("split:thirds"), WindowAction::leftThird);
    EXPECT_FALSE(state.previewAction("split:halves"));
    state.setFocusedChoice("off"); // off has no segment
    EXPECT_FALSE(state.activePreview());
    // An identifier that can't be read as an assignment is accepted as focus but leads to no
    // preview.
    state.setFocusedChoice("split:nonsense");
    EXPECT_FALSE(state.activePreview());
}

TEST(SnapZoneAssignmentEditorStateTest, ArrowsStepAndClampWithinTheFocusedTile)
{
    const QList<WindowAction> thirds{WindowAction::leftThird, WindowAction::centerThird, WindowAction::rightThird};
    EditorState state(EdgeSnapZone::top, halvesChoice);
    state.setFocusedChoice("split:thirds");
    state.movePreview(thirdsChoice, thirds, -1); // at the first segment: stays
    EXPECT_EQ(activeAction(state), WindowAction::leftThird);
    // Steps from the first third go 0, 1, 2 and then stay at 2: the end of the list holds and does
    // not wrap round.
    for (const auto expected : {WindowAction::centerThird, WindowAction::rightThird, WindowAction::rightThird}) {
        state.movePreview(thirdsChoice, thirds, 1);
        EXPECT_EQ(activeAction(state), expected);
    }
    // Another tile's step does nothing while this one is focused.
    state.movePreview(halvesChoice, {WindowAction::leftHalf, WindowAction::rightHalf}, 1);
    EXPECT_EQ(activeAction(state), WindowAction::rightThird);

    // The saved tile has no preview: backward starts at the last segment, forward at the first.
    const QList<WindowAction> halves{WindowAction::leftHalf, WindowAction::rightHalf};
    state.setFocusedChoice("split:halves");
    EXPECT_FALSE(state.activePreview());
    EXPECT_FALSE(state.keyboardPreview()); // the old tile's keyboard preview went with its focus
    // With no preview to step from, a step of -1 enters the saved tile from its end. This is how
    // the arrow keys can preview a tile that focus alone doesn't.
    state.movePreview(halvesChoice, halves, -1);
    EXPECT_EQ(activeAction(state), WindowAction::rightHalf);
    // Dropping the focus clears the keyboard preview. Without this the next step would go on from
    // the right half and not show where a forward step starts.
    state.setFocusedChoice(std::nullopt);
    state.setFocusedChoice("split:halves");
    state.movePreview(halvesChoice, halves, 1);
    EXPECT_EQ(activeAction(state), WindowAction::leftHalf);
}

TEST(SnapZoneAssignmentEditorStateTest, HoverWinsOverKeyboardAndLeavingFallsBackToFocus)
{
    const QList<WindowAction> thirds{WindowAction::leftThird, WindowAction::centerThird, WindowAction::rightThird};
    EditorState state(EdgeSnapZone::top, halvesChoice);
    state.setFocusedChoice("split:thirds");
    state.movePreview(thirdsChoice, thirds, 1); // from the first segment that focus previews
    EXPECT_EQ(activeAction(state), WindowAction::centerThird);

    // Hovering works on a tile that isn't focused and doesn't move the focus. The keyboard preview
    // is only covered, which is why it returns once the pointer leaves.
    state.hoverPreview(halvesChoice, WindowAction::rightHalf);
    EXPECT_EQ(state.activePreview(), (EditorPreview{"split:halves", WindowAction::rightHalf}));
    // Leaving another tile leaves this hover alone.
    state.hoverPreview(thirdsChoice, std::nullopt);
    EXPECT_EQ(activeAction(state), WindowAction::rightHalf);
    state.hoverPreview(halvesChoice, std::nullopt);
    EXPECT_EQ(activeAction(state), WindowAction::centerThird); // the keyboard preview of the focused tile

    // Moving focus to another tile drops the old tile's keyboard preview and another tile's hover.
    state.hoverPreview(halvesChoice, WindowAction::leftHalf);
    // The new tile is not the saved one, so focusing it previews its first segment straight away.
    // Had the old hover survived, it would still win and show the left half.
    state.setFocusedChoice("split:quarters");
    EXPECT_FALSE(state.hoveredPreview());
    EXPECT_FALSE(state.keyboardPreview());
    EXPECT_EQ(activeAction(state), WindowAction::leftQuarter);

    // A step by keyboard replaces the hover.
    const auto quarters = EdgeSnapZoneAssignment::split(EdgeSnapSplit::quarters);
    state.hoverPreview(quarters, WindowAction::rightQuarter);
    // The step starts from the hovered segment: the last of four, index 3, goes to index 2.
    // Starting from the focus preview at index 0 would have stayed on the left quarter.
    state.movePreview(quarters,
                      {WindowAction::leftQuarter, WindowAction::centerLeftQuarter, WindowAction::centerRightQuarter,
                       WindowAction::rightQuarter},
                      -1);
    EXPECT_FALSE(state.hoveredPreview());
    EXPECT_EQ(activeAction(state), WindowAction::centerRightQuarter);
}

TEST(SnapZoneAssignmentEditorStateTest, FamilyOrModeChangeClearsThePreviewAndFocus)
{
    // Runs the same setup through both setters, as either one replaces the visible tiles and
    // leaves the old focus and hover without a tile.
    for (const bool changeMode : {false, true}) {
        SCOPED_TRACE(changeMode ? "mode" : "family");
        EditorState state(EdgeSnapZone::left, EdgeSnapZoneAssignment::layout(WindowAction::leftHalf));
        state.setFocusedChoice("rightHalf");
        // Hover and focus are on two different tiles, so the checks below show that both are
        // cleared.
        state.hoverPreview(EdgeSnapZoneAssignment::layout(WindowAction::maximize), WindowAction::maximize);
        ASSERT_TRUE(state.activePreview());
        if (changeMode)
            state.setMode(EditorMode::off);
        else
            state.setFamily(EditorFamily::quarters);
        EXPECT_FALSE(state.activePreview());
        EXPECT_FALSE(state.focusedChoice());
        EXPECT_EQ(state.saved(), EdgeSnapZoneAssignment::layout(WindowAction::leftHalf)); // browsing saves nothing
    }
}

TEST(SnapZoneAssignmentEditorStateTest, ASavedChangeShowsItsModeAndFamily)
{
    EditorState state(EdgeSnapZone::left, EdgeSnapZoneAssignment::layout(WindowAction::leftHalf));
    // Moves the editor away from the saved value's mode and adds a keyboard preview, so that the
    // change below has something to undo.
    state.setMode(EditorMode::split);
    state.setFocusedChoice("split:quadrants");
    state.movePreview(EdgeSnapZoneAssignment::split(EdgeSnapSplit::quadrants),
                      {WindowAction::topLeft, WindowAction::bottomLeft}, 1);
    // A saved value arriving from elsewhere overrides the browsing: split mode gives way to
    // layout, and the family follows to the one listing the new layout.
    state.setSaved(EdgeSnapZoneAssignment::layout(WindowAction::rightThreeQuarters));
    EXPECT_EQ(state.mode(), EditorMode::layout);
    EXPECT_EQ(state.family(), EditorFamily::quarters);
    EXPECT_FALSE(state.keyboardPreview());
}

TEST(SnapZoneAssignmentEditorStateTest, ArrowAxesAndHoveredSegments)
{
    struct StepCase {
        Qt::Orientation axis;
        int key;
        std::optional<int> step;
    };
    // Arrow keys count only along the axis of the segments, with left and up going back. Other
    // keys give no step, which differs from a step of 0 and tells the caller that the key was not
    // used.
    const StepCase steps[] = {
        {Qt::Horizontal, Qt::Key_Left, -1},
        {Qt::Horizontal, Qt::Key_Right, 1},
        {Qt::Horizontal, Qt::Key_Up, std::nullopt},
        {Qt::Horizontal, Qt::Key_Down, std::nullopt},
        {Qt::Vertical, Qt::Key_Up, -1},
        {Qt::Vertical, Qt::Key_Down, 1},
        {Qt::Vertical, Qt::Key_Left, std::nullopt},
        {Qt::Vertical, Qt::Key_Tab, std::nullopt},
    };
    for (const auto &c : steps)
        EXPECT_EQ(EditorState::arrowStep(c.axis, c.key), c.step) << c.axis << " " << c.key;
    // The axis follows the edge the zone belongs to. A corner counts as part of its side edge, so
    // even the bottom-right one runs vertically.
    EXPECT_EQ(EditorState::segmentAxis(EdgeSnapZone::top), Qt::Horizontal);
    EXPECT_EQ(EditorState::segmentAxis(EdgeSnapZone::bottom), Qt::Horizontal);
    EXPECT_EQ(EditorState::segmentAxis(EdgeSnapZone::left), Qt::Vertical);
    EXPECT_EQ(EditorState::segmentAxis(EdgeSnapZone::bottomRight), Qt::Vertical);

    struct HoverCase {
        double x, width;
        int count, index;
    };
    // Each of three segments is 120 / 3 = 40 wide, so 39.9 is still in the first and 40 opens the
    // second. Positions outside are held to the first or last segment. A width or count of 0 gives
    // index 0, with no division by zero.
    const HoverCase hovers[] = {
        {0, 120, 3, 0},   {39.9, 120, 3, 0}, {40, 120, 3, 1}, {119, 120, 3, 2},
        {500, 120, 3, 2}, {-5, 120, 3, 0},   {60, 0, 3, 0},   {60, 120, 0, 0},
    };
    for (const auto &c : hovers)
        EXPECT_EQ(EditorState::hoveredSegment(c.x, c.width, c.count), c.index) << c.x << " of " << c.width;
}
