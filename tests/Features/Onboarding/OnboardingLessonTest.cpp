/*
 * Checks the lesson rules of the guide as plain values, with no stage and no clock. Settings go
 * through `LessonTargetsInput` into `OnboardingPracticeTargets`, from which `tasks` derives what a
 * lesson still has to practise. The later tests take those tasks further: which events satisfy
 * them, how progress moves through them, and which texts, coaching and display directions the user
 * reads. Lists are compared whole, so the order of tasks and zones counts as much as their
 * presence.
 */
#include "Features/Onboarding/OnboardingLesson.h"

#include "Features/Shortcuts/ShortcutCommand.h"
#include "Platform/ModifierFlags.h"

#include <gtest/gtest.h>

using namespace Vorazar;

namespace {

using Task = OnboardingTask;
using TaskKind = OnboardingTask::Kind;
using App = OnboardingSampleApp;

// Holds the settings a test wants to vary, under names, so that it can change one and leave the
// rest at defaults that keep the features on. Snapping from anywhere is the exception and has to
// be switched on.
struct LessonTargetsInput {
    EdgeSnapAssignments edgeSnap;
    SnapIslandConfiguration island;
    bool edgeSnapEnabled = true;
    bool snapIslandEnabled = true;
    bool switcherEnabled = true;
    bool masterEnabled = true;
    ProductFeatureAvailability availability;
    bool anywhere = false;

    OnboardingPracticeTargets make() const
    {
        // The arguments are positional and four neighbouring ones are plain bools, so swapping two
        // of them would still compile and switch off the wrong feature.
        return {edgeSnap,        island,        edgeSnapEnabled, snapIslandEnabled,
                switcherEnabled, masterEnabled, availability,    anywhere};
    }
};

// Switches off the four sides and leaves the corners at their defaults, so a lesson built from the
// result can still ask for a corner but not for a side.
EdgeSnapAssignments lessonSidesOff()
{
    EdgeSnapAssignments assignments;
    for (EdgeSnapZone zone : {EdgeSnapZone::left, EdgeSnapZone::right, EdgeSnapZone::top, EdgeSnapZone::bottom})
        assignments.setAssignment(zone, EdgeSnapZoneAssignment::off());
    return assignments;
}

} // namespace

// The master switch outranks the individual feature flags, which stay true in this input.
TEST(OnboardingLessonTest, TheMasterSwitchOffEmptiesEveryLesson)
{
    LessonTargetsInput input;
    input.masterEnabled = false;
    const OnboardingPracticeTargets targets = input.make();
    for (OnboardingLesson lesson : allOnboardingLessons)
        EXPECT_TRUE(tasks(lesson, targets).isEmpty()) << toString(lesson).toStdString();
    // With nowhere to drag to there is no summary at all, which differs from an empty sentence.
    EXPECT_EQ(targets.dragSummary(), std::nullopt);
}

// Each block changes one setting and checks that just the tasks depending on it disappear. The
// last block is the control, with nothing taken away.
TEST(OnboardingLessonTest, SettingsThinTheLessons)
{
    LessonTargetsInput layoutsOff;
    // Without layouts no layout shortcut can be practised, so the keyboard lesson empties, while
    // the displays lesson keeps its drag because that needs no layout.
    layoutsOff.availability.disabledFeatures = {ProductFeature::layouts};
    EXPECT_EQ(tasks(OnboardingLesson::displays, layoutsOff.make()), QList{Task::of(TaskKind::dragAcrossDisplays)});
    EXPECT_TRUE(tasks(OnboardingLesson::keyboard, layoutsOff.make()).isEmpty());

    LessonTargetsInput noThirds;
    // None of these three layouts is a third, so the task of dropping on a third goes and the task
    // that accepts any tile stays.
    noThirds.island.layoutNames = {QStringLiteral("leftHalf"), QStringLiteral("rightHalf"), QStringLiteral("maximize")};
    EXPECT_EQ(tasks(OnboardingLesson::snapIsland, noThirds.make()), QList{Task::of(TaskKind::island)});
    EXPECT_TRUE(noThirds.make().islandThirds.isEmpty());

    LessonTargetsInput sidesOff;
    // Corners still work, so one task is left. The summary names the top center as well because
    // the island is still enabled.
    sidesOff.edgeSnap = lessonSidesOff();
    const OnboardingPracticeTargets sidesOffTargets = sidesOff.make();
    EXPECT_EQ(tasks(OnboardingLesson::edgeSnap, sidesOffTargets), QList{Task::of(TaskKind::edgeCorner)});
    EXPECT_EQ(sidesOffTargets.dragSummary(), "Drag to a corner or the top center");

    LessonTargetsInput switcherOff;
    // The feature is withdrawn through availability while `switcherEnabled` stays true. Either one
    // is enough to empty the lesson.
    switcherOff.availability.disabledFeatures = {ProductFeature::commandTab};
    EXPECT_TRUE(tasks(OnboardingLesson::switcher, switcherOff.make()).isEmpty());

    LessonTargetsInput everything;
    // `mid(0, -1)` returns the whole list and `mid(0, 2)` the first two tasks. The edge lesson is
    // therefore expected to lose its tasks from index 2 on, and the other lessons to lose nothing.
    for (OnboardingLesson lesson : allOnboardingLessons)
        EXPECT_EQ(tasks(lesson, everything.make()), tasks(lesson).mid(0, lesson == OnboardingLesson::edgeSnap ? 2 : -1))
            << toString(lesson).toStdString(); // snapping from anywhere is off
}

