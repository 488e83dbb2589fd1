// Which window is in front: the settings window, the guided onboarding or the configuration
// desktop; the settings search, the placement-issue mark and the login item.

#include "Preferences/StoredKeys.h"
#include "App/AppControllerFixture.h"
#include "App/LaunchAtLoginService.h"

using namespace Vorazar;
using namespace Vorazar::Testing;

namespace {

class AppControllerPresentationTest : public AppControllerFixture {
protected:
    // Runs before a test builds its controller, so the usual starting point is finished onboarding
    // with the master switch on. A test that needs a first launch stores its own value over this
    // one.
    AppControllerPresentationTest()
    {
        requestsAccessibilityOnLaunch = false;
        store([](PreferencesStore &preferences) {
            preferences.hasCompletedOnboarding = true;
            preferences.masterEnabled = true;
        });
    }

    // Started with the settings window open, the log cleared.
    AppController &inSettings()
    {
        // The window is made visible before the start, and log and events are cleared after it.
        // Tests can then compare the whole log with only the steps they caused.
        settings.visible = true;
        auto &app = started(true);
        log.clear();
        analytics->events.clear();
        return app;
    }

    // The name given here becomes the prefix of this window's log entries, such as
    // "settings.orderOut".
    FakeWindow &settings = shell.addWindow("settings");
};

TEST_F(AppControllerPresentationTest, ShowMainWindowShowsSettingsOnlyWhenNoPracticeDesktopOwnsTheScreen)
{
    auto &app = controller();
    app.showMainWindow();
    // The list comparison also fixes the order: the application becomes regular, is activated, and
    // only then brings its window to the front.
    EXPECT_EQ(log, QStringList({"policy.regular", "activate", "settings.makeKeyAndOrderFront"}));
    EXPECT_EQ(analytics->events, QStringList({"settings_opened"}));

    log.clear();
    app.presentOnboarding();
    // Drops the steps of presentOnboarding, so the next list holds only what showMainWindow does:
    // it puts the settings away and shows the stage again.
    log.clear();
    app.showMainWindow();
    EXPECT_EQ(log, QStringList({"settings.orderOut", "stage.show"}));
    EXPECT_EQ(analytics->events.size(), 1); // never "settings_opened" during onboarding
    EXPECT_FALSE(settings.visible);
}

TEST_F(AppControllerPresentationTest, WithoutASettingsWindowTheOpenerIsAskedOrOnlyThePolicySynced)
{
    // Starting from regular makes the sync visible. With no settings window and no opener, nothing
    // justifies that policy and it falls back to accessory.
    shell.policy = Platform::ActivationPolicy::regular;
    settings.titled = false; // an overlay: not a settings window
    auto &app = controller();
    app.showMainWindow();
    EXPECT_EQ(log, QStringList({"policy.accessory"}));

    log.clear();
    FakeWindow *opened = nullptr;
    // The opener adds its window to the shell during the call, and showMainWindow must find it
    // there afterwards to bring it to the front.
    app.mainWindowOpener = [&] { opened = &shell.addWindow("opened"); };
    app.showMainWindow();
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(log, QStringList({"policy.regular", "activate", "opened.makeKeyAndOrderFront"}));
}

TEST_F(AppControllerPresentationTest, SettingsSearchRequestsAreConsumedOnlyByTheirOwnIdentifier)
{
    auto &app = controller();
    app.showSettingsSearch();
    const auto first = app.settingsSearchRequestID.value();
    ASSERT_TRUE(first);
    EXPECT_TRUE(settings.visible);
    app.showSettingsSearch();
    const auto second = app.settingsSearchRequestID.value();
    // A new identifier for each request lets a repeated search be told from the one before it.
    ASSERT_NE(first, second);

    // A late answer to the first request must not clear the second, so an identifier that no
    // longer matches changes nothing.
    app.consumeSettingsSearchRequest(*first);
    EXPECT_EQ(app.settingsSearchRequestID.value(), second);
    app.consumeSettingsSearchRequest(*second);
    EXPECT_EQ(app.settingsSearchRequestID.value(), std::nullopt);
}

TEST_F(AppControllerPresentationTest, OnboardingFromOpenSettingsTakesInputAndReturnsToSettings)
{
    auto &app = inSettings();
    app.presentOnboarding();
    EXPECT_TRUE(app.isShowingOnboarding.value());
    // Recorded from the settings window being open when onboarding begins, and used when it
    // finishes to decide whether to bring the window back.
    EXPECT_TRUE(app.preferences().onboardingReturnsToSettings.value());
    EXPECT_EQ(app.preferences().onboardingResumeChapter.value(), QStringLiteral("welcome"));
    // The practice desktop owns input: the mouse service stops and App Exposé holds still.
    EXPECT_EQ(log, QStringList({"mouse.stop", "appExpose.capture.true", "settings.orderOut", "stage.show"}));
    EXPECT_FALSE(mouse->ownProcessWindows);

    // Again while showing: the stored progress is left alone.
    app.preferences().onboardingResumeChapter = QStringLiteral("layouts");
    // The chapter was moved on by hand just before. If this call began onboarding afresh, it would
    // be back at "welcome".
    app.presentOnboarding();
    EXPECT_EQ(app.preferences().onboardingResumeChapter.value(), QStringLiteral("layouts"));

    log.clear();
    // Calls the hook through which the stage reports its end. The log then shows the reverse of
    // the opening: the mouse service starts, App Exposé is released and the settings return.
    stage->hooks.finish(false);
    EXPECT_FALSE(app.isShowingOnboarding.value());
    EXPECT_TRUE(app.preferences().hasCompletedOnboarding.value());
    EXPECT_EQ(app.preferences().onboardingResumeChapter.value(), std::nullopt);
    EXPECT_EQ(log,
              QStringList({"mouse.start", "appExpose.capture.false", "activate", "settings.makeKeyAndOrderFront"}));
    EXPECT_TRUE(mouse->ownProcessWindows);
}

TEST_F(AppControllerPresentationTest, OnboardingWithoutSettingsEndsWithoutThem)
{
    shell.policy = Platform::ActivationPolicy::regular;
    auto &app = started();
    app.presentOnboarding();
    EXPECT_FALSE(app.preferences().onboardingReturnsToSettings.value());
    // The stage is hidden by hand before the end is reported, so no window is left on screen and
    // the policy can drop from regular to accessory.
    stage->visible = false;
    log.clear();
    stage->hooks.finish(false);
    EXPECT_FALSE(settings.visible);
    EXPECT_EQ(shell.policy, Platform::ActivationPolicy::accessory);
    EXPECT_FALSE(log.contains("activate"));
}

TEST_F(AppControllerPresentationTest, CompletingOnboardingRecordsThePendingEventOnlyTheFirstTime)
{
    // Replaces the value stored by the fixture, so the controller shows onboarding from its
    // construction without being asked.
    store([](PreferencesStore &preferences) { preferences.hasCompletedOnboarding = false; });
    auto &app = controller();
    ASSERT_TRUE(app.isShowingOnboarding.value());
    // Practising shortcuts marks a capture as running. Completing onboarding has to end it, or
    // shortcuts would stay captured with nobody left to release them.
    app.setOnboardingShortcutPracticeActive(true);

    app.completeOnboarding();
    EXPECT_TRUE(defaults.boolForKey(StoredKeys::onboardingCompletionPending)); // waits for consent
    EXPECT_FALSE(app.isCapturingShortcut.value());
    app.completeOnboarding(); // not showing any more: nothing

    // Giving consent sends the waiting event and clears the pending mark, so it cannot be sent a
    // second time.
    app.preferences().analyticsEnabled = true;
    EXPECT_EQ(analytics->events, QStringList({"onboarding_completed"}));
    EXPECT_FALSE(defaults.boolForKey(StoredKeys::onboardingCompletionPending));

    // Onboarding opened again later and completed: not a first completion.
    app.presentOnboarding();
    app.completeOnboarding();
    EXPECT_EQ(analytics->events, QStringList({"onboarding_completed"}));
    EXPECT_FALSE(defaults.boolForKey(StoredKeys::onboardingCompletionPending));
}

TEST_F(AppControllerPresentationTest, ConfigurationIsRefusedUnlessItsFeatureIsOnOfferAndNothingElseRuns)
{
    FakeFlagService flags;
    analytics->flags = &flags;
    store([](PreferencesStore &preferences) { preferences.analyticsEnabled = true; });
    auto &app = controller();
    // Two different flags: one switches edgeSnap off, the other only takes snapIsland out of the
    // sidebar. Either is enough to refuse its configuration.
    flags.publish({{flagKey(ProductFeature::edgeSnap), false}, {sidebarFlagKey(ProductFeature::snapIsland), false}});
    log.clear();

    app.presentConfiguration(PracticeConfigurationFeature::edgeSnap); // switched off
    app.presentConfiguration(PracticeConfigurationFeature::snapIsland); // hidden
    app.setShortcutCaptureActive(true);
    app.presentConfiguration(PracticeConfigurationFeature::layouts); // a shortcut is recorded
    // Each obstacle is removed before the next is tried, so every refusal has a single cause.
    app.setShortcutCaptureActive(false);
    app.presentOnboarding();
    app.presentConfiguration(PracticeConfigurationFeature::layouts); // onboarding runs
    app.completeOnboarding();
    // The filter matches part of an entry, so it catches a configuration of any feature that
    // reached the stage.
    EXPECT_FALSE(log.filter("stage.configure").size());
    EXPECT_FALSE(app.isConfiguring.value());

    settings.visible = true;
    log.clear();
    app.presentConfiguration(PracticeConfigurationFeature::switcher);
    EXPECT_TRUE(app.isConfiguring.value());
    // The settings were visible, so they are put away before the stage takes the screen.
    EXPECT_EQ(log, QStringList({"appExpose.capture.true", "settings.orderOut", "stage.configure.switcher"}));

    // Settings requests bring the configuration forward; closing it returns to settings.
    log.clear();
    app.showMainWindow();
    EXPECT_EQ(log, QStringList({"stage.bringForward"}));
    // Ending the configuration brings the settings back because they were open when it began.
    stage->hooks.finish(false);
    EXPECT_FALSE(app.isConfiguring.value());
    EXPECT_TRUE(settings.visible);
}

TEST_F(AppControllerPresentationTest, OnboardingReplacesARunningConfiguration)
{
    auto &app = controller();
    app.presentConfiguration(PracticeConfigurationFeature::tiling);
    log.clear();
    app.presentOnboarding();
    EXPECT_FALSE(app.isConfiguring.value());
    EXPECT_TRUE(app.isShowingOnboarding.value());
    // The configuration has to leave the stage before onboarding appears on it, since both use the
    // same one.
    EXPECT_EQ(log.first(), "stage.dismiss");
    EXPECT_EQ(log.last(), "stage.show");
}

TEST_F(AppControllerPresentationTest, MouseInteractionsStartOnceForRepeatedRequests)
{
    auto &app = started();
    app.preferences().masterEnabled = true; // a repeated value passes dropFirst
    // The log is not cleared after the start, so this single entry is the one from starting; the
    // repeated value added no second.
    EXPECT_EQ(log.filter("mouse.start").size(), 1);
}

TEST_F(AppControllerPresentationTest, LoginItemSettingFollowsTheSystemAndFailuresAreShown)
{
    auto &app = controller();
    app.setLaunchAtLogin(true);
    EXPECT_TRUE(app.preferences().launchAtLogin.value());
    EXPECT_EQ(app.userFacingError.value(), std::nullopt);

    // Makes only the next removal fail, so the first attempt below shows the error and the second
    // can succeed.
    loginItems.failNextUnregister({Platform::LoginItemErrorCode::removeFailed, "/autostart/vorazar.desktop"});
    app.setLaunchAtLogin(false);
    // Compared with the system's answer and not with the requested false: after a failure the
    // setting must show what is really registered.
    EXPECT_EQ(app.preferences().launchAtLogin.value(), app.launchAtLogin().isEnabled());
    EXPECT_EQ(analytics->errors, QStringList({"launchAtLoginUpdate"}));
    ASSERT_TRUE(app.userFacingError.value());
    EXPECT_TRUE(app.userFacingError.value()->startsWith("Could not update Login Items: "));

    app.setLaunchAtLogin(false);
    // A successful attempt also clears the message left by the failed one.
    EXPECT_EQ(app.userFacingError.value(), std::nullopt);
    EXPECT_FALSE(app.preferences().launchAtLogin.value());
}

TEST_F(AppControllerPresentationTest, PlacementIssueCarriesTheFocusedWindowOrNothing)
{
    auto &app = controller();
    // No application has been activated yet. The mark is still counted, only without a frame and a
    // bundle identifier.
    app.markPlacementIssue();
    EXPECT_EQ(placement->marks, 1);
    EXPECT_EQ(placement->markedFrame, std::nullopt);
    EXPECT_EQ(placement->markedBundle, std::nullopt);

    auto &editor = addApplication("com.example.editor");
    SimWindow &window = editor.addWindow({.title = "Doc", .frame = Rect{100, 120, 800, 600}});
    // Both steps are needed: the editor must be in front, and the window must be its focused one,
    // for the mark to find a frame.
    editor.setFocusedWindow(&window);
    desktop.activate(editor);
    app.markPlacementIssue();
    EXPECT_EQ(placement->markedFrame, (Rect{100, 120, 800, 600}));
    EXPECT_EQ(placement->markedBundle, QStringLiteral("com.example.editor"));
}

} // namespace
