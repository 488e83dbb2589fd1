/*
 * Builds the onboarding stage model from a start chapter, a number of displays, settings and
 * remote switches, and checks the state it publishes. Settings that shape the first state are
 * written to the fixture's preferences before make(), because the model works out its chapter,
 * lesson progress, targeting and sample workspace while it is constructed. Later tests write to
 * the same preferences after construction to see which changes reach the model's observers, and
 * what remains once the model is released.
 */
#include "Features/Onboarding/OnboardingStageModelFixture.h"

using namespace Vorazar;
using namespace Vorazar::Testing;

namespace {

using OnboardingStageModelConstructionTest = OnboardingStageModelFixture;

TEST_F(OnboardingStageModelConstructionTest, TheDisplaysChapterNeedsASecondDisplay)
{
    // With one display, 1 > 1 is false, so a request for the displays chapter lands on the finale;
    // with two, the chapter is kept. The workspace lists as many desktops as there are displays in
    // both cases.
    const struct {
        int displays;
        OnboardingStep expected;
    } cases[] = {{1, OnboardingStep::finale}, {2, OnboardingStep::displays}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.displays);
        auto &stage = make(OnboardingStep::displays, c.displays);
        EXPECT_EQ(stage.step(), c.expected);
        EXPECT_EQ(stage.flow.value().hasMultipleDisplays, c.displays > 1);
        EXPECT_EQ(stage.workspace.value().displays.size(), c.displays);
    }
}

TEST_F(OnboardingStageModelConstructionTest, ConfigurationModeStartsAtWelcomeWithoutResumingOrProgress)
{
    // The requested keyboard chapter loses to the configuration feature: the step is welcome, so
    // nothing counts as resumed and no lesson progress exists.
    auto &stage = make({.start = OnboardingStep::keyboard, .configuration = PracticeConfigurationFeature::layouts});
    EXPECT_EQ(stage.step(), OnboardingStep::welcome);
    EXPECT_FALSE(stage.isResuming());
    EXPECT_FALSE(stage.progress.value());
    EXPECT_EQ(stage.configurationFeature.value(), PracticeConfigurationFeature::layouts);
    EXPECT_TRUE(stage.isConfiguring());
    EXPECT_EQ(stage.workspace.value().frontApp(), OnboardingSampleApp::browser);
}

TEST_F(OnboardingStageModelConstructionTest, OnlyALaterChapterOfTheGuideResumes)
{
    EXPECT_FALSE(make(OnboardingStep::welcome).isResuming());
    EXPECT_TRUE(make(OnboardingStep::permissions).isResuming());
    EXPECT_TRUE(make(OnboardingStep::finale).isResuming());
}

TEST_F(OnboardingStageModelConstructionTest, ALessonStartStacksItsAppsAndStartsAtTheFirstTask)
{
    for (const auto startLesson : {OnboardingLesson::keyboard, OnboardingLesson::edgeSnap, OnboardingLesson::tiling}) {
        SCOPED_TRACE(toString(startLesson).toStdString());
        auto &stage = make(step(startLesson));
        // A lesson may name fewer apps than the workspace holds, so the front of the stacking
        // order is compared, cut to the length of the lesson's own list.
        const auto stacking = initialStacking(startLesson);
        EXPECT_EQ(stage.workspace.value().stackingOrder().mid(0, stacking.size()), stacking);
        ASSERT_TRUE(stage.progress.value());
        EXPECT_EQ(stage.progress.value()->lesson, startLesson);
        EXPECT_EQ(stage.progress.value()->index, 0);
        EXPECT_TRUE(stage.progress.value()->practiced.isEmpty());
        // The expected tasks are computed from this model's own practice targets, so the check
        // holds whatever the fixture's displays and settings allow.
        EXPECT_EQ(stage.progress.value()->tasks, tasks(startLesson, stage.practiceTargets()));
        // Construction enters nothing: no introduction card yet.
        EXPECT_FALSE(stage.introducing.value());
    }
}

TEST_F(OnboardingStageModelConstructionTest, ALessonWithoutTasksAdvancesAtOnce)
{
    // Tiling switched off remotely, one display: the tiling lesson is passed for the finale.
    auto &stage =
        make({.start = OnboardingStep::tiling, .availability = ProductFeatureAvailability{{ProductFeature::tiling}}});
    EXPECT_EQ(stage.step(), OnboardingStep::finale);
    EXPECT_FALSE(stage.progress.value());
    // The skip is also saved, so a later start resumes at the finale rather than at the lesson
    // that had no tasks.
    EXPECT_EQ(preferences->onboardingResumeChapter.value(), QStringLiteral("finale"));

    // Without the switcher the switcher lesson gives way to the Edge Snap lesson.
    preferences->commandTabEnabled = false;
    // The switcher setting has to be off before this call, since the choice of lesson falls during
    // construction. Here the next chapter does have tasks, so progress is present and belongs to
    // Edge Snap, not to the lesson asked for.
    auto &next = make(OnboardingStep::switcher);
    EXPECT_EQ(next.step(), OnboardingStep::edgeSnap);
    ASSERT_TRUE(next.progress.value());
    EXPECT_EQ(next.progress.value()->lesson, OnboardingLesson::edgeSnap);
}