// The zones reachable without touching an edge are a subset of the edge zones, and they depend on
// edge snapping itself being enabled.
TEST(OnboardingLessonTest, HoldOptionZonesAreTheLeftAndRightSidesAndTheCorners)
{
    LessonTargetsInput input;
    input.anywhere = true;
    const OnboardingPracticeTargets targets = input.make();
    // The expected order is right, left, bottom, top. `QList` equality compares position by
    // position, so a reordering in the targets fails here even when the same zones are present.
    EXPECT_EQ(targets.sideZones,
              (QList{EdgeSnapZone::right, EdgeSnapZone::left, EdgeSnapZone::bottom, EdgeSnapZone::top}));
    // Top and bottom drop out, the two remaining sides keep their order, and the four corners
    // follow them.
    EXPECT_EQ(targets.anywhereZones,
              (QList{EdgeSnapZone::right, EdgeSnapZone::left, EdgeSnapZone::bottomRight, EdgeSnapZone::bottomLeft,
                     EdgeSnapZone::topRight, EdgeSnapZone::topLeft}));
    // With snapping from anywhere on, nothing is cut from the lesson, in contrast to the first two
    // tasks expected under the default input.
    EXPECT_EQ(tasks(OnboardingLesson::edgeSnap, targets), tasks(OnboardingLesson::edgeSnap));

    // `anywhere` is still true here, which shows that it has no effect of its own once edge
    // snapping is off.
    input.edgeSnapEnabled = false;
    EXPECT_TRUE(input.make().anywhereZones.isEmpty());
}

// Fills the targets by hand instead of through settings, so the wording is tested apart from the
// rules that choose the zones.
TEST(OnboardingLessonTest, DragSummaryListsOneTwoOrThreePlaces)
{
    OnboardingPracticeTargets targets;
    // The island contributes the top center, which stays last in the sentence as places are added.
    targets.islandEnabled = true;
    EXPECT_EQ(targets.dragSummary(), "Drag to the top center");
    // One zone is enough for a kind of place to be named. The text says "an edge" and does not
    // tell which one.
    targets.sideZones = {EdgeSnapZone::left};
    EXPECT_EQ(targets.dragSummary(), "Drag to an edge or the top center");
    // A third place changes the joining from a plain "or" to commas with a final "or".
    targets.cornerZones = {EdgeSnapZone::topLeft};
    EXPECT_EQ(targets.dragSummary(), "Drag to an edge, a corner, or the top center");
}

