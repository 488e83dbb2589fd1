/*
 * Checks how a running stage reacts when its surroundings change: the targeting geometry, the
 * features switched off remotely and the master switch. Stages come from the fixture, either plain
 * through make or already inside a lesson through practise; a test then changes an input and reads
 * the stage's observable values. The rule behind several cases is that a lesson is kept while its
 * task list stays the same, restarted at task 0 when the list differs, and left when no task
 * remains. The later tests read derived guidance, such as drag directions, the highlighted title
 * bar and island coaching.
 */
#include "Features/Onboarding/OnboardingStageModelFixture.h"

using namespace Vorazar;
using namespace Vorazar::Testing;

namespace {

class OnboardingStageModelGeometryTest : public OnboardingStageModelFixture {
protected:
    // Tests look only at whether a drag is present and what its presence changes, so the app and
    // point carry no meaning.
    static OnboardingStageModel::Drag someDrag()
    {
        return {.app = OnboardingSampleApp::notes, .location = Point{5, 5}};
    }
};

TEST_F(OnboardingStageModelGeometryTest, AnEqualFilteredTargetingOnlyRecordsTheConfiguredOne)
{
    // With the master switch off, edge snap reads as disabled whether or not it is configured, so
    // the new targeting differs only in its configured form.
    preferences->masterEnabled = false;
    auto &stage = make(OnboardingStep::welcome);
    stage.drag = someDrag();
    auto withoutEdgeSnap = stageTargeting({.edgeSnap = false});
    stage.updateGeometry(withoutEdgeSnap); // filtered, both read the same
    EXPECT_EQ(stage.configuredTargeting(), withoutEdgeSnap);
    // A surviving drag shows that the display change path, which clears the drag, was not taken.
    EXPECT_TRUE(stage.drag.value());
    EXPECT_FALSE(stage.targeting.value().edgeSnapEnabled);
}

TEST_F(OnboardingStageModelGeometryTest, UnpluggingTheSecondDisplayDuringItsLessonEntersTheFinale)
{
    auto &stage = practise(OnboardingStep::displays, 2);
    std::optional<OnboardingTransaction> moved;
    // The transaction is read inside the change callback because it holds the animation only while
    // a change is being made.
    const auto watching = stage.flow.onWillChange([&] { moved = stage.transaction(); });
    stage.updateGeometry(stageTargeting({.displays = 1}));
    EXPECT_EQ(stage.step(), OnboardingStep::finale);
    EXPECT_FALSE(stage.flow.value().hasMultipleDisplays);
    EXPECT_EQ(moved, OnboardingTransaction::spring(0.45, 1.0));
    EXPECT_FALSE(stage.progress.value());
    EXPECT_EQ(preferences->onboardingResumeChapter.value(), QStringLiteral("finale"));
    EXPECT_EQ(stage.workspace.value().displays.size(), 1);
}

TEST_F(OnboardingStageModelGeometryTest, AScreenChangeKeepsALessonWhoseTasksStayAndReentersOneWhoseTasksChange)
{
    {
        // A second display changes the workspace but not the keyboard tasks. The skip put the
        // index at 1, so finding it still there, with no introduction card, proves the lesson was
        // not entered again.
        auto &stage = practise(OnboardingStep::keyboard);
        stage.skipTask();
        stage.drag = someDrag();
        stage.updateGeometry(stageTargeting({.displays = 2}));
        EXPECT_TRUE(stage.flow.value().hasMultipleDisplays);
        EXPECT_FALSE(stage.drag.value()); // the displays changed
        EXPECT_EQ(stage.progress.value()->index, 1);
        EXPECT_FALSE(stage.introducing.value());
    }
    {
        auto &stage = practise(OnboardingStep::edgeSnap);
        stage.skipTask();
        // Dropping the Option variant alters the edge snap task list, so the lesson starts over:
        // the index goes from 1 back to 0 and the card returns.
        auto withoutAnywhere = stageTargeting();
        withoutAnywhere.edgeSnapAnywhereWithOption = false;
        stage.updateGeometry(withoutAnywhere);
        EXPECT_EQ(stage.progress.value()->index, 0);
        EXPECT_EQ(stage.progress.value()->tasks, tasks(OnboardingLesson::edgeSnap, stage.practiceTargets()));
        EXPECT_EQ(stage.introducing.value(), OnboardingLesson::edgeSnap);
    }
    {
        // Snap Island loses every display that may show it: its lesson has nothing left.
        auto &stage = practise(OnboardingStep::snapIsland);
        auto noIsland = stageTargeting();
        noIsland.displays[0].allowsIsland = false;
        stage.updateGeometry(noIsland);
        EXPECT_EQ(stage.step(), OnboardingStep::tiling);
    }
}

TEST_F(OnboardingStageModelGeometryTest, ARemoteSwitchReentersTheLessonOrMovesOn)
{
    {
        auto &stage = practise(OnboardingStep::displays, 2);
        stage.skipTask();
        // The set names the features that are switched off. Without layouts the displays lesson
        // keeps only its drag task, so it restarts with that single task instead of ending.
        stage.updateFeatureAvailability(ProductFeatureAvailability{{ProductFeature::layouts}});
        EXPECT_EQ(stage.step(), OnboardingStep::displays);
        EXPECT_EQ(stage.progress.value()->index, 0);
        EXPECT_EQ(stage.progress.value()->tasks,
                  QList<OnboardingTask>{OnboardingTask::of(OnboardingTask::Kind::dragAcrossDisplays)});
    }
    {
        auto &stage = practise(OnboardingStep::edgeSnap);
        // Edge snap is the whole subject of this lesson, so switching it off leaves no task and
        // the flow moves on to the next step.
        stage.updateFeatureAvailability(ProductFeatureAvailability{{ProductFeature::edgeSnap}});
        EXPECT_FALSE(stage.targeting.value().edgeSnapEnabled);
        EXPECT_EQ(stage.step(), OnboardingStep::snapIsland);

        // The same availability again changes nothing.
        stage.drag = someDrag();
        stage.updateFeatureAvailability(ProductFeatureAvailability{{ProductFeature::edgeSnap}});
        EXPECT_TRUE(stage.drag.value());
    }
}

TEST_F(OnboardingStageModelGeometryTest, TheMasterSwitchFiltersTargetingAndRechecksTheLesson)
{
    auto &stage = practise(OnboardingStep::edgeSnap);
    // No update call follows: the stage reacts to the preference itself. Only the filtered
    // targeting loses its features, while the configured one keeps them for when the switch
    // returns.
    preferences->masterEnabled = false;
    EXPECT_FALSE(stage.targeting.value().edgeSnapEnabled);
    EXPECT_FALSE(stage.targeting.value().snapIslandEnabled);
    EXPECT_TRUE(stage.configuredTargeting().edgeSnapEnabled);
    EXPECT_EQ(stage.step(), OnboardingStep::finale); // no lesson has a task without it
}

TEST_F(OnboardingStageModelGeometryTest, DisplayDragGuidanceFollowsTheCycleOrder)
{
    auto &stage = make(OnboardingStep::welcome, 3);
    // The drag target is the next display in this order, not the next index: from display 0 it is
    // 2, and from display 1 the order wraps to 0.
    ASSERT_EQ(stage.workspace.value().displayCycleOrder(), (QList<qsizetype>{0, 2, 1}));
    auto guidance = stage.displayDragGuidance();
    ASSERT_TRUE(guidance);
    EXPECT_EQ(guidance->app, OnboardingSampleApp::browser);
    EXPECT_EQ(guidance->from, 0);
    EXPECT_EQ(guidance->to, 2);
    EXPECT_EQ(guidance->direction, QStringLiteral("below"));

    // This is a copy, so the stage sees the moved window only once the workspace is assigned back.
    auto windows = stage.workspace.value();
    ASSERT_TRUE(windows.moveToDisplay(2, OnboardingSampleApp::browser)); // two steps: display 1
    stage.workspace = windows;
    guidance = stage.displayDragGuidance();
    ASSERT_TRUE(guidance);
    EXPECT_EQ(guidance->from, 1);
    EXPECT_EQ(guidance->to, 0);
    EXPECT_EQ(guidance->direction, QStringLiteral("to the left"));

    EXPECT_FALSE(make(OnboardingStep::welcome, 1).displayDragGuidance());
}

TEST_F(OnboardingStageModelGeometryTest, TheOtherDisplayIsThePreviousOneWhenOnlyPreviousDisplayHasAShortcut)
{
    auto &stage = make(OnboardingStep::welcome, 3);
    EXPECT_EQ(stage.displayShortcutAction(), WindowAction::nextDisplay);
    EXPECT_EQ(stage.otherDisplayDirection(), QStringLiteral("below"));

    // Clearing only the next shortcut makes the previous one the action to teach. Backwards from
    // display 0 in the order 0, 2, 1 wraps to display 1, which lies to the right.
    preferences->setShortcut(std::nullopt, WindowAction::nextDisplay);
    EXPECT_EQ(stage.displayShortcutAction(), WindowAction::previousDisplay);
    EXPECT_EQ(stage.otherDisplayDirection(), QStringLiteral("to the right"));

    // With neither shortcut bound the action falls back to the next display.
    preferences->setShortcut(std::nullopt, WindowAction::previousDisplay);
    EXPECT_EQ(stage.displayShortcutAction(), WindowAction::nextDisplay);
    EXPECT_FALSE(make(OnboardingStep::welcome, 1).otherDisplayDirection());
}

TEST_F(OnboardingStageModelGeometryTest, NoTitleBarIsHighlightedDuringADragADemonstrationOrACard)
{
    auto &stage = practise(OnboardingStep::edgeSnap);
    EXPECT_EQ(stage.highlightedTitleBar(), OnboardingSampleApp::notes);
    // Each state is cleared before the following one is set, so every check shows that this state
    // alone hides the highlight.
    stage.drag = someDrag();
    EXPECT_FALSE(stage.highlightedTitleBar());
    stage.drag = std::nullopt;
    stage.showMe();
    ASSERT_TRUE(stage.demo.value());
    EXPECT_FALSE(stage.highlightedTitleBar());
    stage.stopDemo();
    stage.introducing = OnboardingLesson::edgeSnap;
    EXPECT_FALSE(stage.highlightedTitleBar());

    // Keyboard tasks have no window to grab.
    EXPECT_FALSE(practise(OnboardingStep::keyboard).highlightedTitleBar());
}

TEST_F(OnboardingStageModelGeometryTest, IslandCoachingFollowsTheIslandTasks)
{
    auto &stage = practise(OnboardingStep::snapIsland);
    const auto coaching = stage.islandCoaching();
    ASSERT_TRUE(coaching);
    EXPECT_EQ(coaching->kind, OnboardingIslandCoaching::Kind::grab);
    // The coaching is worked out from the current drag: grab while there is none, reachTrigger as
    // soon as one exists.
    stage.drag = someDrag();
    EXPECT_EQ(stage.islandCoaching()->kind, OnboardingIslandCoaching::Kind::reachTrigger);
    EXPECT_FALSE(practise(OnboardingStep::keyboard).islandCoaching());
}

} // namespace
