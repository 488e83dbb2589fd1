/*
 * Follows the guide through granting, losing and regaining the Accessibility permission. The tests
 * change the simulated desktop and then advance a manual scheduler, so polls and delays run at
 * exact times without real waiting. The stage reacts by prompting, opening the settings pane,
 * celebrating and moving on, or by returning to the Access chapter. Permission changes have to
 * reach the service through a refresh, a poll or `setTrusted` before the stage can act on them.
 */
#include "Features/Onboarding/OnboardingStageModelFixture.h"

using namespace Vorazar;
using namespace Vorazar::Testing;

namespace {

// Adds the common starting point of these tests: a guide that has asked for the permission and is
// waiting for it.
class OnboardingStageModelAccessTest : public OnboardingStageModelFixture {
protected:
    // The Access chapter without the permission, the watch running.
    OnboardingStageModel &waitOnAccessChapter()
    {
        desktop.setAccessibilityTrusted(false);
        // The service has to read the missing permission before the stage is made and asks for it,
        // otherwise the request would find it granted and there would be nothing to wait for.
        permissions->refresh();
        auto &stage = makeActive(OnboardingStep::permissions);
        stage.grantAccessibility();
        EXPECT_TRUE(stage.isWaitingForAccess.value());
        return stage;
    }

    // A list with a single entry, so comparing against it also proves that the pane was opened
    // once and not again.
    const QStringList accessibilityPane{QStringLiteral("Privacy_Accessibility")};
};

TEST_F(OnboardingStageModelAccessTest, AGrantWhileTrustedOpensNoPane)
{
    auto &stage = makeActive(OnboardingStep::permissions);
    stage.grantAccessibility();
    EXPECT_TRUE(permissions->accessibilityGranted.value());
    // Two seconds is well past the 1.2 second delay after which the pane would open for a missing
    // permission.
    scheduler.advance(2);
    EXPECT_TRUE(simPermissions.openedSettingsAnchors().isEmpty());
}

TEST_F(OnboardingStageModelAccessTest, TheAccessibilityPaneOpensAfterTheDelayOnlyWhileTheApplicationIsActive)
{
    auto &stage = waitOnAccessChapter();
    EXPECT_EQ(simPermissions.accessibilityPromptCount(), 1);
    // 1.19 and then 0.01 seconds bracket the delay: nothing at 1.19, the pane at 1.2.
    scheduler.advance(1.19);
    EXPECT_TRUE(simPermissions.openedSettingsAnchors().isEmpty());
    scheduler.advance(0.01);
    EXPECT_EQ(simPermissions.openedSettingsAnchors(), accessibilityPane);

    // With the platform's prompt in front, the user is still answering it.
    applicationActive = false;
    stage.grantAccessibility();
    scheduler.advance(2);
    // The list still has its one entry from before, so the second request opened nothing.
    EXPECT_EQ(simPermissions.openedSettingsAnchors(), accessibilityPane);
}

TEST_F(OnboardingStageModelAccessTest, AGrantOnTheAccessChapterIsCelebratedAndMovesOn)
{
    auto &stage = waitOnAccessChapter();
    std::optional<OnboardingTransaction> celebrated;
    // Reads the transaction while the change is being made, because that is the one the
    // celebration is animated with.
    const auto watching = stage.accessJustGranted.onWillChange([&] { celebrated = stage.transaction(); });
    scheduler.advance(0.5); // the service's own first re-read: still missing
    desktop.setAccessibilityTrusted(true); // granted in the desktop's settings
    scheduler.advance(0.1); // the watch's poll reads it
    EXPECT_FALSE(stage.isWaitingForAccess.value());
    EXPECT_TRUE(stage.accessJustGranted.value());
    EXPECT_EQ(celebrated, OnboardingTransaction::spring(0.5, 0.7));
    // The user was in the desktop's settings when the permission arrived, so the guide asks for
    // the focus back, once.
    EXPECT_EQ(reclaimFocusCount, 1);
    EXPECT_EQ(sounds.played(), (QList<SimSounds::Played>{{QStringLiteral("Hero"), 0.35}}));

    // The celebration stays up for 2.2 seconds. Just before that the chapter is unchanged, and the
    // last 0.01 moves on and clears the flag.
    scheduler.advance(2.19);
    EXPECT_EQ(stage.step(), OnboardingStep::permissions);
    scheduler.advance(0.01);
    EXPECT_EQ(stage.step(), OnboardingStep::keyboard);
    EXPECT_FALSE(stage.accessJustGranted.value());
}

TEST_F(OnboardingStageModelAccessTest, AMissingSoundLeavesTheCelebrationSilent)
{
    // Has to be set before the grant, since the sound is requested in the moment of celebration.
    sounds.setMissing(QStringLiteral("Hero")); // as on every X11 desktop
    auto &stage = waitOnAccessChapter();
    setTrusted(true);
    EXPECT_TRUE(stage.accessJustGranted.value());
    EXPECT_TRUE(sounds.played().isEmpty());
    // The advance depends on the clock and not on the sound having played.
    scheduler.advance(2.2);
    EXPECT_EQ(stage.step(), OnboardingStep::keyboard);
}

// A pause does not cancel the advance: it comes due during the pause and is held back until the
// guide resumes.
TEST_F(OnboardingStageModelAccessTest, AnAdvanceAfterAGrantIsOwedWhilePaused)
{
    auto &stage = waitOnAccessChapter();
    setTrusted(true);
    stage.pause();
    // Three seconds exceed the 2.2 of the celebration, so the advance is overdue by the time of
    // the resume.
    scheduler.advance(3);
    EXPECT_EQ(stage.step(), OnboardingStep::permissions);
    stage.resume();
    // No time passes between the resume and this check, so the owed advance happens at once and
    // does not start a new delay.
    EXPECT_EQ(stage.step(), OnboardingStep::keyboard);
}

TEST_F(OnboardingStageModelAccessTest, LosingThePermissionReturnsToTheAccessChapterUnpaused)
{
    // Covers a chapter with lesson progress and one without. The first round ends with the
    // permission granted again, so the second also starts trusted.
    for (const auto from : {OnboardingStep::keyboard, OnboardingStep::finale}) {
        SCOPED_TRACE(toString(from).toStdString());
        auto &stage = makeActive(OnboardingStep::welcome);
        stage.jump(from);
        // Paused on purpose: a guide that stayed paused on the Access chapter could not move on
        // after a new grant.
        stage.pause();
        setTrusted(false);
        EXPECT_EQ(stage.step(), OnboardingStep::permissions);
        EXPECT_FALSE(stage.isPaused.value());
        EXPECT_FALSE(stage.progress.value());
        // The return is saved too, so closing the guide now would resume at the Access chapter and
        // not at the one the user was taken from.
        EXPECT_EQ(preferences->onboardingResumeChapter.value(), QStringLiteral("permissions"));

        // The watch runs again: a new grant is celebrated.
        desktop.setAccessibilityTrusted(true);
        scheduler.advance(0.6);
        EXPECT_TRUE(stage.accessJustGranted.value());
    }
}

TEST_F(OnboardingStageModelAccessTest, AResumedGuideWithoutThePermissionStartsOnTheAccessChapter)
{
    desktop.setAccessibilityTrusted(false);
    permissions->refresh();
    auto &stage = makeActive(OnboardingStep::tiling);
    EXPECT_EQ(stage.step(), OnboardingStep::permissions);
    // Welcome needs no permission, so a guide starting there is not redirected.
    auto &welcome = makeActive(OnboardingStep::welcome);
    EXPECT_EQ(welcome.step(), OnboardingStep::welcome);
}

// Opened to configure one feature, the guide has no chapters to return to. It drops the drag but
// stays put, and it does not poll until the user goes to the settings.
TEST_F(OnboardingStageModelAccessTest, ConfigurationModeWatchesOnlyAfterTheUserAsked)
{
    auto &stage = make({.configuration = PracticeConfigurationFeature::edgeSnap});
    stage.activate();
    stage.drag = OnboardingStageModel::Drag{.app = OnboardingSampleApp::mail};
    setTrusted(false);
    EXPECT_FALSE(stage.drag.value());
    // Taken after the loss, so reads made while reporting it are not counted as polling.
    const int reads = simPermissions.readCount();
    scheduler.advance(3);
    EXPECT_EQ(simPermissions.readCount(), reads); // no watch
    EXPECT_EQ(stage.step(), OnboardingStep::welcome);

    // Opens the pane without the 1.2 second delay and starts the watch, which the grant below
    // relies on.
    stage.openAccessibilitySettings();
    EXPECT_EQ(simPermissions.openedSettingsAnchors(), accessibilityPane);
    desktop.setAccessibilityTrusted(true);
    scheduler.advance(0.6);
    EXPECT_FALSE(stage.isWaitingForAccess.value());
    // The focus is reclaimed as in the full guide, but there is neither sound nor celebration, as
    // no next chapter follows.
    EXPECT_EQ(reclaimFocusCount, 1);
    EXPECT_TRUE(sounds.played().isEmpty());
    EXPECT_FALSE(stage.accessJustGranted.value());
}

// The prompt is counted by the simulated permissions, which shows that the request reached them
// and did not stop in the stage.
TEST_F(OnboardingStageModelAccessTest, ScreenRecordingIsAskedForThroughThePermissionService)
{
    auto &stage = makeActive(OnboardingStep::permissions);
    stage.grantScreenRecording();
    EXPECT_EQ(simPermissions.screenCapturePromptCount(), 1);
}

} // namespace