// A task has to match both the kind of event and its details: dropping the left half on the island
// does not satisfy the shortcut task for the left half.
TEST(OnboardingLessonTest, EventsSatisfyTheirTasksOnly)
{
    // Rows come in accepted and rejected variants of the same task. For example, a snap to the
    // left zone with reach `edges` fails the anywhere task, and the same zone with reach `display`
    // passes it.
    const struct {
        Task task;
        OnboardingEvent event;
        // The display a dragged window is expected to reach, empty for tasks that have none.
        // Arriving on display 0 passes when 0 is expected, but fails when display 1 was reached or
        // when no destination is known.
        std::optional<int> destination;
        bool satisfied;
    } cases[] = {
        {Task::layout(WindowAction::leftHalf), OnboardingEvent::applied(WindowAction::leftHalf), {}, true},
        {Task::layout(WindowAction::leftHalf), OnboardingEvent::applied(WindowAction::rightHalf), {}, false},
        {Task::layout(WindowAction::leftHalf), OnboardingEvent::droppedOnIsland(WindowAction::leftHalf), {}, false},
        {Task::switchTo(App::music), OnboardingEvent::switchedTo(App::music), {}, true},
        {Task::switchTo(App::music), OnboardingEvent::switchedTo(App::mail), {}, false},
        {Task::tile(WindowTilingArrangement::grid), OnboardingEvent::applied(WindowAction::tileGrid), {}, true},
        {Task::of(TaskKind::edgeSide),
         OnboardingEvent::snappedToEdge(EdgeSnapZone::top, EdgeSnapReach::display),
         {},
         true},
        {Task::of(TaskKind::edgeSide),
         OnboardingEvent::snappedToEdge(EdgeSnapZone::topLeft, EdgeSnapReach::edges),
         {},
         false},
        {Task::of(TaskKind::edgeCorner),
         OnboardingEvent::snappedToEdge(EdgeSnapZone::bottomRight, EdgeSnapReach::edges),
         {},
         true},
        {Task::of(TaskKind::edgeAnywhere),
         OnboardingEvent::snappedToEdge(EdgeSnapZone::left, EdgeSnapReach::edges),
         {},
         false},
        {Task::of(TaskKind::edgeAnywhere),
         OnboardingEvent::snappedToEdge(EdgeSnapZone::left, EdgeSnapReach::display),
         {},
         true},
        {Task::of(TaskKind::island), OnboardingEvent::droppedOnIsland(WindowAction::maximize), {}, true},
        {Task::of(TaskKind::islandThird), OnboardingEvent::droppedOnIsland(WindowAction::maximize), {}, false},
        {Task::of(TaskKind::islandThird), OnboardingEvent::droppedOnIsland(WindowAction::centerTwoThirds), {}, true},
        {Task::of(TaskKind::displayShortcut), OnboardingEvent::applied(WindowAction::previousDisplay), {}, true},
        {Task::of(TaskKind::dragAcrossDisplays), OnboardingEvent::movedToDisplay(0), 0, true},
        {Task::of(TaskKind::dragAcrossDisplays), OnboardingEvent::movedToDisplay(1), 0, false},
        {Task::of(TaskKind::dragAcrossDisplays), OnboardingEvent::movedToDisplay(0), std::nullopt, false},
    };
    // The failure message names the task and the event, since the rows carry no names of their
    // own.
    for (const auto &c : cases)
        EXPECT_EQ(c.task.isSatisfied(c.event, c.destination), c.satisfied)
            << toString(c.task).toStdString() << " by " << toString(c.event).toStdString();
}

// Titles come from two places: some tasks have wording of their own, and others reuse the title of
// the matching window action.
TEST(OnboardingLessonTest, TaskTexts)
{
    EXPECT_EQ(Task::layout(WindowAction::maximize).title(), "Fill the screen");
    // Compared with the action's own title instead of a literal, so rewording that action does not
    // break the test.
    EXPECT_EQ(Task::layout(WindowAction::leftThird).title(), title(WindowAction::leftThird));
    EXPECT_EQ(Task::switchTo(App::music).title(), "Switch to Music");
    EXPECT_EQ(Task::tile(WindowTilingArrangement::rows).title(), title(WindowAction::tileRows));
    EXPECT_EQ(Task::tile(WindowTilingArrangement::rows).shortcutAction(), WindowAction::tileRows);
    // A display task can be satisfied by either direction, as the previous display is accepted in
    // the event table, but the shortcut shown to the user is the one for the next display.
    EXPECT_EQ(Task::of(TaskKind::displayShortcut).shortcutAction(), WindowAction::nextDisplay);
    EXPECT_EQ(
        Task::of(TaskKind::edgeAnywhere).gestureInstruction(),
        "Start dragging Browser, then hold Alt and let go on either half of the screen without reaching the edge.");
    EXPECT_EQ(Task::of(TaskKind::edgeCorner).suggestedApp(), App::mail);
    // Layout tasks are done with the keyboard, so there is no gesture to describe and the result
    // is empty.
    EXPECT_EQ(Task::layout(WindowAction::leftHalf).gestureInstruction(), std::nullopt);
}

