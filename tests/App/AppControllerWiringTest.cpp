// The full constructor's hooks and subscriptions, and the reactions they drive: switches,
// Accessibility, feature availability and use, the pending onboarding event.

#include "Preferences/StoredKeys.h"
#include "App/AppControllerFixture.h"
#include "Shared/ApplicationNotifications.h"
#include "Features/Diagnostics/AnimationDiagnostics.h"
#include "Features/Updates/AppUpdateService.h"
#include "Shared/InMemoryLogSink.h"

using namespace Vorazar;
using namespace Vorazar::Testing;

namespace {

// The preferences are stored in the constructor, ahead of the test body, so that they are in place
// when the controller is built from them. A test that wants other stored values calls store()
// again before it asks for the controller.
class AppControllerWiringTest : public AppControllerFixture {
protected:
    AppControllerWiringTest()
    {
        store([](PreferencesStore &preferences) {
            preferences.hasCompletedOnboarding = true;
            preferences.masterEnabled = true;
            preferences.windowAnimationsEnabled = true;
        });
    }
};

TEST_F(AppControllerWiringTest, ConstructionCreatesOnlyTheMissingServicesAndStartsNone)
{
    auto &app = controller();
    // Everything else was given; the login item is always made here.
    EXPECT_EQ(app.constructionLog(), QStringList({"LaunchAtLoginService"}));
    // The fake services write their starts into this log, so an empty log shows that building the
    // controller set nothing going. Starting is a separate step, made with start().
    EXPECT_TRUE(log.isEmpty()) << log.join(", ").toStdString();
    EXPECT_FALSE(app.hasStarted());
    EXPECT_FALSE(hotKeys->running);
    EXPECT_FALSE(mouse->running);
}

TEST_F(AppControllerWiringTest, HooksReachTheirTargetsAndDieWithTheController)
{
    auto &app = controller();
    // One event goes through each of five hooks below. A hook left unconnected would leave the
    // recorder with 4 events.
    const IssueDemoEvent event{"windowing", "test", {}};
    app.windowManager().diagnosticEventHandler()(event);
    app.performanceDiagnostics().eventHandler(event);
    app.placementDiagnostics().eventHandler(event);
    mouse->diagnosticEventHandler(event);
    keyboard->diagnosticEventHandler(event);
    EXPECT_EQ(recorder->events.size(), 5);

    // The update service installs on its own only while the recorder is idle.
    struct Case {
        bool busy;
        bool recording;
        bool installs;
    };
    // Either flag alone is enough to refuse the installation; only the row with both false allows
    // it.
    for (const Case c : {Case{false, false, true}, Case{true, false, false}, Case{false, true, false}}) {
        recorder->busy = c.busy;
        recorder->recording = c.recording;
        EXPECT_EQ(app.updates().canInstallAutomatically(), c.installs);
    }

    // The hook is called directly, without a real switcher session, because what matters here is
    // that the controller passes it on to the keyboard service.
    app.switcher().sessionDidEndBeforeModifierRelease();
    EXPECT_TRUE(log.contains("keyboard.endSwitcherSession"));

    // The hook is copied out so that it can be called after the controller is gone. The last case
    // above left recording set, so both flags are cleared first: a live hook would now answer
    // true, and the false at the end can come only from the missing controller.
    const auto canInstall = app.updates().canInstallAutomatically;
    recorder->busy = false;
    recorder->recording = false;
    destroyController();
    EXPECT_FALSE(canInstall());
}

// Records what the controller's update service asks of its updater.
class WiringTestUpdater final : public SoftwareUpdaterInterface {
public:
    // The log is kept by reference, so the updater's entries land among those of the other
    // services in the order they happen. The log therefore has to outlive the updater.
    explicit WiringTestUpdater(CallLog &log)
        : m_log(log)
    {
    }
    Published<bool> &canCheckForUpdates() override { return m_canCheck; }
    Published<bool> &sessionInProgress() override { return m_inProgress; }
    Published<bool> &automaticallyChecksForUpdates() override { return m_checks; }
    Published<bool> &automaticallyDownloadsUpdates() override { return m_downloads; }
    // Checking becomes possible only here, which lets a test tell an updater that was started from
    // one that was merely made: the flag is false before app.start() and true after it.
    std::expected<void, UpdateError> start() override
    {
        m_log << "updater.start";
        m_canCheck = true;
        return {};
    }
    void checkForUpdates() override { m_log << "updater.check"; }
    void resetUpdateCycleAfterShortDelay() override {}
    // Both setters report success without storing the value, so the published settings keep their
    // initial true and false.
    std::expected<void, QString> setAutomaticallyChecksForUpdates(bool) override { return {}; }
    std::expected<void, QString> setAutomaticallyDownloadsUpdates(bool) override { return {}; }
    void installPendingAtQuit() override { m_log << "updater.installPendingAtQuit"; }

private:
    CallLog &m_log;
    Published<bool> m_canCheck{false};
    Published<bool> m_inProgress{false};
    Published<bool> m_checks{true};
    Published<bool> m_downloads{false};
};

TEST_F(AppControllerWiringTest, TheInstalledCopyStartsItsUpdaterAndInstallsAWaitingUpdateAtQuit)
{
    usesRealUpdates = true;
    AppBundleInfo info;
    info.bundleIdentifier = QStringLiteral("app.vorazar.Vorazar");
    info.shortVersion = QStringLiteral("2.0");
    info.updateFeedUrl = QStringLiteral("https://updates.example.org/appcast.xml");
    info.updatePublicKey = QString::fromLatin1(QByteArray(32, 'k').toBase64());
    bundle = info;
    int made = 0;
    // The factory refers to made and info, which are locals of this test. It is called while the
    // controller is being built, as the count of 1 right after controller() shows, and not at
    // start().
    makeUpdater = [&](const SoftwareUpdaterSetup &setup) -> std::unique_ptr<SoftwareUpdaterInterface> {
        ++made;
        EXPECT_EQ(setup.feedUrl, info.updateFeedUrl);
        return std::make_unique<WiringTestUpdater>(log);
    };
    auto &app = controller();
    ASSERT_NE(app.updateService(), nullptr);
    EXPECT_EQ(made, 1);
    // The updater exists but has not been started, so the controller must not offer a check yet.
    // After start() the same question is answered with true, through the updater's published flag.
    EXPECT_FALSE(app.updates().canCheckForUpdates());
    app.start(false);
    EXPECT_TRUE(log.contains("updater.start"));
    EXPECT_TRUE(app.updates().canCheckForUpdates());
    app.updates().checkForUpdates();
    EXPECT_TRUE(log.contains("updater.check"));

    // A coroutine lambda reads its captures through the lambda object, also after a suspension. It
    // is therefore kept in a named variable that is still alive when the scheduler resumes it;
    // calling a temporary lambda here would leave it with dangling captures.
    const auto terminate = [&]() -> QCoro::Task<> {
        auto preparation = app.prepareForTermination();
        co_await preparation;
    };
    terminate();
    // The preparation may be suspended on the scheduler, so the waiting update is looked for only
    // after all queued work has run.
    scheduler.runUntilIdle();
    EXPECT_TRUE(log.contains("updater.installPendingAtQuit"));

    // The development copy, also with a feed, makes no updater.
    destroyController();
    isDevelopment = true;
    controller();
    // The factory is still in place and would have raised the count to 2 if the second controller
    // had asked for an updater. The service itself exists all the same and carries the reason why
    // it is unavailable.
    EXPECT_EQ(made, 1);
    EXPECT_EQ(controller().updateService()->unavailableReason.value(),
              QStringLiteral("Updates are unavailable in this development build."));
}

// Every transition report and every size an application insisted on reach the placement journal.
TEST_F(AppControllerWiringTest, TheWindowServiceWritesToThePlacementJournal)
{
    // Switches off the window animations that the fixture's constructor stored as on.
    store([](PreferencesStore &preferences) { preferences.windowAnimationsEnabled = false; });
    SimApplication &editor = addApplication(QStringLiteral("com.example.editor"));
    // The minimum width of 900 lets the simulated application refuse a narrower frame. The
    // left-half move then ends in a size that the application insisted on, which is what produces
    // the one entry in adoptedSizes.
    SimWindow &window =
        editor.addWindow({.title = QStringLiteral("Doc"), .frame = {100, 100, 800, 600}, .minimumSize = {900, 1}});
    desktop.activate(editor);
    auto &app = controller();
    WindowManagerService &windowManager = app.windowManager();
    windowManager.start();
    QList<WindowTransitionReport> reports;
    // The test listens with a callback of its own and compares the result with the journal.
    // Setting this callback must not cut off the journal, which has to receive the same reports.
    windowManager.setOnTransitionCompleted([&](const WindowTransitionReport &report) { reports << report; });

    windowManager.perform(WindowAction::leftHalf, WindowTransitionFallbackMode::immediateAX);
    scheduler.runUntilIdle();

    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(placement->placements, reports);
    ASSERT_EQ(placement->adoptedSizes.size(), 1);
    // The transition id ties the adopted size to the move that caused it, and the size recorded is
    // the frame the window really has after the move, not the one that was asked for.
    EXPECT_EQ(placement->adoptedSizes[0].transitionID, reports[0].transition.id);
    EXPECT_EQ(placement->adoptedSizes[0].bundleIdentifier, QStringLiteral("com.example.editor"));
    EXPECT_EQ(placement->adoptedSizes[0].adopted, window.frame());
}

TEST_F(AppControllerWiringTest, TheShippedControllerHandsTheWindowServiceTheAnimationLog)
{
    store([](PreferencesStore &preferences) { preferences.windowAnimationsEnabled = false; });
    SimApplication &editor = addApplication(QStringLiteral("com.example.editor"));
    editor.addWindow({.title = QStringLiteral("Doc"), .frame = {100, 100, 800, 600}});
    desktop.activate(editor);
    InMemoryLogSink sink;
    // The records go to memory and the clock stands still at the epoch, so the run depends neither
    // on the real time nor on a log on disk.
    AnimationDiagnostics animationLog(
        sink, [] { return AnimationLogEnvironment{}; }, [] { return QDateTime::fromSecsSinceEpoch(0, Qt::UTC); },
        QStringLiteral("com.example.vorazar"));
    // This controller is a local one, built from the fixture's environment with the animation log
    // added. The sink and the log are declared before it and are therefore destroyed after it,
    // which the pointer handed over here requires.
    AppControllerEnvironment shipped = environment();
    shipped.animationDiagnostics = &animationLog;
    AppController app(std::move(shipped));
    app.windowManager().start();

    app.windowManager().perform(WindowAction::leftHalf, WindowTransitionFallbackMode::immediateAX);
    scheduler.runUntilIdle();

    // The records are searched as text: the event is found by its key and value with their quotes,
    // and the outcome is then looked for anywhere in the same message.
    QStringList finished;
    for (const LogRecord &record : sink.records())
        if (record.message.contains(QLatin1String("\"event\":\"transition_finished\"")))
            finished << record.message;
    ASSERT_EQ(finished.size(), 1) << "the finished move is in the animation log";
    EXPECT_TRUE(finished[0].contains(QLatin1String("placed"))) << finished[0].toStdString();
    // The controller does not belong to the fixture, so the test stops its window service itself
    // before the controller leaves scope.
    app.windowManager().stop();
}

TEST_F(AppControllerWiringTest, EveryFeatureUseHandlerAndActionRequestReportsTheFlagExposure)
{
    FakeFlagService flags;
    // The values and the consent are both set before the controller is built, since flags are
    // resolved once at construction. The command-tab feature gets no value, so its use below
    // counts as a fallback.
    flags.values = {{flagKey(ProductFeature::tiling), true},
                    {flagKey(ProductFeature::edgeSnap), true},
                    {flagKey(ProductFeature::layouts), true}};
    analytics->flags = &flags;
    store([](PreferencesStore &preferences) { preferences.analyticsEnabled = true; });
    auto &app = controller();

    hotKeys->usage(ProductFeature::tiling);
    mouse->usage(ProductFeature::edgeSnap);
    keyboard->usage(ProductFeature::commandTab); // fallback: the service holds no value
    appExpose->usage(ProductFeature::layouts);
    // Four uses give three exposures, in the order of use. Each use comes from a different
    // service, so a handler left unconnected would show as a missing key.
    EXPECT_EQ(flags.exposures,
              QStringList({flagKey(ProductFeature::tiling), flagKey(ProductFeature::edgeSnap),
                           flagKey(ProductFeature::layouts)}));

    // A window action the service accepts is captured and counted by its kind.
    flags.exposures.clear();
    // The action decides which feature is counted: tileColumns belongs to tiling and leftHalf to
    // layouts. The test adds no window and does not run the scheduler, so the events and exposures
    // come from the accepted request and not from a finished move.
    app.windowManager().perform(WindowAction::tileColumns, WindowTransitionFallbackMode::immediateAX);
    app.windowManager().perform(WindowAction::leftHalf, WindowTransitionFallbackMode::immediateAX);
    EXPECT_EQ(flags.exposures, QStringList({flagKey(ProductFeature::tiling), flagKey(ProductFeature::layouts)}));
    EXPECT_EQ(analytics->events,
              QStringList({"window_action_requested.tileColumns", "window_action_requested.leftHalf"}));
}

TEST_F(AppControllerWiringTest, FeatureUseRecordsNothingWithoutConsentForADisabledFeatureOrAFallback)
{
    FakeFlagService flags;
    analytics->flags = &flags;
    auto &app = controller();
    flags.values = {{flagKey(ProductFeature::tiling), false}, {flagKey(ProductFeature::layouts), true}};

    // Consent off: nothing resolved, nothing recorded.
    flags.publish(flags.values);
    // Tiling was published as false and still counts as available. Values that are not resolved
    // switch nothing off, so withholding consent never costs the user a feature here.
    EXPECT_TRUE(app.featureAvailability.value().isAvailable(ProductFeature::tiling));
    hotKeys->usage(ProductFeature::layouts);
    EXPECT_TRUE(flags.exposures.isEmpty());

    app.preferences().analyticsEnabled = true;
    // The same values are published a second time. Now that consent is on they are resolved, and
    // tiling goes off.
    flags.publish(flags.values);
    EXPECT_FALSE(app.featureAvailability.value().isAvailable(ProductFeature::tiling));
    hotKeys->usage(ProductFeature::tiling); // switched off
    hotKeys->usage(ProductFeature::edgeSnap); // the fallback
    hotKeys->usage(ProductFeature::layouts);
    EXPECT_EQ(flags.exposures, QStringList({flagKey(ProductFeature::layouts)}));
}

TEST_F(AppControllerWiringTest, AvailabilityChangesReachEveryServiceOnceAndSidebarChangesOnlyTheSidebar)
{
    FakeFlagService flags;
    analytics->flags = &flags;
    store([](PreferencesStore &preferences) { preferences.analyticsEnabled = true; });
    auto &app = controller();
    // Resolved once at construction: nothing changed, so the stage is not built.
    EXPECT_FALSE(app.hasOnboardingStage());

    // A sidebar key touches the visibility of the entry and nothing else: no service is told, and
    // the onboarding stage is still not built.
    flags.publish({{sidebarFlagKey(ProductFeature::dockPreview), false}});
    EXPECT_FALSE(app.featureSidebarVisibility.value().isVisible(ProductFeature::dockPreview));
    EXPECT_FALSE(app.hasOnboardingStage());
    EXPECT_TRUE(log.isEmpty());

    // Each snapshot replaces the one before it as a whole. The sidebar key is absent from this
    // one, so the Dock preview is visible again, while the feature key changes the availability.
    // That change builds the stage and then reaches it and the four services in the order listed.
    flags.publish({{flagKey(ProductFeature::snapIsland), false}});
    EXPECT_TRUE(app.featureSidebarVisibility.value().isVisible(ProductFeature::dockPreview));
    EXPECT_EQ(log,
              QStringList({"stage.availability", "hotKeys.availability", "mouse.availability", "keyboard.availability",
                           "appExpose.availability"}));
    // The value is built from the features that are switched off, not from those that remain
    // available.
    const ProductFeatureAvailability noSnapIsland{{ProductFeature::snapIsland}};
    EXPECT_EQ(stage->availability, noSnapIsland);
    EXPECT_EQ(appExpose->availability, noSnapIsland);
    // The stage can also ask for the availability through its hook, and that answer must agree
    // with the value it was handed.
    EXPECT_EQ(stage->hooks.featureAvailability(), noSnapIsland);

    log.clear();
    // The malformed key is ignored, so the resolved result equals the last one. An unchanged
    // result is not sent out again, which the empty log shows.
    flags.publish({{flagKey(ProductFeature::snapIsland), false}, {"not a valid key", false}});
    EXPECT_TRUE(log.isEmpty());
}

TEST_F(AppControllerWiringTest, NoFlagServiceMeansNoSnapshotSubscriptionAndNothingSwitchedOff)
{
    // Consent is on, so the absent flag service is the one thing that keeps flags from being
    // resolved here.
    store([](PreferencesStore &preferences) { preferences.analyticsEnabled = true; });
    auto &app = controller();
    hotKeys->usage(ProductFeature::layouts);
    EXPECT_EQ(app.featureAvailability.value(), ProductFeatureAvailability{});
    EXPECT_FALSE(app.hasOnboardingStage());
}

TEST_F(AppControllerWiringTest, FlagsRefreshOnActivationAndWakeOnLaterTurnsOnlyWhileRunningWithConsent)
{
    FakeFlagService flags;
    analytics->flags = &flags;
    store([](PreferencesStore &preferences) { preferences.analyticsEnabled = true; });
    auto &app = controller();

    notifications.post(ApplicationNotifications::didBecomeActive);
    // Refreshes come on a later turn of the scheduler. Without this run the count of 0 would prove
    // nothing, because a refresh could still be queued.
    scheduler.runUntilIdle();
    EXPECT_EQ(flags.refreshes, 0); // not started

    app.start(false);
    notifications.post(ApplicationNotifications::didBecomeActive);
    EXPECT_EQ(flags.refreshes, 0); // not inside the notification
    scheduler.runUntilIdle();
    EXPECT_EQ(flags.refreshes, 1);
    // Waking reaches the controller as a signal of the workspace and not through the notification
    // centre, so it is a second trigger with a connection of its own.
    emit desktop.simWorkspace().didWake();
    scheduler.runUntilIdle();
    EXPECT_EQ(flags.refreshes, 2);

    // Consent is withdrawn while the application runs. The notification still arrives, but the
    // count stays at 2.
    app.preferences().analyticsEnabled = false;
    notifications.post(ApplicationNotifications::didBecomeActive);
    scheduler.runUntilIdle();
    EXPECT_EQ(flags.refreshes, 2);
}

TEST_F(AppControllerWiringTest, AnInjectedRefreshCentreReplacesBothTriggers)
{
    FakeFlagService flags;
    analytics->flags = &flags;
    NotificationCenter refreshCentre;
    flagRefreshCentre = &refreshCentre;
    store([](PreferencesStore &preferences) { preferences.analyticsEnabled = true; });
    started();

    // The two usual triggers are fired first and must do nothing. With a centre of its own, the
    // refresh listens there for activation and waking alike, and the two posts below give one
    // refresh each.
    notifications.post(ApplicationNotifications::didBecomeActive);
    emit desktop.simWorkspace().didWake();
    scheduler.runUntilIdle();
    EXPECT_EQ(flags.refreshes, 0);
    refreshCentre.post(ApplicationNotifications::didBecomeActive);
    refreshCentre.post(ApplicationNotifications::didWake);
    scheduler.runUntilIdle();
    EXPECT_EQ(flags.refreshes, 2);
}

TEST_F(AppControllerWiringTest, RecorderErrorsAreReportedEachTimeOneAppears)
{
    recorder->errorMessage = QStringLiteral("already failing");
    auto &app = controller();
    EXPECT_EQ(analytics->errors, QStringList({"supportDiagnostics"})); // delivered at construction
    // A report is made when an error appears, not when its text changes: going from one text to
    // another leaves the count at 1. Clearing the message in between makes the next one a new
    // appearance, which brings the count to 2.
    recorder->errorMessage = QStringLiteral("another text");
    EXPECT_EQ(analytics->errors.size(), 1);
    recorder->errorMessage = std::nullopt;
    recorder->errorMessage = QStringLiteral("again");
    EXPECT_EQ(analytics->errors.size(), 2);

    // The recorder, the window service and the permissions are changed once each, and each change
    // must be passed on once, which makes 3. Clearing the recorder's message counts here although
    // it is no new error.
    int changes = 0;
    const auto subscription = app.objectWillChange.connect([&] { ++changes; });
    recorder->errorMessage = std::nullopt;
    app.windowManager().lastActionDescription() = QStringLiteral("Moved");
    app.permissions().accessibilityGranted = true;
    EXPECT_EQ(changes, 3);
}

// A pending flag that is neither true nor false (a line that took in the next) is damage, told by
// the domain; nothing is sent for it.
TEST_F(AppControllerWiringTest, APendingFlagThatIsNeitherTrueNorFalseIsDamage)
{
    // The stored text begins with the word true but goes on after it. A reader that looked only at
    // the beginning would send the event, so consent is switched on and the application started to
    // give it every chance to do so.
    EXPECT_TRUE(defaults.set(StoredKeys::onboardingCompletionPending, QStringLiteral("truecommandShortcuts=[]")));
    auto &app = controller();
    app.preferences().analyticsEnabled = true;
    app.start(false);
    EXPECT_TRUE(analytics->events.isEmpty());
    EXPECT_EQ(defaults.damageReported(), QStringList{StoredKeys::onboardingCompletionPending});
}

TEST_F(AppControllerWiringTest, PendingOnboardingCompletionIsSentOnceConsentIsOn)
{
    EXPECT_TRUE(defaults.set(StoredKeys::onboardingCompletionPending, true));
    auto &app = controller();
    // The mark is there but consent is not, so the event waits and the mark stays stored.
    EXPECT_TRUE(analytics->events.isEmpty());

    app.preferences().analyticsEnabled = true;
    EXPECT_EQ(analytics->events, QStringList({"onboarding_completed"}));
    EXPECT_FALSE(defaults.boolForKey(StoredKeys::onboardingCompletionPending));

    // The event was sent and the mark cleared at the first consent. Neither a second consent nor
    // the start may send it again, so the list still holds one entry.
    app.preferences().analyticsEnabled = false;
    app.preferences().analyticsEnabled = true;
    app.start(false);
    EXPECT_EQ(analytics->events, QStringList({"onboarding_completed"}));
}

TEST_F(AppControllerWiringTest, MasterSwitchStartsAndStopsTheInteractionServicesAfterItsFirstValue)
{
    // Accessibility has to be granted before the start, because the keyboard service and App
    // Exposé are not started without it.
    desktop.setAccessibilityTrusted(true);
    auto &app = started();
    EXPECT_TRUE(hotKeys->running && mouse->running && keyboard->running && appExpose->running);

    // The start has already written to the log. It is cleared before each change of the switch, so
    // that the lists below hold the effect of that change alone.
    log.clear();
    app.preferences().masterEnabled = false;
    EXPECT_EQ(log, QStringList({"hotKeys.stop", "mouse.stop", "keyboard.stop", "appExpose.stop"}));
    EXPECT_FALSE(app.windowManager().animationPreparationEnabled());

    log.clear();
    app.preferences().masterEnabled = true;
    EXPECT_EQ(log, QStringList({"hotKeys.start", "mouse.start", "keyboard.start", "appExpose.start"}));
    EXPECT_TRUE(app.windowManager().animationPreparationEnabled());

    // Without Accessibility the keyboard tap and App Exposé wait.
    app.preferences().masterEnabled = false;
    // The permission is withdrawn and read again while the master switch is off, and the log is
    // cleared after that. What follows is then the work of the master switch and not of the
    // permission change.
    desktop.setAccessibilityTrusted(false);
    app.permissions().refresh();
    log.clear();
    app.preferences().masterEnabled = true;
    EXPECT_EQ(log, QStringList({"hotKeys.start", "mouse.start"}));
}

TEST_F(AppControllerWiringTest, AnimationSwitchGovernsThePreparationOnlyWithTheMasterSwitchOn)
{
    auto &app = controller();
    struct Step {
        bool master;
        bool animations;
        bool prepared;
    };
    // Each step starts from the state the last one left, so the order matters. The fifth step
    // turns animations on while the master switch is off and must prepare nothing; the sixth turns
    // only the master switch on and must bring the preparation back from the stored animation
    // setting.
    const Step steps[] = {{true, false, false},  {true, true, true},   {false, true, false},
                          {false, false, false}, {false, true, false}, {true, true, true}};
    for (const Step &step : steps) {
        app.preferences().masterEnabled = step.master;
        app.preferences().windowAnimationsEnabled = step.animations;
        EXPECT_EQ(app.windowManager().animationPreparationEnabled(), step.prepared) << step.master << step.animations;
    }
}

TEST_F(AppControllerWiringTest, AccessibilityChangesAfterStartRestartTheServicesThatNeedIt)
{
    requestsAccessibilityOnLaunch = false;
    desktop.setAccessibilityTrusted(false);
    auto &app = controller();
    app.permissions().accessibilityGranted = true; // before start: ignored
    EXPECT_TRUE(analytics->logs.isEmpty());
    // The value goes back to false so that the grant after the start is a change again and is
    // acted upon.
    app.permissions().accessibilityGranted = false;

    app.start(false);
    log.clear();
    // The mouse service already runs without Accessibility, so it is stopped and started again to
    // take up the permission. The keyboard service and App Exposé were not running and are just
    // started.
    app.permissions().accessibilityGranted = true;
    EXPECT_EQ(analytics->logs, QStringList({"permissions_ready/permissions/succeeded"}));
    EXPECT_EQ(log, QStringList({"mouse.stop", "mouse.start", "keyboard.start", "appExpose.start"}));

    log.clear();
    app.permissions().accessibilityGranted = false;
    EXPECT_EQ(analytics->logs.last(), "permissions_required/permissions/unavailable");
    EXPECT_EQ(log, QStringList({"mouse.stop", "keyboard.stop", "appExpose.stop"})); // hot keys untouched

    // With the master switch off a grant starts nothing.
    app.preferences().masterEnabled = false;
    log.clear();
    app.permissions().accessibilityGranted = true;
    // The two services that need Accessibility are told to stop even though they are stopped
    // already, so their stop must tolerate being repeated.
    EXPECT_EQ(log, QStringList({"keyboard.stop", "appExpose.stop"}));
}

TEST_F(AppControllerWiringTest, ForegroundApplicationFollowsRegularActivationsOnTheNextTurn)
{
    auto &editor = addApplication("com.example.editor");
    auto &helper = addApplication("com.example.helper", Platform::ActivationPolicy::accessory);
    auto &app = controller();

    emit desktop.simWorkspace().applicationActivated(editor.processIdentifier());
    // The activation is not handled inside the signal but on the next turn, so nothing is known
    // until the scheduler has run.
    EXPECT_EQ(app.lastForegroundApplication(), nullptr);
    scheduler.runUntilIdle();
    ASSERT_NE(app.lastForegroundApplication(), nullptr);
    EXPECT_EQ(app.lastForegroundApplication()->processIdentifier(), editor.processIdentifier());
    // The same activation also moves the application to the front of the switcher's history.
    EXPECT_EQ(app.windowManager().switcherHistory().applicationOrder.value(0), editor.processIdentifier());

    // Neither an accessory application nor this process itself may displace the editor as the last
    // foreground application.
    for (const std::int32_t ignored : {helper.processIdentifier(), ownProcess.processIdentifier()}) {
        emit desktop.simWorkspace().applicationActivated(ignored);
        scheduler.runUntilIdle();
        EXPECT_EQ(app.lastForegroundApplication()->processIdentifier(), editor.processIdentifier());
    }

    // Terminated while the menu is closed: kept until a menu scan finds it gone.
    emit desktop.simWorkspace().applicationTerminated(editor.processIdentifier());
    scheduler.runUntilIdle();
    EXPECT_NE(app.lastForegroundApplication(), nullptr);
}

TEST_F(AppControllerWiringTest, ShortcutCaptureNotifiesTheServicesOnlyOnChange)
{
    auto &app = controller();
    // The services hear about the combined state of capture and practice. The second call repeats
    // a value, and practice begins while capture is on, so neither is a change. Ending capture
    // leaves practice on, and only the end of practice sends false, which gives one true and one
    // false for each of the two services.
    app.setShortcutCaptureActive(true);
    app.setShortcutCaptureActive(true);
    app.setOnboardingShortcutPracticeActive(true);
    app.setShortcutCaptureActive(false);
    EXPECT_TRUE(app.isCapturingShortcut.value());
    app.setOnboardingShortcutPracticeActive(false);
    EXPECT_EQ(log,
              QStringList({"hotKeys.capture.true", "keyboard.capture.true", "hotKeys.capture.false",
                           "keyboard.capture.false"}));
}

} // namespace