// When the user cannot grant anything, the chapter is left out of the flow and is not merely
// skipped, so advancing, jumping and resuming all have to cope with its absence.
TEST_F(OnboardingStageModelAccessTest, WhereThePlatformDecidesThePermissionsTheGuideHasNoAccessChapter)
{
    // X11: Accessibility is always there, and an X server without Composite gives no capture
    // that anybody could grant.
    simPermissions.setUserGrantsPermissions(false);
    simPermissions.setScreenCaptureAllowed(false);
    permissions->refresh();

    auto &stage = makeActive(OnboardingStep::welcome);
    EXPECT_FALSE(stage.flow.value().chapters().contains(OnboardingStep::permissions));
    stage.advance();
    EXPECT_EQ(stage.step(), OnboardingStep::keyboard);
    // Jumping to a chapter outside the flow leaves the guide where it is.
    stage.jump(OnboardingStep::permissions);
    EXPECT_EQ(stage.step(), OnboardingStep::keyboard);
    EXPECT_EQ(simPermissions.accessibilityPromptCount(), 0);
    EXPECT_TRUE(simPermissions.openedSettingsAnchors().isEmpty());

    // A guide left on the Access chapter elsewhere resumes at the first lesson.
    EXPECT_EQ(make(OnboardingStep::permissions).step(), OnboardingStep::keyboard);
}