// Walks one lesson from start to end: `record` reports whether the event satisfied the current
// task, and both `record` and `skip` move the index forward.
TEST(OnboardingLessonTest, ProgressRecordsAndSkips)
{
    OnboardingLessonProgress progress(OnboardingLesson::keyboard, LessonTargetsInput{}.make());
    // The indexes checked below assume three tasks, so another length has to stop the test here.
    ASSERT_EQ(progress.tasks.size(), 3);
    // An event for something other than the current task returns false and leaves both the index
    // and the practised set alone.
    EXPECT_FALSE(progress.record(OnboardingEvent::applied(WindowAction::rightHalf), std::nullopt));
    EXPECT_EQ(progress.index, 0);
    EXPECT_TRUE(progress.practiced.isEmpty());

    EXPECT_TRUE(progress.record(OnboardingEvent::applied(WindowAction::leftHalf), std::nullopt));
    // Skipping moves from index 1 to 2 without marking task 1 as practised, which leads to the set
    // {0, 2} at the end.
    progress.skip();
    EXPECT_TRUE(progress.record(OnboardingEvent::applied(WindowAction::maximize), std::nullopt));
    EXPECT_TRUE(progress.isComplete());
    // The index now equals the number of tasks, so there is no current task to return.
    EXPECT_EQ(progress.task(), std::nullopt);
    EXPECT_EQ(progress.practiced, (QSet<int>{0, 2}));
    // Complete and practised in full are separate: the lesson is over at index 3, but one of its
    // tasks was skipped.
    EXPECT_FALSE(progress.wasPracticedInFull());
    progress.skip(); // nothing past the end
    EXPECT_EQ(progress.index, 3);
}

// The session takes its apps, the shortcut that opened it and a direction, then follows the
// selection until the held modifier is released.
TEST(OnboardingLessonTest, SwitcherSession)
{
    const ShortcutDefinition launcher{48, ModifierFlag::command | ModifierFlag::shift};
    const QList<App> four{App::browser, App::notes, App::music, App::mail};
    // A single app leaves nothing to switch to, so no session is made.
    EXPECT_EQ(OnboardingSwitcherSession::make({App::browser}, launcher, false), std::nullopt);

    auto session = OnboardingSwitcherSession::make(four, launcher, false);
    ASSERT_TRUE(session);
    // The selection starts on the second app, so opening and releasing at once already switches
    // away from the first one.
    EXPECT_EQ(session->selection, 1);
    // Shift belongs to the shortcut but does not keep the session open. Only Command has to stay
    // held.
    EXPECT_EQ(session->holdingModifier, ModifierFlag::command);
    // Two steps back from index 1 go to 0 and then wrap round to 3, which is Mail.
    session->retreat();
    session->retreat();
    EXPECT_EQ(session->selectedApp(), App::mail);
    // Moving on from the last index, 3, wraps to 0.
    session->advance();
    EXPECT_EQ(session->selection, 0);
    session->select(App::music);
    EXPECT_EQ(session->selection, 2);
    // Extra modifiers do not matter as long as Command is among those still down.
    EXPECT_FALSE(session->commitsOnRelease(ModifierFlag::command | ModifierFlag::capsLock));
    // Shift is still down but Command is gone, and that counts as the release.
    EXPECT_TRUE(session->commitsOnRelease(ModifierFlag::shift));

    // Opened with the last argument true, the session starts at the far end of the list, index 3
    // of four apps.
    EXPECT_EQ(OnboardingSwitcherSession::make(four, launcher, true)->selection, 3);
    // With no modifier in the shortcut there is nothing to hold, so the session commits whatever
    // modifiers are reported.
    const auto bare = OnboardingSwitcherSession::make(four, ShortcutDefinition{48, 0}, false);
    EXPECT_TRUE(bare->commitsOnRelease(ModifierFlag::command));
}

