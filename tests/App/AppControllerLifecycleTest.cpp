// Launch hand-off, start order, resume, termination order, the launch window policy and the
// Dock-icon (activation) policy.

#include "App/AppControllerFixture.h"
#include "Shared/ApplicationNotifications.h"
#include "App/DockIconPolicy.h"
#include "Core/Accessibility/WindowAccessibilityExecutor.h"

using namespace Vorazar;
using namespace Vorazar::Testing;

namespace {

// Each test starts from stored preferences with onboarding finished and the master switch on, but
// without Accessibility. Calls to the services and windows land in the shared log in the order
// they happen. Comparing the whole list therefore checks the order and also that nothing else was
// called. Work the controller defers waits in the scheduler until a test calls runUntilIdle, which
// is how the tests tell "at once" from "on the next turn".
class AppControllerLifecycleTest : public AppControllerFixture {
protected:
    AppControllerLifecycleTest()
    {
        store([](PreferencesStore &preferences) {
            preferences.hasCompletedOnboarding = true;
            preferences.masterEnabled = true;
        });
        // Without Accessibility only the hot keys and the mouse start; the prompt grants nothing.
        desktop.setAccessibilityTrusted(false);
        simPermissions.setGrantsOnPrompt(false);
    }

    // The name given here is the prefix in the log, as in "settings.orderOut".
    FakeWindow &settings = shell.addWindow("settings");
};

// Neither keyboard nor appExpose appears in the list, because Accessibility is missing. The last
// entry, "settings.orderOut", comes from start(false) with no setting that asks for the window.
TEST_F(AppControllerLifecycleTest, StartRunsOnceInOrder)
{
    auto &app = controller();
    app.start(false);
    EXPECT_EQ(log,
              QStringList({"analytics.start.false", "performance.start", "placement.start", "updates.start",
                           "hotKeys.start", "mouse.start", "settings.orderOut"}));
    EXPECT_EQ(shell.appDelegate().appController(), &app);
    EXPECT_EQ(shell.appDelegate().issueDemoRecorder(), recorder);
    // One prompt, since trust is missing and onboarding is complete.
    EXPECT_EQ(simPermissions.accessibilityPromptCount(), 1);
    EXPECT_TRUE(app.hasStarted());

    // With the controller already started, a second start does nothing, even with the other
    // argument, and neither does a resume.
    log.clear();
    app.start(true);
    app.resumeAfterAppSwitch();
    EXPECT_TRUE(log.isEmpty());
}

TEST_F(AppControllerLifecycleTest, AccessibilityIsAskedForOnlyAfterOnboardingAndWhenAllowed)
{
    struct Case {
        const char *name;
        bool requestsOnLaunch;
        bool trusted;
        bool completed;
        int prompts;
    };
    const Case cases[] = {
        {"missing after onboarding", true, false, true, 1},
        {"already granted", true, true, true, 0},
        {"onboarding not completed", true, false, false, 0},
        {"launch request disabled", false, false, true, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The old controller goes before the inputs change, so each case is a fresh launch that
        // meets its own values.
        destroyController();
        requestsAccessibilityOnLaunch = c.requestsOnLaunch;
        desktop.setAccessibilityTrusted(c.trusted);
        store([&](PreferencesStore &preferences) { preferences.hasCompletedOnboarding = c.completed; });
        // The difference counts the prompts of this case alone, whatever earlier cases left in the
        // counter.
        const int before = simPermissions.accessibilityPromptCount();
        started();
        EXPECT_EQ(simPermissions.accessibilityPromptCount() - before, c.prompts);
    }
}

// Of the seven entries of a normal start, the updater flag removes "updates.start" and the master
// switch removes "hotKeys.start" and "mouse.start". Analytics, performance and placement depend on
// neither.
TEST_F(AppControllerLifecycleTest, WithoutTheMasterSwitchOrUpdaterThoseStayStopped)
{
    startsUpdater = false;
    store([](PreferencesStore &preferences) { preferences.masterEnabled = false; });
    started();
    EXPECT_EQ(log, QStringList({"analytics.start.false", "performance.start", "placement.start", "settings.orderOut"}));
}

TEST_F(AppControllerLifecycleTest, TerminationStopsEverythingInOrderThenShutsFrameWritesDown)
{
    auto &app = started();
    // Work deferred by the launch runs now, so that it cannot land in the log of the termination.
    scheduler.runUntilIdle();
    log.clear();
    bool finished = false;
    // The coroutine uses the captures of this lambda after it suspends, so the lambda has to be a
    // named local that outlives it. A temporary would leave the captures dangling.
    const auto terminate = [&]() -> QCoro::Task<> {
        auto preparation = app.prepareForTermination();
        co_await preparation;
        finished = true;
    };
    // The returned task is dropped. The coroutine runs on without it, and `finished` tells when it
    // got to its end.
    terminate();
    scheduler.runUntilIdle();
    EXPECT_TRUE(finished);
    EXPECT_TRUE(app.isTerminating.value());
    EXPECT_FALSE(app.hasStarted());
    // The stop calls also go to keyboard and appExpose, which never started here. The pending
    // update comes last, after every service has stopped.
    EXPECT_EQ(log,
              QStringList({"analytics.stop", "hotKeys.stop", "mouse.stop", "keyboard.stop", "appExpose.stop",
                           "performance.stop", "placement.stop", "updates.installPendingAtQuit"}));

    // No frame-write session begins any more.
    std::optional<bool> began;
    const auto begin = [&]() -> QCoro::Task<> {
        auto session = app.windowManager().frameTransactions().beginFrameWriteSession(ownProcess.processIdentifier());
        const auto token = co_await session;
        began = token.has_value();
    };
    begin();
    scheduler.runUntilIdle();
    // An empty optional would mean that the call never completed. The value false means that it
    // completed and gave no token.
    EXPECT_EQ(began, false);

    // Terminating: nothing starts again.
    log.clear();
    // hasStarted() is already false here, so it is the terminating state that refuses these calls,
    // not the guard against a second start.
    app.start(false);
    app.resumeAfterAppSwitch();
    EXPECT_TRUE(log.isEmpty());
    EXPECT_FALSE(app.canPerformActions());
}

// Unlike prepareForTermination(), stop() leaves the controller able to run again. The resume
// repeats five of the seven launch entries and leaves out "updates.start" and "settings.orderOut".
TEST_F(AppControllerLifecycleTest, ResumeAfterAnAbandonedSwitchRestartsWithoutTheLaunchSteps)
{
    auto &app = started();
    app.stop();
    EXPECT_FALSE(app.hasStarted());
    log.clear();
    app.resumeAfterAppSwitch();
    EXPECT_EQ(
        log,
        QStringList({"analytics.start.false", "performance.start", "placement.start", "hotKeys.start", "mouse.start"}));
    EXPECT_EQ(simPermissions.accessibilityPromptCount(), 1); // from the start only
}

TEST_F(AppControllerLifecycleTest, LaunchWindowPolicyHidesOrShowsSettingsAtLaunch)
{
    struct Case {
        const char *name;
        bool openSettingsArgument;
        bool openSettingsSetting;
        bool visibleAfter;
        Platform::ActivationPolicy policy;
    };
    const Case cases[] = {
        {"argument", true, false, true, Platform::ActivationPolicy::regular},
        {"setting", false, true, true, Platform::ActivationPolicy::regular},
        {"neither", false, false, false, Platform::ActivationPolicy::accessory},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        destroyController();
        // Starting from regular makes the accessory result of the last case a real change.
        shell.policy = Platform::ActivationPolicy::regular;
        settings.visible = true;
        store([&](PreferencesStore &preferences) { preferences.openSettingsAtLaunch = c.openSettingsSetting; });
        started(c.openSettingsArgument);
        // The scene may open its window after the first hide; the next turn hides it again.
        settings.visible = c.visibleAfter ? settings.visible : true;
        // In the "neither" case the window was just made visible again, so only a deferred hide
        // can pass. The other two cases keep what the launch left, so a wrong hide still shows.
        scheduler.runUntilIdle();
        EXPECT_EQ(settings.visible, c.visibleAfter);
        EXPECT_EQ(shell.policy, c.policy);
    }
}

TEST_F(AppControllerLifecycleTest, OnboardingAtLaunchHidesSettingsAndShowsTheStageOnTheNextTurn)
{
    store([](PreferencesStore &preferences) { preferences.hasCompletedOnboarding = false; });
    settings.visible = true;
    // The argument asks for the settings window, yet unfinished onboarding takes precedence and
    // hides it.
    started(true);
    EXPECT_FALSE(settings.visible);
    EXPECT_FALSE(log.contains("stage.show"));
    settings.visible = true;
    scheduler.runUntilIdle();
    EXPECT_FALSE(settings.visible);
    EXPECT_TRUE(log.contains("stage.show"));

    // The visible stage keeps the Dock icon while it owns the screen.
    notifications.post(ApplicationNotifications::windowDidBecomeKey);
    // The settings window is hidden by now, so only the stage can account for the regular policy.
    scheduler.runUntilIdle();
    EXPECT_EQ(shell.policy, Platform::ActivationPolicy::regular);
}

TEST_F(AppControllerLifecycleTest, LaunchHandOffStartsOnceAfterTheCoordinatorAllows)
{
    arguments = {"vorazar", "--open-settings"};
    auto &app = controller();
    notifications.post(ApplicationNotifications::didFinishLaunching);
    // The second notification must not lead to a second launch: the coordinator is asked once.
    notifications.post(ApplicationNotifications::didFinishLaunching);
    EXPECT_EQ(coordinator->calls, 0); // a new task, not inside the notification
    scheduler.runUntilIdle();
    EXPECT_EQ(coordinator->calls, 1);
    EXPECT_FALSE(app.hasStarted());

    // The start waits for this answer and then follows within resolve(), with no further turn of
    // the scheduler.
    coordinator->answer.resolve(true);
    EXPECT_TRUE(app.hasStarted());
    EXPECT_TRUE(settings.visible); // "--open-settings"
}

TEST_F(AppControllerLifecycleTest, LaunchHandOffDoesNothingUnderATestHarnessOrWhenRefused)
{
    struct Case {
        const char *name;
        bool harness;
        bool allowed;
        int coordinatorCalls;
    };
    for (const Case c : {Case{"harness", true, true, 0}, Case{"refused", false, false, 1}}) {
        SCOPED_TRACE(c.name);
        destroyController();
        // Removes the harness variable of the first case, which would otherwise stop the second
        // before it reaches the coordinator.
        environmentVariables.clear();
        if (c.harness)
            environmentVariables.insert("XCTestConfigurationFilePath", "/tmp/config");
        auto &app = controller();
        notifications.post(ApplicationNotifications::didFinishLaunching);
        scheduler.runUntilIdle();
        // In the harness case nobody asked, so even a positive answer starts nothing.
        coordinator->answer.resolve(c.allowed);
        EXPECT_EQ(coordinator->calls, c.coordinatorCalls);
        EXPECT_FALSE(app.hasStarted());
        // The delegate gets its controller with the start, so a launch that was held back leaves
        // it null.
        EXPECT_EQ(shell.appDelegate().appController(), nullptr);
    }
}

TEST_F(AppControllerLifecycleTest, ActivationPolicyFollowsTheWindowsOnTheNextTurn)
{
    FakeWindow &overlay = shell.addWindow("overlay");
    // The panel stays visible through all steps and must not count. Otherwise the last step could
    // not end in accessory.
    overlay.panel = true;
    overlay.visible = true;
    controller();
    struct Step {
        const char *name;
        bool visible;
        bool miniaturized;
        const QString &notification;
        Platform::ActivationPolicy policy;
    };
    // A miniaturized window is not visible but still counts as open, so the second step stays
    // regular although a close is announced. Only the third, with both flags false, gives the Dock
    // icon up.
    const Step steps[] = {
        {"shown", true, false, ApplicationNotifications::windowDidBecomeKey, Platform::ActivationPolicy::regular},
        {"miniaturized", false, true, ApplicationNotifications::windowWillClose, Platform::ActivationPolicy::regular},
        {"ordered out", false, false, ApplicationNotifications::windowWillClose, Platform::ActivationPolicy::accessory},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        settings.visible = step.visible;
        settings.miniaturized = step.miniaturized;
        notifications.post(step.notification);
        scheduler.runUntilIdle();
        EXPECT_EQ(shell.policy, step.policy);
    }
}

TEST(DockIconPolicyTest, CountsOpenTitledNonPanelWindows)
{
    CallLog log;
    FakeWindow window("w", log);
    EXPECT_TRUE(DockIconPolicy::isSettingsWindow(window));
    window.panel = true;
    EXPECT_FALSE(DockIconPolicy::isSettingsWindow(window));
    // Undoes the panel flag, so that the missing title alone decides the next check.
    window.panel = false;
    window.titled = false;
    EXPECT_FALSE(DockIconPolicy::isSettingsWindow(window));

    // Either flag is enough to count as open.
    EXPECT_FALSE(DockIconPolicy::isOpen(false, false));
    EXPECT_TRUE(DockIconPolicy::isOpen(true, false));
    EXPECT_TRUE(DockIconPolicy::isOpen(false, true));
    EXPECT_EQ(DockIconPolicy::activationPolicy(true), Platform::ActivationPolicy::regular);
    EXPECT_EQ(DockIconPolicy::activationPolicy(false), Platform::ActivationPolicy::accessory);
}

} // namespace
