/*
 * Checks the functions that turn a plain snapshot of the zone map's state into words and drawing
 * values: the caption with its state and symbol, the previewed action, the practice help and the
 * fill of the trigger regions. No widget or store takes part, so each case is just inputs and an
 * expected result. The main thing under test is precedence, that is, which input wins when several
 * are set at once. Two small helpers build the drag targets and the assignments that the cases
 * share.
 */
#include "Features/EdgeSnap/Settings/SnapZoneMapCaption.h"
#include "Features/EdgeSnap/EdgeSnapPlaygroundGeometry.h"

#include <gtest/gtest.h>

using namespace Vorazar;

namespace {

using CaptionResolution = EdgeSnapResolver::Resolution;

// All targets lie on the same practice screen, so the cases differ just in zone, action and reach.
EdgeSnapTarget captionTarget(EdgeSnapZone zone, WindowAction action, EdgeSnapReach reach)
{
    return {zone, action, EdgeSnapPlaygroundGeometry::practiceScreen(), reach};
}

// Zones left out of the list keep what a default-constructed EdgeSnapAssignments gives them, so a
// case names just the zones it changes.
EdgeSnapAssignments captionAssignments(std::initializer_list<std::pair<EdgeSnapZone, EdgeSnapZoneAssignment>> list)
{
    EdgeSnapAssignments result;
    for (const auto &[zone, assignment] : list)
        result.setAssignment(zone, assignment);
    return result;
}

} // namespace

// GCC 12 takes the inlined destruction of the table's maps for reads of uninitialized ones.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
TEST(SnapZoneMapCaption, OneRowPerRule)
{
    using Z = EdgeSnapZone;
    using A = WindowAction;
    const auto off = EdgeSnapZoneAssignment::off();
    // The rows use designated initializers, which must follow the order in which the inputs'
    // fields are declared; fields left out take their defaults. The number in the rule text is the
    // rule being tested, and the text appears in the trace when a row fails.
    struct Case {
        const char *rule;
        SnapZoneMapCaptionInputs inputs;
        QString text;
        EdgeSnapPlaygroundCaptionState state;
    };
    const auto dragging = EdgeSnapPlaygroundCaptionState::dragging;
    const auto pointing = EdgeSnapPlaygroundCaptionState::pointing;
    // The rows turn on small differences. Rows 5 and 6 have no mapResolution, meaning nothing
    // would snap there; the second row 5 leaves the bottom edge on, so the text names that edge.
    // Row 6 also sets a choice preview, which loses because the pointer is hovering, while in row
    // 4 it wins without a hover. Row 9 differs from row 8 in that the resolution's zone, left, is
    // not the previewed zone, topLeft.
    const Case cases[] = {
        {"1 no target, Alt setting on",
         {.dragging = true, .anywhereWithOption = true},
         "Push against an edge or corner, or hold Alt. Releasing here leaves the window where it is.",
         dragging},
        {"1 no target, setting off",
         {.dragging = true},
         "Push against an edge or corner. Releasing here leaves the window where it is.",
         dragging},
        {"2 display reach",
         {.dragging = true, .dragTarget = captionTarget(Z::left, A::leftHalf, EdgeSnapReach::display)},
         "Alt held: release to snap to Left Half.",
         dragging},
        {"3 edge reach",
         {.dragging = true, .dragTarget = captionTarget(Z::top, A::maximize, EdgeSnapReach::edges)},
         "Top edge: release to snap to Maximize.",
         dragging},
        {"4 choice preview",
         {.choicePreview = A::rightHalf},
         "Preview only: Right Half",
         EdgeSnapPlaygroundCaptionState::previewing},
        {"5 corner and both edges off",
         {.previewZone = Z::topLeft,
          .assignments = captionAssignments({{Z::topLeft, off}, {Z::left, off}, {Z::top, off}})},
         "Top-left corner and both adjoining edges are off.",
         pointing},
        {"5 corner whose band still snaps",
         {.previewZone = Z::bottomRight, .assignments = captionAssignments({{Z::bottomRight, off}, {Z::right, off}})},
         "No snap here. Only the bottom edge can snap, within its trigger strip.",
         pointing},
        {"6 side off",
         {.hovering = true, .choicePreview = A::rightHalf, .previewZone = Z::left},
         "Left edge is off. Dropping a window here leaves it alone.",
         pointing},
        {"7 split",
         {.previewZone = Z::top,
          .mapResolution = CaptionResolution{Z::top, A::centerThird},
          .assignments = captionAssignments({{Z::top, EdgeSnapZoneAssignment::split(EdgeSnapSplit::thirds)}})},
         "Top edge: Thirds by drop position. Here: Center Third.",
         pointing},
        {"8 layout",
         {.hovering = true, .previewZone = Z::left, .mapResolution = CaptionResolution{Z::left, A::leftHalf}},
         "Left edge snaps to Left Half.",
         pointing},
        {"9 falls through",
         {.previewZone = Z::topLeft, .mapResolution = CaptionResolution{Z::left, A::leftHalf}},
         "Top-left corner falls through to the left edge here: Left Half.",
         pointing},
    };
    // Text and state come from two separate calls on the same inputs, so a change to the order of
    // the rules has to reach both, or a caption would show the wrong symbol.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.rule);
        EXPECT_EQ(SnapZoneMapCaption::text(c.inputs), c.text);
        EXPECT_EQ(SnapZoneMapCaption::state(c.inputs), c.state);
    }
    // These are the names the map puts in the caption label's systemImage property.
    EXPECT_EQ(systemImage(EdgeSnapPlaygroundCaptionState::dragging), "hand.draw");
    EXPECT_EQ(systemImage(EdgeSnapPlaygroundCaptionState::previewing), "eye");
    EXPECT_EQ(systemImage(EdgeSnapPlaygroundCaptionState::pointing), "cursorarrow");
}
#pragma GCC diagnostic pop