// Two versions of the targeting exist side by side: the configured one keeps the user's choices,
// the published one has both snapping features turned off while the master switch is off. The
// displays are the same in both, so geometry doesn't depend on the switch.
TEST_F(OnboardingStageModelConstructionTest, TheMasterSwitchOffFiltersOnlyThePublishedTargeting)
{
    preferences->masterEnabled = false;
    auto &stage = make(OnboardingStep::welcome, 2);
    EXPECT_FALSE(stage.targeting.value().edgeSnapEnabled);
    EXPECT_FALSE(stage.targeting.value().snapIslandEnabled);
    EXPECT_TRUE(stage.configuredTargeting().edgeSnapEnabled);
    EXPECT_TRUE(stage.configuredTargeting().snapIslandEnabled);
    EXPECT_EQ(stage.targeting.value().displays, stage.configuredTargeting().displays);
    // The island reads the targeting as handed in.
    EXPECT_EQ(stage.island.configuration(), stage.configuredTargeting().island);
}

TEST_F(OnboardingStageModelConstructionTest, RemoteSwitchesFilterTheirFeatureOnly)
{
    // The features listed in the availability are the ones switched off, so naming the island
    // leaves Edge Snap enabled.
    auto &stage = make({.availability = ProductFeatureAvailability{{ProductFeature::snapIsland}}});
    EXPECT_TRUE(stage.targeting.value().edgeSnapEnabled);
    EXPECT_FALSE(stage.targeting.value().snapIslandEnabled);
}

TEST_F(OnboardingStageModelConstructionTest, TheTilingLimitRoundsHalvesUpAndClamps)
{
    // Rounding comes with a clamp to 2 through 8: 1.4 rounds to 1 and is lifted to 2, 2.5 goes up
    // to 3, 12 is cut to 8, and 4 passes through.
    const struct {
        double preference;
        int expected;
    } cases[] = {{1.4, 2}, {2.5, 3}, {12, 8}, {4, 4}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.preference);
        preferences->maximumTiledWindows = c.preference;
        EXPECT_EQ(make().workspace.value().tilingLimit, c.expected);
    }
}

TEST_F(OnboardingStageModelConstructionTest, TheWorkspaceFollowsTheDisplaysAndTheGap)
{
    preferences->snapGap = 12;
    auto &stage = make(OnboardingStep::welcome, 2);
    const auto &windows = stage.workspace.value();
    EXPECT_EQ(windows.gap, 12);
    EXPECT_EQ(windows.displays, (QList<Rect>{stageDisplay(0).desktop(), stageDisplay(1).desktop()}));
    EXPECT_EQ(windows.displayFrames, (QList<Rect>{stageDisplay(0).frame, stageDisplay(1).frame}));
    EXPECT_EQ(windows.stackingOrder(),
              (QList<OnboardingSampleApp>{OnboardingSampleApp::browser, OnboardingSampleApp::notes,
                                          OnboardingSampleApp::music, OnboardingSampleApp::mail}));
    ASSERT_TRUE(stage.appliedShortcuts());
    EXPECT_EQ(stage.appliedShortcuts()->layouts, preferences->shortcuts.value());
}

TEST_F(OnboardingStageModelConstructionTest, CurrentAndRepeatedSettingsAreNeverDelivered)
{
    auto &stage = makeActive(OnboardingStep::keyboard);
    // The introduction is dismissed before counting starts, so its own changes don't add to the
    // total.
    passIntroduction();
    int changes = 0;
    const auto counting = stage.objectWillChange.connect([&] { ++changes; });

    // These writes repeat values that already hold, and the refresh finds the same trust state, so
    // the count must stay at zero.
    preferences->masterEnabled = true;
    preferences->commandTabEnabled = true;
    permissions->refresh(); // still trusted
    EXPECT_EQ(changes, 0);

    // A real change is delivered: the lesson loses its tasks and the guide moves on.
    preferences->masterEnabled = false;
    EXPECT_GT(changes, 0);
    EXPECT_NE(stage.step(), OnboardingStep::keyboard);
}

TEST_F(OnboardingStageModelConstructionTest, ObserversRestartKeyCaptureOnlyWhenTheValueChanges)
{
    // The subscription to heldModifiers stands in for a restart of key capture. Writing false to
    // isPaused and nullopt to introducing repeats the current values and leaves the count at 0;
    // pausing makes it 1 and completing a lesson 2, as the count is never reset.
    auto &stage = make();
    int restarts = 0;
    const auto counting = stage.heldModifiers.onWillChange([&] { ++restarts; });
    stage.isPaused = false;
    stage.introducing = std::nullopt;
    EXPECT_EQ(restarts, 0);
    stage.isPaused = true;
    EXPECT_EQ(restarts, 1);
    stage.completedLesson = OnboardingLesson::keyboard;
    EXPECT_EQ(restarts, 2);
}

TEST_F(OnboardingStageModelConstructionTest, ReleasingTheModelEndsItsSubscriptions)
{
    // Activation comes first so that there is a running model to release. The setting and trust
    // changes after the reset would reach any subscription left behind, and no task may still be
    // sleeping in the scheduler.
    make(OnboardingStep::keyboard).activate();
    model.reset();
    preferences->masterEnabled = false;
    setTrusted(false);
    EXPECT_EQ(scheduler.sleepingCount(), 0u);
}

} // namespace