// Covers both halves of the island help: `OnboardingIslandMiss` classifies a drop that did not do
// the task, and `OnboardingIslandCoaching` turns the drag state and the last miss into a stage and
// a sentence.
TEST(OnboardingLessonTest, IslandCoachingAndMisses)
{
    const Task island = Task::of(TaskKind::island);
    const Task third = Task::of(TaskKind::islandThird);
    // An empty action stands for a pointer that is over the island but not on a tile.
    const auto onIsland = [](std::optional<WindowAction> action) { return OnboardingDropTarget::island(action, 0); };
    const auto onEdge = OnboardingDropTarget::edge(EdgeSnapZone::left, WindowAction::leftHalf, 0, EdgeSnapReach::edges);

    // The drop did snap the window, but not to a third, so the miss keeps the layout for the
    // message to name it.
    EXPECT_EQ(OnboardingIslandMiss::make(third, onIsland(WindowAction::leftHalf)),
              OnboardingIslandMiss::wrongLayout(WindowAction::leftHalf));
    // Releasing on a screen edge and releasing on the island between tiles are the same miss: no
    // tile was reached.
    EXPECT_EQ(OnboardingIslandMiss::make(island, onEdge), OnboardingIslandMiss::releasedAway());
    EXPECT_EQ(OnboardingIslandMiss::make(island, onIsland(std::nullopt)), OnboardingIslandMiss::releasedAway());
    // The plain island task accepts any tile, so this drop is a success and yields no miss.
    EXPECT_EQ(OnboardingIslandMiss::make(island, onIsland(WindowAction::leftHalf)), std::nullopt);
    EXPECT_EQ(OnboardingIslandMiss::make(Task::of(TaskKind::edgeSide), std::nullopt), std::nullopt);

    const struct {
        Task task;
        bool dragging;
        std::optional<OnboardingDropTarget> target;
        std::optional<OnboardingIslandMiss> miss;
        // Stage 1 is before the drag, stage 2 a drag that is not over the island, and stage 3 a
        // drag over it, with or without a tile under the pointer. A miss brings the user back to
        // stage 1 with a different sentence.
        int stage;
        QString instruction;
    } cases[] = {
        {island,
         false,
         {},
         {},
         1,
         "Grab Music by its title bar, the strip along the top of the window, and hold the mouse button down."},
        {third, true, onEdge, {}, 2, "Keep holding and drag up to the glowing spot at the top center of the screen."},
        {third,
         true,
         onIsland(std::nullopt),
         {},
         3,
         "This is Snap Island. The thirds are outlined. Slide onto one of them."},
        {island,
         true,
         onIsland(std::nullopt),
         {},
         3,
         "This is Snap Island. Each tile is a layout. Slide onto any tile."},
        {third,
         true,
         onIsland(WindowAction::leftHalf),
         {},
         3,
         QStringLiteral(u"That\u2019s ") + title(WindowAction::leftHalf) + ". Slide onto one of the outlined thirds."},
        {third,
         true,
         onIsland(WindowAction::leftThird),
         {},
         3,
         "Let go to snap the window to " + title(WindowAction::leftThird) + "."},
        {third,
         false,
         {},
         OnboardingIslandMiss::wrongLayout(WindowAction::leftHalf),
         1,
         "That snapped to " + title(WindowAction::leftHalf) + ". For a third, let go on one of the outlined tiles."},
        {island,
         false,
         {},
         OnboardingIslandMiss::releasedAway(),
         1,
         "The island closes if you let go before reaching a tile. Drag up to the glowing spot again and let go on a "
         "tile."},
    };
    for (const auto &c : cases) {
        const auto coaching = OnboardingIslandCoaching::make(c.task, c.dragging, c.target, c.miss);
        // The optional is dereferenced right after this, so an empty one has to end the test.
        ASSERT_TRUE(coaching);
        EXPECT_EQ(coaching->stage(), c.stage) << c.instruction.toStdString();
        // The task is passed again because the same state reads differently for the two tasks:
        // "any tile" for one, the outlined thirds for the other.
        EXPECT_EQ(coaching->instruction(c.task), c.instruction);
    }
    EXPECT_EQ(OnboardingIslandCoaching::make(Task::of(TaskKind::edgeSide), false, {}, {}), std::nullopt);
}

TEST(OnboardingLessonTest, DisplayGuidance)
{
    // Rectangles are x, y, width and height, with y growing downwards, which is why an offset of
    // 800 is "below" and -800 is "above".
    const Rect main{0, 0, 1000, 800};
    EXPECT_EQ(OnboardingDisplayGuidance::directionBetween(main, {1000, 0, 1000, 800}), "to the right");
    // Offset by 1000 sideways and 800 vertically, the display is described by its side alone, and
    // the vertical part is left out.
    EXPECT_EQ(OnboardingDisplayGuidance::directionBetween(main, {-1000, 800, 1000, 800}), "to the left"); // diagonal
    EXPECT_EQ(OnboardingDisplayGuidance::directionBetween(main, {1000, -800, 1000, 800}), "to the right");
    EXPECT_EQ(OnboardingDisplayGuidance::directionBetween(main, {0, 800, 1000, 800}), "below");
    EXPECT_EQ(OnboardingDisplayGuidance::directionBetween(main, {0, -800, 1000, 800}), "above");

    // The two numbers decide between going and returning: 0 then 1 reads as dragging across, 1
    // then 0 as dragging back to the main display.
    OnboardingDisplayGuidance across{App::browser, 0, 1, QStringLiteral("to the right")};
    EXPECT_EQ(across.title(), "Drag it across");
    EXPECT_EQ(across.instruction(),
              "Grab Browser by its title bar and drag it across to your other display, to the right, then let go.");
    // Without a direction the sentence closes up and leaves no gap or stray comma.
    OnboardingDisplayGuidance back{App::notes, 1, 0, std::nullopt};
    EXPECT_EQ(back.title(), "Now drag it back");
    EXPECT_EQ(back.instruction(), "Grab Notes by its title bar and drag it back to your main display, then let go.");
}
