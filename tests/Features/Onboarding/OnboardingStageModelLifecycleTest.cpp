/*
 * Follows a stage through activation, pausing, loss of the active application, exit and teardown.
 * Time comes from a scheduler that the tests advance by hand, so a timer can be checked just
 * before and exactly at its end. Pausing and an inactive application each hold back the timed
 * steps; a step that falls due meanwhile is remembered as pending and carried out once neither
 * hold remains. Animations are recorded inside change callbacks, since outside a change the
 * transaction is the empty default. Exit reports to the host through the finish callback and
 * leaves the stage active until teardown.
 */
#include "Features/Onboarding/OnboardingStageModelFixture.h"

using namespace Vorazar;
using namespace Vorazar::Testing;

namespace {

class OnboardingStageModelLifecycleTest : public OnboardingStageModelFixture {
protected:
    // The guide entered at the keyboard lesson from the welcome, its introduction showing.
    OnboardingStageModel &enterKeyboardLesson()
    {
        auto &stage = makeActive(OnboardingStep::welcome);
        // Entering by a jump from the welcome is what shows the introduction card. Callers pass it
        // themselves when they need the tasks.
        stage.jump(OnboardingStep::keyboard);
        EXPECT_EQ(stage.introducing.value(), OnboardingLesson::keyboard);
        return stage;
    }

