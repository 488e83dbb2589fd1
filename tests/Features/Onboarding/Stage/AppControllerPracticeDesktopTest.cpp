#include "App/ApplicationShellFixture.h"

#include "Features/Onboarding/Stage/OnboardingStageController.h"
#include "Features/Onboarding/Views/OnboardingAccessCard.h"
#include "Features/Onboarding/Views/OnboardingSettingsIllustration.h"
#include "Features/Onboarding/Views/OnboardingStageView.h"
#include "Platform/Sim/SimSounds.h"
#include "Platform/Sim/SimStagePresentation.h"

using namespace Vorazar;
using namespace Vorazar::Testing;

namespace {

// The controller over a Sim platform that has stages: the practice desktop is the real one.
class AppControllerPracticeDesktopTest : public ApplicationShellFixture {
protected:
    // The application was given pointers to the presentation and sounds below, so it is released
    // while they still exist.
    void TearDown() override { app.reset(); }

    AppController &started(bool isDevelopment = false)
    {
        // The services come from the shell fixture, so a test can change the simulated desktop
        // before or after the start and the application sees it.
        AppControllerPlatform platform{desktop.accessibility(),
                                       desktop.workspace(),
                                       desktop.windowServer(),
                                       desktop.displays(),
                                       hotKeys,
                                       permissions,
                                       loginItems,
                                       keyboardLayout};
        // The stage presentation is added to the fixture's services because the practice desktop
        // needs it to open windows.
        platform.stagePresentation = &presentation;
        platform.sounds = &sounds;
        app = std::make_unique<AppController>(
            AppControllerEnvironment{platform, scheduler, notifications, defaults, shell, isDevelopment});
        // Permissions are refreshed before the start so that the start already works with the
        // desktop's current trust state.
        app->permissions().refresh();
        app->start(false);
        // Advancing by zero runs the work that the start queued for the main loop, without letting
        // any timed step pass.
        scheduler.advance(0);
        return *app;
    }

    // The controller exposes its stage through a base type. The cast gives null if another kind of
    // stage is in use, which is why the tests assert the result before using it.
    OnboardingStageController *stage() { return dynamic_cast<OnboardingStageController *>(&app->onboardingStage()); }

    SimStagePresentation presentation{desktop};
    SimSounds sounds;
    std::unique_ptr<AppController> app;
};

TEST_F(AppControllerPracticeDesktopTest, AFirstStartShowsTheGuideAndLeavingItCompletesOnboarding)
{
    // Settings must be stored before started(), since the application decides during its start
    // whether the guide opens.
    store([](PreferencesStore &preferences) { preferences.masterEnabled = true; });
    auto &controller = started();
    ASSERT_NE(stage(), nullptr) << "the real practice desktop";
    ASSERT_TRUE(stage()->isVisible());
    EXPECT_EQ(stage()->model()->step(), OnboardingStep::welcome);
    EXPECT_EQ(shell.activationPolicy(), Platform::ActivationPolicy::regular);
    EXPECT_TRUE(controller.isShowingOnboarding.value());
    EXPECT_TRUE(controller.isCapturingShortcut.value()) << "hot keys step aside for the practice";

    stage()->model()->exit(false);
    // Leaving isn't immediate: the stage fades and closes on the scheduler, and completion is
    // recorded after that. One second is enough for both.
    scheduler.advance(1);
    EXPECT_FALSE(stage()->isVisible());
    EXPECT_TRUE(controller.preferences().hasCompletedOnboarding.value());
    EXPECT_FALSE(controller.isShowingOnboarding.value());
    EXPECT_FALSE(controller.isCapturingShortcut.value());
}

TEST_F(AppControllerPracticeDesktopTest, ARestartResumesAtTheSavedChapterWithTheResumeNote)
{
    store([](PreferencesStore &preferences) {
        preferences.masterEnabled = true;
        preferences.onboardingResumeChapter = QStringLiteral("keyboard");
    });
    // The saved chapter is the lower-case raw value, and a start in the middle of the guide also
    // shows the note about resuming.
    started();
    ASSERT_NE(stage(), nullptr);
    ASSERT_TRUE(stage()->isVisible());
    EXPECT_EQ(stage()->model()->step(), OnboardingStep::keyboard);
    EXPECT_TRUE(stage()->model()->showsResumeNote.value());
}

TEST_F(AppControllerPracticeDesktopTest, ShowWelcomeGuideStartsAtTheWelcome)
{
    storeRunningSettings();
    auto &controller = started();
    // With these settings the start opens no guide, so the one that appears next comes from
    // presentOnboarding() alone.
    ASSERT_FALSE(controller.onboardingStage().isVisible());

    controller.presentOnboarding();
    ASSERT_NE(stage(), nullptr);
    ASSERT_TRUE(stage()->isVisible());
    EXPECT_EQ(stage()->model()->step(), OnboardingStep::welcome);
    EXPECT_FALSE(stage()->model()->isResuming());
}

TEST_F(AppControllerPracticeDesktopTest, TheAccessScreenNamesTheRunningCopy)
{
    // Without trust the permissions chapter has something left to ask for, so the guide stays on
    // it and builds the access card.
    desktop.setAccessibilityTrusted(false);
    for (const bool isDevelopment : {false, true}) {
        SCOPED_TRACE(isDevelopment ? "development copy" : "installed copy");
        store([](PreferencesStore &preferences) {
            preferences.masterEnabled = true;
            preferences.onboardingResumeChapter = QStringLiteral("permissions");
        });
        started(isDevelopment);
        ASSERT_NE(stage(), nullptr);
        ASSERT_EQ(stage()->model()->step(), OnboardingStep::permissions);
        // The view normally catches up with the model later; syncing now creates the chapter's
        // screen before it is looked up.
        stage()->stageView(0)->syncNow();
        const auto *card = dynamic_cast<OnboardingAccessCard *>(stage()->stageView(0)->chapterScreen());
        ASSERT_NE(card, nullptr);
        const QString name = isDevelopment ? QStringLiteral("Vorazar Dev") : QStringLiteral("Vorazar");
        // The label is built from the expected name by the illustration's own function, so this
        // checks which name was passed on rather than the wording.
        EXPECT_EQ(card->illustration()->accessibleName(), OnboardingSettingsIllustration::accessibilityLabel(name));
        // The first application is released before the loop stores settings for the second, so the
        // two never run together.
        app.reset();
    }
}

} // namespace