// The order is the drag first, then a hovered zone, then the choice preview, and otherwise
// nothing.
TEST(SnapZoneMapCaption, PreviewedAction)
{
    using A = WindowAction;
    const CaptionResolution here{EdgeSnapZone::left, A::leftHalf};
    // A drag without a target gives no action even though a choice preview is set: the drag hides
    // the preview rather than falling back to it.
    EXPECT_EQ(SnapZoneMapCaption::previewedAction({.dragging = true, .choicePreview = A::maximize}), std::nullopt);
    EXPECT_EQ(
        SnapZoneMapCaption::previewedAction(
            {.dragging = true, .dragTarget = captionTarget(EdgeSnapZone::top, A::maximize, EdgeSnapReach::edges)}),
        A::maximize);
    EXPECT_EQ(SnapZoneMapCaption::previewedAction({.choicePreview = A::rightHalf, .mapResolution = here}),
              A::rightHalf);
    // A resolution by itself is not a preview; it counts once the pointer is hovering, as the next
    // case shows.
    EXPECT_EQ(SnapZoneMapCaption::previewedAction({.mapResolution = here}), std::nullopt);
    EXPECT_EQ(
        SnapZoneMapCaption::previewedAction({.hovering = true, .choicePreview = A::rightHalf, .mapResolution = here}),
        A::leftHalf);
}

TEST(SnapZoneMapCaption, PracticeHelpAndTexts)
{
    using Z = EdgeSnapZone;
    const auto split = captionAssignments({{Z::bottom, EdgeSnapZoneAssignment::split(EdgeSnapSplit::halves)}});
    EXPECT_EQ(SnapZoneMapCaption::practiceActionDescription(Z::left, std::nullopt, {}),
              "No snap is assigned at the middle of this zone.");
    EXPECT_EQ(
        SnapZoneMapCaption::practiceActionDescription(Z::left, CaptionResolution{Z::left, WindowAction::leftHalf}, {}),
        "Snap only the practice window to Left Half.");
    // The second sentence comes from the bottom edge being split in these assignments: a split
    // gives different layouts along the edge, so the help says which spot is used.
    EXPECT_EQ(SnapZoneMapCaption::practiceActionDescription(
                  Z::bottom, CaptionResolution{Z::bottom, WindowAction::rightHalf}, split),
              "Snap only the practice window to Right Half. Uses the middle of the edge for this split.");
    // The resolution belongs to the left edge while the zone asked about is the corner, and that
    // mismatch adds the sentence about the edge.
    EXPECT_EQ(SnapZoneMapCaption::practiceActionDescription(Z::topLeft,
                                                            CaptionResolution{Z::left, WindowAction::leftHalf}, {}),
              "Snap only the practice window to Left Half. This corner uses the left edge.");
    EXPECT_EQ(SnapZoneMapCaption::tryAccessibilityLabel(Z::topRight), "Try top-right corner on practice window");
    // The expected ending starts with a space because the Alt sentence is appended to the general
    // instructions.
    EXPECT_TRUE(SnapZoneMapCaption::practiceInstructions(true).endsWith(
        " Once the window moves, hold Alt to snap from anywhere."));
    EXPECT_FALSE(SnapZoneMapCaption::practiceInstructions(false).contains("Alt"));
}

TEST(SnapZoneMapCaption, TriggerRegionFills)
{
    using Z = EdgeSnapZone;
    using R = EdgeSnapReach;
    const auto target = captionTarget(Z::left, WindowAction::leftHalf, R::edges);
    const auto offTop = captionAssignments({{Z::top, EdgeSnapZoneAssignment::off()}});
    using Fill = SnapZoneMapCaption::TriggerRegionFill;
    // An off zone is decided before the target is looked at, and it is the one case here whose
    // first value is true.
    EXPECT_EQ(SnapZoneMapCaption::triggerRegionFill(Z::top, R::edges, target, offTop), (Fill{true, 0.18}));
    EXPECT_EQ(SnapZoneMapCaption::triggerRegionFill(Z::left, R::edges, target, {}), (Fill{false, 0.95}));
    // The target is on the left, so the right region gets the weaker 0.55 where the left one gets
    // 0.95.
    EXPECT_EQ(SnapZoneMapCaption::triggerRegionFill(Z::right, R::edges, target, {}), (Fill{false, 0.55}));
    // The reach passed in picks the pair of values, not the reach inside the target, which is
    // still edges here. For the display reach the fill is 0.3 on the target's zone and 0.08
    // without a target.
    EXPECT_EQ(SnapZoneMapCaption::triggerRegionFill(Z::left, R::display, target, {}), (Fill{false, 0.3}));
    EXPECT_EQ(SnapZoneMapCaption::triggerRegionFill(Z::left, R::display, std::nullopt, {}), (Fill{false, 0.08}));
}