    // The keyboard lesson with every task skipped: the complete card shows, the advance is due
    // 0.5 seconds later.
    OnboardingStageModel &completeKeyboardLessonBySkipping()
    {
        auto &stage = enterKeyboardLesson();
        passIntroduction();
        // The loop also stops if the progress goes away, so an empty value is never dereferenced.
        while (stage.progress.value() && !stage.progress.value()->isComplete())
            stage.skipTask();
        EXPECT_EQ(stage.completedLesson.value(), OnboardingLesson::keyboard);
        return stage;
    }
};

TEST_F(OnboardingStageModelLifecycleTest, ActivatingTwiceStartsOnce)
{
    auto &stage = make(OnboardingStep::keyboard);
    int notes = 0;
    // Counts only changes to true, so hiding the note later would not add to the total.
    const auto counting = stage.showsResumeNote.subscribe([&](bool shows) { notes += shows ? 1 : 0; });
    stage.activate();
    stage.activate();
    EXPECT_EQ(practiceActiveCalls, QList<bool>{true});
    EXPECT_EQ(notes, 1);
    EXPECT_TRUE(stage.isActive());

    // Sends the false that balances the single true from activation.
    stage.teardown();
    EXPECT_EQ(practiceActiveCalls, (QList<bool>{true, false}));
    EXPECT_FALSE(stage.isActive());
}

TEST_F(OnboardingStageModelLifecycleTest, TheResumeNoteShowsForThreeAndAHalfSecondsOnAResumedGuideOnly)
{
    auto &stage = make(OnboardingStep::keyboard);
    std::optional<OnboardingTransaction> shown;
    const auto watching = stage.showsResumeNote.onWillChange([&] { shown = stage.transaction(); });
    stage.activate();
    EXPECT_TRUE(stage.showsResumeNote.value());
    EXPECT_EQ(shown, OnboardingTransaction::spring(0.3, 1.0));
    // The two advances meet at 3.5 seconds: the note still shows at 3.49 and is gone after the
    // last hundredth.
    scheduler.advance(3.49);
    EXPECT_TRUE(stage.showsResumeNote.value());
    scheduler.advance(0.01);
    EXPECT_FALSE(stage.showsResumeNote.value());
    EXPECT_EQ(shown, OnboardingTransaction::spring(0.3, 1.0));

    // Neither the welcome nor a configuration session shows it.
    for (const Options &options :
         {Options{.start = OnboardingStep::welcome},
          Options{.start = OnboardingStep::keyboard, .configuration = PracticeConfigurationFeature::tiling}}) {
        // The second set of options starts at the same lesson as the stage above, so its
        // configuration mode alone keeps the note away.
        auto &other = make(options);
        other.activate();
        EXPECT_FALSE(other.showsResumeNote.value());
    }
}

TEST_F(OnboardingStageModelLifecycleTest, APausedIntroductionGetsAFreshFullDurationOnResume)
{
    auto &stage = enterKeyboardLesson();
    // These two seconds are not credited after the pause. The card gets its whole 2.6 seconds
    // again: it still shows at 2.59 and goes at 2.6.
    scheduler.advance(2);
    stage.pause();
    EXPECT_TRUE(stage.introductionPendingResume());
    scheduler.advance(10);
    EXPECT_EQ(stage.introducing.value(), OnboardingLesson::keyboard);

    stage.resume();
    EXPECT_FALSE(stage.introductionPendingResume());
    scheduler.advance(2.59);
    EXPECT_EQ(stage.introducing.value(), OnboardingLesson::keyboard);
    scheduler.advance(0.01);
    EXPECT_FALSE(stage.introducing.value());
}

TEST_F(OnboardingStageModelLifecycleTest, AnIntroductionResumedWhileInactiveWaitsForTheNextActivation)
{
    auto &stage = enterKeyboardLesson();
    stage.pause();
    stage.applicationDidResignActive();
    // Resuming lifts only one of the two holds. The application is still inactive, so no timer
    // starts and the introduction stays pending.
    stage.resume();
    scheduler.advance(10);
    EXPECT_EQ(stage.introducing.value(), OnboardingLesson::keyboard);
    EXPECT_TRUE(stage.introductionPendingResume());

    stage.applicationDidBecomeActive();
    scheduler.advance(2.6);
    EXPECT_FALSE(stage.introducing.value());
}

TEST_F(OnboardingStageModelLifecycleTest, ALessonCompletedWhilePausedAdvancesOnResume)
{
    auto &stage = completeKeyboardLessonBySkipping();
    stage.pause();
    // The advance falls due at 0.5 seconds, inside the pause, so it is kept as pending instead of
    // changing the step.
    scheduler.advance(1);
    EXPECT_EQ(stage.step(), OnboardingStep::keyboard);
    EXPECT_TRUE(stage.advancePendingResume());

    // The pending advance runs within this call; the scheduler is not moved again before the step
    // is checked.
    stage.resume();
    EXPECT_EQ(stage.step(), OnboardingStep::switcher);
    EXPECT_FALSE(stage.advancePendingResume());
}

TEST_F(OnboardingStageModelLifecycleTest, ALessonCompletedWhileInactiveAdvancesOnActivationUnlessPausedThen)
{
    {
        auto &stage = completeKeyboardLessonBySkipping();
        stage.applicationDidResignActive();
        scheduler.advance(1);
        EXPECT_EQ(stage.step(), OnboardingStep::keyboard);
        stage.applicationDidBecomeActive();
        EXPECT_EQ(stage.step(), OnboardingStep::switcher);
    }
    {
        auto &stage = completeKeyboardLessonBySkipping();
        stage.applicationDidResignActive();
        scheduler.advance(1);
        // The pause comes after the advance was already held back. Activation then lifts only the
        // inactive hold, so the step waits for the resume.
        stage.pause();
        stage.applicationDidBecomeActive();
        EXPECT_EQ(stage.step(), OnboardingStep::keyboard);
        stage.resume();
        EXPECT_EQ(stage.step(), OnboardingStep::switcher);
    }
}

TEST_F(OnboardingStageModelLifecycleTest, TurningTheSwitcherOffStopsASwitcherDemonstrationOnly)
{
    auto &stage = makeActive(OnboardingStep::welcome);
    stage.jump(OnboardingStep::switcher);
    passIntroduction();
    // The session is put in place by hand, so that switching the preference off has both a
    // demonstration and an open switcher to end.
    stage.switcher = OnboardingSwitcherSession::make(stage.workspace.value().stackingOrder(),
                                                     OnboardingKeyboardMonitor::defaultSwitchShortcut(), false);
    stage.showMe();
    ASSERT_TRUE(stage.demo.value());
    preferences->commandTabEnabled = false;
    EXPECT_FALSE(stage.demo.value());
    EXPECT_FALSE(stage.switcher.value());

    // Turned on again so that the later switch off is a real change, which a layout demonstration
    // must survive.
    preferences->commandTabEnabled = true;
    auto &layouts = makeActive(OnboardingStep::welcome);
    layouts.jump(OnboardingStep::keyboard);
    passIntroduction();
    layouts.showMe();
    ASSERT_TRUE(layouts.demo.value());
    preferences->commandTabEnabled = false;
    EXPECT_TRUE(layouts.demo.value());
}

TEST_F(OnboardingStageModelLifecycleTest, ExitDuringADragClearsItUnpausesAndLeavesOnce)
{
    auto &stage = enterKeyboardLesson();
    passIntroduction();
    // The drag and the pause are set directly, to have both present at the moment of leaving.
    stage.drag = OnboardingStageModel::Drag{.app = OnboardingSampleApp::notes, .location = Point{10, 10}};
    stage.isPaused = true;
    std::optional<OnboardingTransaction> leaving;
    const auto watching = stage.isLeaving.onWillChange([&] { leaving = stage.transaction(); });

    stage.exit(true);
    EXPECT_FALSE(stage.drag.value());
    EXPECT_FALSE(stage.isPaused.value());
    EXPECT_TRUE(stage.isLeaving.value());
    EXPECT_EQ(leaving, OnboardingTransaction::spring(0.5, 1.0));
    EXPECT_EQ(finishCalls, QList<bool>{true});
    EXPECT_TRUE(stage.isActive()); // the host tears it down

    // Leaving has already begun, so this call is ignored: the callback is not run again, even with
    // a different argument.
    stage.exit(false);
    EXPECT_EQ(finishCalls, QList<bool>{true});
}

TEST_F(OnboardingStageModelLifecycleTest, ReducedMotionTurnsEveryAnimationIntoAShortEaseOut)
{
    reduceMotion = true;
    auto &stage = make(OnboardingStep::keyboard);
    QList<OnboardingTransaction> seen;
    // This fires for every value that changes, including those without animation, which is why the
    // loop below also accepts the none kind.
    const auto watching = stage.objectWillChange.connect([&] { seen.append(stage.transaction()); });
    stage.activate(); // the resume note's spring
    stage.exit(false); // the leaving spring
    // Checked first, because the loop would also pass if no animation had been seen at all.
    EXPECT_TRUE(seen.contains(OnboardingTransaction::easeOut(0.15)));
    for (const auto &transaction : seen)
        EXPECT_TRUE(transaction.kind == OnboardingTransaction::Kind::none
                    || transaction == OnboardingTransaction::easeOut(0.15));
    EXPECT_EQ(stage.transaction(), OnboardingTransaction{}); // nothing animates outside a change
}

TEST_F(OnboardingStageModelLifecycleTest, RecordingAShortcutStopsKeyCaptureOnceAndDropsTheDrag)
{
    auto &stage = make({.configuration = PracticeConfigurationFeature::layouts});
    stage.activate();
    stage.drag = OnboardingStageModel::Drag{.app = OnboardingSampleApp::music};
    int stops = 0;
    // Stopping key capture resets the held modifiers, so changes to them count the stops. The
    // second identical request must not cause another one.
    const auto counting = stage.heldModifiers.onWillChange([&] { ++stops; });
    stage.setShortcutRecording(true);
    stage.setShortcutRecording(true);
    EXPECT_EQ(stops, 1);
    EXPECT_FALSE(stage.drag.value());
    EXPECT_TRUE(stage.isRecordingShortcut());
    EXPECT_FALSE(stage.acceptsPracticeShortcuts());
    stage.setShortcutRecording(false);
    EXPECT_TRUE(stage.acceptsPracticeShortcuts());
}

TEST_F(OnboardingStageModelLifecycleTest, TeardownStopsEveryTimer)
{
    auto &stage = completeKeyboardLessonBySkipping();
    // The advance is still waiting for its 0.5 seconds here, so teardown has a live timer to
    // cancel.
    stage.teardown();
    scheduler.advance(5);
    EXPECT_EQ(stage.step(), OnboardingStep::keyboard);
    // The cancelled advance is dropped altogether, not kept for a later resume, and the scheduler
    // has no sleeper left.
    EXPECT_FALSE(stage.advancePendingResume());
    EXPECT_EQ(scheduler.sleepingCount(), 0u);
}

} // namespace
