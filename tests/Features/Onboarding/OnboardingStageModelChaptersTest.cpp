/*
 * Drives the stage from chapter to chapter and checks what each move leaves behind: introduction,
 * progress, saved resume point, window arrangement and pending timers. `makeActive` starts on a
 * chapter, while `practise` brings a lesson to the point where tasks can be done or skipped. Time
 * moves only when a test advances the scheduler, so a delayed advance can be observed just before
 * it happens or cancelled halfway. The last tests cover demonstrations and the motion of the
 * sample windows.
 */
#include "Features/Onboarding/OnboardingStageModelFixture.h"

using namespace Vorazar;
using namespace Vorazar::Testing;

namespace {

// Adds a helper for arranging the sample windows in a way the tests can tell from the starting
// arrangement.
class OnboardingStageModelChaptersTest : public OnboardingStageModelFixture {
protected:
    // Takes the workspace by value, so the caller's copy stays as it was and can serve as the
    // state to compare with.
    static OnboardingWorkspace movedAway(OnboardingWorkspace windows)
    {
        windows.apply(WindowAction::leftHalf);
        return windows;
    }
};

TEST_F(OnboardingStageModelChaptersTest, EnteringALessonShowsItsIntroductionAndStacksItsApps)
{
    auto &stage = makeActive(OnboardingStep::welcome);
    std::optional<OnboardingTransaction> introduced;
    // The callback runs for showing and for hiding the introduction, so the variable ends up with
    // the transaction of the latest change.
    const auto watching = stage.introducing.onWillChange([&] { introduced = stage.transaction(); });
    stage.jump(OnboardingStep::edgeSnap);
    EXPECT_EQ(stage.introducing.value(), OnboardingLesson::edgeSnap);
    EXPECT_EQ(introduced, OnboardingTransaction::spring(0.4, 1.0));
    EXPECT_EQ(stage.workspace.value().frontApp(), initialStacking(OnboardingLesson::edgeSnap).first());
    EXPECT_EQ(preferences->onboardingResumeChapter.value(), QStringLiteral("edgeSnap"));

    // The introduction goes away by itself within 2.6 seconds, without any action by the user.
    scheduler.advance(2.6);
    EXPECT_FALSE(stage.introducing.value());
    EXPECT_EQ(introduced, OnboardingTransaction::spring(0.4, 1.0));
}

TEST_F(OnboardingStageModelChaptersTest, AnEmptyLessonIsSkippedAndTheFollowingChapterSaved)
{
    // Leaves the switcher lesson without tasks. It is set before the stage is made, so the lesson
    // is empty from the start.
    preferences->commandTabEnabled = false;
    auto &stage = practise(OnboardingStep::keyboard);
    stage.skipLesson();
    EXPECT_EQ(stage.step(), OnboardingStep::edgeSnap);
    // The saved chapter is the one reached and not the empty one passed over, so a resumed guide
    // does not begin at a lesson with nothing to do.
    EXPECT_EQ(preferences->onboardingResumeChapter.value(), QStringLiteral("edgeSnap"));
    EXPECT_EQ(stage.nextChapter(), OnboardingStep::snapIsland);
}

TEST_F(OnboardingStageModelChaptersTest, NextChapterPassesOverLessonsWithoutTasks)
{
    auto &stage = practise(OnboardingStep::keyboard);
    EXPECT_EQ(stage.nextChapter(), OnboardingStep::switcher);
    // Availability changes while the keyboard lesson is open, and the next call already takes it
    // into account. With these four features gone, the search runs on to the finale, which needs
    // no tasks.
    stage.updateFeatureAvailability(ProductFeatureAvailability{
        {ProductFeature::commandTab, ProductFeature::edgeSnap, ProductFeature::snapIsland, ProductFeature::tiling}});
    EXPECT_EQ(stage.nextChapter(), OnboardingStep::finale);
}

TEST_F(OnboardingStageModelChaptersTest, AdvancingFromTheFinaleLeavesWithoutSettings)
{
    auto &stage = makeActive(OnboardingStep::finale);
    stage.advance();
    EXPECT_TRUE(stage.isLeaving.value());
    // One entry with the value false: the guide finished once and did not ask for the settings to
    // be opened.
    EXPECT_EQ(finishCalls, QList<bool>{false});
}

TEST_F(OnboardingStageModelChaptersTest, SkippingTheLastTaskCompletesWithoutGlassAndAdvancesAfterHalfASecond)
{
    auto &stage = practise(OnboardingStep::keyboard);
    // Read once before the loop, which then skips all but one task. With three tasks that is two
    // skips, and the lesson is still open afterwards.
    const auto taskCount = stage.progress.value()->tasks.size();
    for (qsizetype skipped = 1; skipped < taskCount; ++skipped)
        stage.skipTask();
    EXPECT_FALSE(stage.completedLesson.value());
    std::optional<OnboardingTransaction> completed;
    const auto watching = stage.completedLesson.onWillChange([&] { completed = stage.transaction(); });
    stage.skipTask();
    EXPECT_EQ(stage.completedLesson.value(), OnboardingLesson::keyboard);
    EXPECT_EQ(completed, OnboardingTransaction::easeOut(0.2));
    // Nothing was practised, so the lesson completes in silence and with a short fade.
    EXPECT_TRUE(stage.progress.value()->practiced.isEmpty());
    EXPECT_TRUE(sounds.played().isEmpty());

    // 0.49 and 0.01 seconds bracket the half second between completing the lesson and leaving it.
    scheduler.advance(0.49);
    EXPECT_EQ(stage.step(), OnboardingStep::keyboard);
    scheduler.advance(0.01);
    EXPECT_EQ(stage.step(), OnboardingStep::switcher);
    EXPECT_FALSE(stage.completedLesson.value());
}

TEST_F(OnboardingStageModelChaptersTest, TasksAreNotSkippedDuringTheIntroductionOrWhilePaused)
{
    auto &stage = makeActive(OnboardingStep::welcome);
    stage.jump(OnboardingStep::keyboard);
    // The introduction is still showing right after the jump, so the request is ignored and not
    // saved up for later. The index remains 0 after the introduction has passed.
    stage.skipTask();
    EXPECT_EQ(stage.progress.value()->index, 0);
    passIntroduction();
    stage.pause();
    stage.skipTask();
    EXPECT_EQ(stage.progress.value()->index, 0);
    stage.resume();
    stage.skipTask();
    EXPECT_EQ(stage.progress.value()->index, 1);
}

TEST_F(OnboardingStageModelChaptersTest, JumpingAwayFromACompletedLessonCancelsItsAdvance)
{
    auto &stage = practise(OnboardingStep::keyboard);
    while (!stage.progress.value()->isComplete())
        stage.skipTask();
    // 0.3 of the 0.5 seconds have gone, so the advance is still pending when the jump comes.
    scheduler.advance(0.3);
    stage.jump(OnboardingStep::tiling);
    EXPECT_FALSE(stage.completedLesson.value());
    // Long enough for a surviving timer to fire and push the guide past the tiling lesson.
    scheduler.advance(5);
    EXPECT_EQ(stage.step(), OnboardingStep::tiling);
    // Nothing may be owed either, or a later resume would move on from a chapter the user chose.
    EXPECT_FALSE(stage.advancePendingResume());
}

TEST_F(OnboardingStageModelChaptersTest, ShowMeNeedsTheTaskShortcutAndStartsOneDemonstration)
{
    // The left half is the first task of the lesson. Without its shortcut there are no keys to
    // demonstrate, so `showMe` does nothing.
    preferences->setShortcut(std::nullopt, WindowAction::leftHalf);
    auto &missing = practise(OnboardingStep::keyboard);
    EXPECT_TRUE(missing.isMissingTaskShortcut());
    missing.showMe();
    EXPECT_FALSE(missing.demo.value());

    preferences->restoreAllShortcutDefaults();
    auto &stage = practise(OnboardingStep::keyboard);
    EXPECT_FALSE(stage.isMissingTaskShortcut());
    int started = 0;
    // Counts only values that hold a demonstration, so clearing it does not add to the number. The
    // second `showMe` finds one running and does not restart it.
    const auto counting = stage.demo.subscribe([&](const auto &demo) { started += demo ? 1 : 0; });
    stage.showMe();
    stage.showMe();
    EXPECT_EQ(started, 1);
    ASSERT_TRUE(stage.demo.value());
    EXPECT_EQ(stage.demo.value()->task, OnboardingTask::layout(WindowAction::leftHalf));
    // This is the opening state: a keyboard task has no pointer to show, and the keys are not lit
    // until later in the demonstration.
    EXPECT_FALSE(stage.demo.value()->pointer);
    EXPECT_FALSE(stage.demo.value()->keysLit);
    EXPECT_FALSE(stage.demo.value()->holdsOption);

    scheduler.advance(2.3); // the keyboard demonstration has ended
    EXPECT_FALSE(stage.demo.value());
}

TEST_F(OnboardingStageModelChaptersTest, StoppingADemonstrationRestoresTheWindows)
{
    auto &stage = practise(OnboardingStep::keyboard);
    const auto before = stage.workspace.value();
    stage.showMe();
    // Stands in for what a demonstration does halfway through, a moved window and a drop target,
    // without depending on its timing.
    stage.workspace = movedAway(before);
    stage.dropTarget = OnboardingDropTarget::island(WindowAction::maximize, 0);
    stage.stopDemo();
    EXPECT_FALSE(stage.demo.value());
    EXPECT_FALSE(stage.dropTarget.value());
    EXPECT_EQ(stage.workspace.value(), before);

    // A stop without a demonstration touches nothing.
    stage.workspace = movedAway(before);
    // There is no saved arrangement to go back to now, so the windows the user moved have to stay
    // where they are.
    stage.stopDemo();
    EXPECT_EQ(stage.workspace.value(), movedAway(before));
}

TEST_F(OnboardingStageModelChaptersTest, WelcomeAndFinaleRescatterTheWindowsButAccessDoesNot)
{
    for (const auto target : {OnboardingStep::welcome, OnboardingStep::finale, OnboardingStep::permissions}) {
        SCOPED_TRACE(toString(target).toStdString());
        auto &stage = practise(OnboardingStep::keyboard);
        // Moves a window first, because an untouched arrangement could not show whether the
        // chapter scattered it.
        stage.workspace = movedAway(stage.workspace.value());
        const auto moved = stage.workspace.value();
        stage.jump(target);
        ASSERT_EQ(stage.step(), target);
        EXPECT_FALSE(stage.progress.value());
        // The expectation starts from the moved windows and not from a new workspace, so anything
        // `scatter` carries over from them is compared too.
        auto scattered = moved;
        scattered.scatter();
        EXPECT_EQ(stage.workspace.value(), target == OnboardingStep::permissions ? moved : scattered);
    }
}

TEST_F(OnboardingStageModelChaptersTest, SampleWindowsMoveWithThePracticeMotionOrAtOnce)
{
    preferences->windowAnimationDuration = 0.3;
    // The preferences are set before each stage is made, and both rounds share the duration of
    // 0.3, so the switch alone makes the difference.
    for (const bool animations : {true, false}) {
        SCOPED_TRACE(animations);
        preferences->windowAnimationsEnabled = animations;
        auto &stage = practise(OnboardingStep::keyboard);
        std::optional<OnboardingTransaction> placed;
        // Registered after the lesson has started, so what is recorded comes from the jump and not
        // from the lesson stacking its windows.
        const auto watching = stage.workspace.onWillChange([&] { placed = stage.transaction(); });
        stage.jump(OnboardingStep::finale);
        const auto motion = OnboardingWindowMotion::placement(0.3, animations, false);
        // Without animations there is no curve, and the windows are placed with a default
        // transaction.
        EXPECT_EQ(placed, motion ? OnboardingTransaction::timingCurve(*motion) : OnboardingTransaction{});
        // Makes sure that the curve is there in one round and missing in the other. Otherwise the
        // comparison above could take the same branch twice.
        EXPECT_EQ(motion.has_value(), animations);
    }
}

} // namespace
