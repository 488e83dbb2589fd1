/*
 * Tests the application controller as a whole over simulated platform services: the order in which
 * it builds its parts, the wiring between them, and how stored settings shape its first state. A
 * test usually stores settings, asks for the controller, which is built on the first request, and
 * then starts the whole application or just the services it needs. Work put on the virtual
 * scheduler is run by hand. The last part is a table of cases that decide whether onboarding is
 * shown.
 */
#include "App/AnalyticsService.h"
#include "App/AppController.h"
#include "App/AppControllerFixture.h"
#include "App/LaunchAtLoginService.h"
#include "Preferences/PermissionService.h"
#include "Core/Input/KeyboardEventTapService.h"
#include "Core/Input/MouseInteractionServiceStandIn.h"
#include "Core/Windows/WindowManagerService.h"
#include "Features/Analytics/InMemoryProductAnalyticsSdk.h"
#include "Features/Diagnostics/IssueDemoRecorderStandIn.h"
#include "Features/Shortcuts/HotKeyService.h"
#include "Features/Updates/AppUpdateService.h"
#include "Features/WindowSwitcher/WindowSwitcherControllerStandIn.h"
#include "Platform/Sim/SimDesktop.h"
#include "Platform/Sim/SimHotKeys.h"
#include "Platform/Sim/SimKeyboardLayout.h"
#include "Platform/Sim/SimKeyboardTap.h"
#include "Platform/Sim/SimLoginItems.h"
#include "Platform/Sim/SimPermissions.h"
#include "Preferences/PreferencesStore.h"
#include "Shared/InMemoryUserDefaults.h"
#include "Shared/NotificationCenter.h"
#include "Shared/VirtualScheduler.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>

using namespace Vorazar;

namespace {

class AppControllerTest : public ::testing::Test {
protected:
    // Settings stored before the controller exists, as a previous run left them.
    void store(const std::function<void(PreferencesStore &)> &write)
    {
        // A short-lived store over the same defaults object. What it writes stays in the defaults
        // after it is gone, and the controller's own store finds it there.
        PreferencesStore earlier{defaults, notifications};
        write(earlier);
    }

    // Builds the controller on the first call and returns the same one afterwards. Whatever must
    // be in place at construction, such as stored settings or the login item status, has to be set
    // before that first call.
    AppController &controller()
    {
        if (!m_controller) {
            // The fields are filled by position. The two null pointers leave optional platform
            // parts out, so that the keyboard tap lands in its own place after them.
            AppControllerEnvironment environment{AppControllerPlatform{desktop.accessibility(), desktop.workspace(),
                                                                       desktop.windowServer(), desktop.displays(),
                                                                       hotKeys, permissions, loginItems, keyboardLayout,
                                                                       nullptr, nullptr, &keyboardTap},
                                                 scheduler, notifications, defaults, shell};
            environment.productAnalytics = &productAnalytics;
            // A callback and not a value, so a later change on the simulated desktop is seen at
            // the next call.
            environment.platform.reduceMotion = [this] { return desktop.reduceMotion(); };
            m_controller = std::make_unique<AppController>(std::move(environment));
        }
        return *m_controller;
    }

    template <typename StandIn, typename Interface>
    StandIn &standIn(Interface &service)
    {
        // The interface type is deduced from the argument, so a caller names just the concrete
        // type it expects. Besides giving access to that type, the cast checks which
        // implementation the controller chose.
        auto *standIn = dynamic_cast<StandIn *>(&service);
        EXPECT_NE(standIn, nullptr);
        return *standIn;
    }

    VirtualScheduler scheduler;
    InMemoryProductAnalyticsSdk productAnalytics;
    SimDesktop desktop{&scheduler};
    SimHotKeys hotKeys;
    SimKeyboardTap keyboardTap;
    SimPermissions permissions{desktop};
    SimLoginItems loginItems;
    SimKeyboardLayout keyboardLayout;
    InMemoryUserDefaults defaults;
    NotificationCenter notifications;
    Testing::CallLog shellLog;
    Testing::FakeShell shell{shellLog};

private:
    // Declared last and therefore destroyed first, while the scheduler, desktop, defaults and
    // shell that the controller refers to still exist.
    std::unique_ptr<AppController> m_controller;
};

TEST_F(AppControllerTest, CreatesItsServicesInOrderAndStartsNone)
{
    // The master switch is on, so that nothing being started below is due to construction itself
    // and not to a disabled application.
    store([](PreferencesStore &preferences) { preferences.masterEnabled = true; });
    auto &app = controller();

    // The whole list is compared, names and order alike, so adding, removing or moving a service
    // in the controller means changing this list as well.
    EXPECT_EQ(app.constructionLog(),
              QStringList({"PreferencesStore", "PermissionService", "WindowManagerService", "IssueDemoRecorder",
                           "EdgePreviewController", "SnapIslandController", "WindowSwitcherController",
                           "DockPreviewController", "DockHitTester", "HotKeyService", "MouseInteractionService",
                           "KeyboardEventTapService", "LaunchAtLoginService", "AnalyticsService", "AppExposeController",
                           "AppUpdateService"}));
    EXPECT_FALSE(app.hasStarted());
    EXPECT_FALSE(app.hotKeyService()->isStarted());
    EXPECT_FALSE(standIn<MouseInteractionServiceStandIn>(app.mouseInteractions()).isStarted());
    EXPECT_FALSE(standIn<KeyboardEventTapService>(app.keyboardEventTap()).hasTap());
    EXPECT_EQ(keyboardTap.tapCount(), 0u);
    // The real update service; an installed copy without a feed in the bundle says so.
    ASSERT_NE(app.updateService(), nullptr);
    // The update service exists even where it cannot update. It gives its reason before any start,
    // so the text can be read at once.
    EXPECT_FALSE(app.updateService()->hasStarted());
    EXPECT_EQ(app.updateService()->unavailableReason.value(),
              QStringLiteral("This copy was built without an update feed; install a newer package to update."));
    EXPECT_TRUE(hotKeys.registrations().empty());
}

TEST_F(AppControllerTest, TheWindowServiceReadsThePlatformsReduceMotionEachTime)
{
    // Holds a reference to the callback in the window service's backend. The same callback is
    // called before and after the change, so a value fixed at construction would fail the second
    // check.
    const auto &reduceMotion = controller().windowManager().interactionBackend().reduceMotion;
    EXPECT_FALSE(reduceMotion());
    desktop.setReduceMotion(true);
    EXPECT_TRUE(reduceMotion());
}

TEST_F(AppControllerTest, DiagnosticEventsOfEverySenderReachTheRecorder)
{
    auto &app = controller();
    auto &recorder = standIn<IssueDemoRecorderStandIn>(app.issueDemo());
    // Each event has its own source and name, so the comparison below proves that all three
    // arrived, and in the order in which they were sent.
    const IssueDemoEvent fromWindows{"windowing", "window_event", {}};
    const IssueDemoEvent fromMouse{"mouse", "mouse_event", {}};
    const IssueDemoEvent fromKeyboard{"keyboard", "keyboard_event", {}};

    app.windowManager().diagnosticEventHandler()(fromWindows);
    app.mouseInteractions().diagnosticEventHandler(fromMouse);
    app.keyboardEventTap().diagnosticEventHandler(fromKeyboard);

    EXPECT_EQ(recorder.recentEvents(), QList<IssueDemoEvent>({fromWindows, fromMouse, fromKeyboard}));
    // A recorder that is neither busy nor recording lets updates install on their own.
    ASSERT_TRUE(app.updates().canInstallAutomatically);
    EXPECT_TRUE(app.updates().canInstallAutomatically());
}

TEST_F(AppControllerTest, SwitcherSessionEndReachesTheKeyboardEventTap)
{
    auto &app = controller();
    // Calling an empty std::function throws, so the test first makes sure that the application has
    // set this handler.
    ASSERT_TRUE(app.switcher().sessionDidEndBeforeModifierRelease);
    app.switcher().sessionDidEndBeforeModifierRelease();
    EXPECT_FALSE(standIn<KeyboardEventTapService>(app.keyboardEventTap()).switcherState().isActive());
}

TEST_F(AppControllerTest, WithTheStandInSwitcherTheKeyboardTapWatchesNoKeyAndLetsSwitchKeysPass)
{
    constexpr std::uint16_t tab = 48;
    store([](PreferencesStore &preferences) {
        preferences.masterEnabled = true;
        preferences.commandTabEnabled = true;
    });
    auto &app = controller();
    // The tap is started alone, without the rest of the application; it then exists on the
    // simulated side until stop brings the count back to zero.
    app.keyboardEventTap().start();
    scheduler.runUntilIdle();

    ASSERT_NE(keyboardTap.tap(), nullptr);
    EXPECT_TRUE(keyboardTap.tap()->launchKeys.empty());
    // The modifier goes down first and the key follows with the modifier held, as with a real
    // Command-Tab. Both events are let through, and no switcher session begins.
    EXPECT_TRUE(keyboardTap.post(Platform::KeyEventType::flagsChanged, {0, ModifierFlag::command}));
    EXPECT_TRUE(keyboardTap.post(Platform::KeyEventType::keyDown, {tab, ModifierFlag::command}));
    EXPECT_FALSE(keyboardTap.tap()->sessionActive);
    app.keyboardEventTap().stop();
    EXPECT_EQ(keyboardTap.tapCount(), 0u);
}

TEST_F(AppControllerTest, HotKeyPerformsTheActionThroughTheWindowServiceWhichReportsIt)
{
    constexpr std::uint16_t leftArrow = 123;
    store([](PreferencesStore &preferences) {
        preferences.masterEnabled = true;
        // With cycling off, the arrow shortcut stands for the plain left half action.
        preferences.cycleSplitWidthsWithArrowShortcuts = false;
        preferences.shortcuts =
            WindowActionShortcuts{{WindowAction::leftHalf, {leftArrow, ModifierFlag::control | ModifierFlag::option}}};
    });
    auto &app = controller();
    // The window service is running before the first shortcut can arrive, and it is stopped after
    // the shortcuts are gone.
    app.windowManager().start();
    app.hotKeys().start();

    ASSERT_TRUE(hotKeys.press(leftArrow, Platform::HotKeyModifier::control | Platform::HotKeyModifier::option));
    scheduler.runDue();

    // The test adds no window, so it does not ask for a moved frame. A description other than
    // "Ready" is enough to show that the action went from the hot key to the window service.
    EXPECT_NE(app.windowManager().lastActionDescription().value(), "Ready");
    EXPECT_TRUE(productAnalytics.capturedEvents().isEmpty()) << "analytics has no configuration";
    app.hotKeys().stop();
    app.windowManager().stop();
}

TEST_F(AppControllerTest, AnalyticsConsentFollowsTheSettingFromConstructionOn)
{
    // Both consents are stored beforehand, and the diagnostics consent is checked before start, so
    // it must have been applied during construction.
    store([](PreferencesStore &preferences) {
        preferences.analyticsEnabled = true;
        preferences.analyticsDiagnosticsEnabled = true;
    });
    auto &app = controller();
    auto &analytics = standIn<AnalyticsService>(app.analytics());
    EXPECT_FALSE(analytics.isAvailable()) << "no configuration until the client can send";
    EXPECT_TRUE(analytics.diagnosticsEnabled.value());
    app.start(false);
    scheduler.runUntilIdle();
    // Running and enabled are separate states: the service has been started, yet without a
    // configuration it accepts nothing, although the user has agreed.
    EXPECT_TRUE(analytics.isRunning());
    EXPECT_FALSE(analytics.isEnabled.value()) << "nothing is accepted without a configuration";

    // The settings are changed through the controller's own preferences while the application
    // runs, and the service follows without a restart. The erase is noted in the preferences,
    // while the SDK receives no lifecycle call.
    app.preferences().analyticsEnabled = false;
    app.preferences().analyticsDiagnosticsEnabled = false;
    EXPECT_FALSE(analytics.diagnosticsEnabled.value());
    EXPECT_TRUE(app.preferences().analyticsDiscardRequired()) << "withdrawn diagnostics mark an erase";
    EXPECT_TRUE(productAnalytics.lifecycleCalls().isEmpty());
}

TEST_F(AppControllerTest, APendingOnboardingCompletionWaitsForAnAnalyticsServiceThatDelivers)
{
    const QString pendingKey = QStringLiteral("analyticsOnboardingCompletionPending");
    // The mark is written straight into the defaults, as an earlier run would have left it.
    // Consent and a finished onboarding are stored too, so the one thing that holds the event back
    // is a service that cannot deliver.
    EXPECT_TRUE(defaults.set(pendingKey, true));
    store([](PreferencesStore &preferences) {
        preferences.analyticsEnabled = true;
        preferences.hasCompletedOnboarding = true;
    });
    auto &app = controller();
    app.start(false);
    scheduler.runUntilIdle();

    // The mark must survive the start: clearing it without having sent the event would lose the
    // completion for good.
    EXPECT_TRUE(defaults.boolForKey(pendingKey));
    EXPECT_TRUE(productAnalytics.capturedEvents().isEmpty());
}

// A long run sends many events; the shipped stand-ins hold only the last few of them, and the
// analytics service without a configuration takes none.
TEST_F(AppControllerTest, TheShippedStandInsHoldOnlyTheLastFewEvents)
{
    auto &app = controller();
    auto &recorder = standIn<IssueDemoRecorderStandIn>(app.issueDemo());
    // Each round sends one event to the recorder and makes two analytics calls. After 1000 rounds
    // the recorder must hold fewer than 100 events, and the newest is named "999", so the oldest
    // ones are dropped and not the latest.
    constexpr int sent = 1000;
    for (int index = 0; index < sent; ++index) {
        app.windowManager().diagnosticEventHandler()(IssueDemoEvent{"windowing", QString::number(index), {}});
        app.analytics().capture(AnalyticsEvent::settingsOpened);
        app.analytics().captureError(AnalyticsFailure::supportDiagnostics);
    }

    // An assertion, because back() on an empty list is undefined.
    ASSERT_FALSE(recorder.recentEvents().isEmpty());
    EXPECT_LT(recorder.recentEvents().size(), 100);
    EXPECT_EQ(recorder.recentEvents().back().name, QString::number(sent - 1));
    EXPECT_TRUE(productAnalytics.capturedEvents().isEmpty());
}

// This build has no practice desktop: a first start behaves as if onboarding were not showing,
// and leaves the stored onboarding state for a build that can show it.
TEST_F(AppControllerTest, AFirstStartWithoutAPracticeDesktopOpensSettingsAndLeavesOnboardingWaiting)
{
    store([](PreferencesStore &preferences) { preferences.masterEnabled = true; });
    // The window is known to the shell before the application starts, so showing settings can use
    // it and need not open a new one.
    auto &settings = shell.addWindow(QStringLiteral("settings"));
    auto &app = controller();
    ASSERT_TRUE(app.isShowingOnboarding.value()) << "onboarding was never completed";
    int opened = 0;
    app.mainWindowOpener = [&] { ++opened; };

    // The argument stands for the request to open settings; the tests above that pass false make
    // no such request.
    app.start(true);
    scheduler.runUntilIdle();
    EXPECT_TRUE(settings.visible) << "--open-settings keeps the settings window";
    EXPECT_EQ(shell.policy, Platform::ActivationPolicy::regular);
    EXPECT_TRUE(app.mouseInteractionsStarted()) << "no practice desktop owns input";
    EXPECT_TRUE(standIn<MouseInteractionServiceStandIn>(app.mouseInteractions()).isStarted());

    // An explicit request for onboarding must change nothing either: the settings window stays,
    // mouse input keeps running and no chapter to resume is written.
    app.presentOnboarding();
    scheduler.runUntilIdle();
    EXPECT_TRUE(settings.visible);
    EXPECT_EQ(app.preferences().onboardingResumeChapter.value(), std::nullopt) << "no chapter is stored";
    EXPECT_TRUE(app.mouseInteractionsStarted());

    // The window is hidden first, so that its being visible afterwards can only come from
    // showMainWindow.
    settings.orderOut();
    app.showMainWindow();
    EXPECT_TRUE(settings.visible);
    EXPECT_EQ(opened, 0) << "the window exists, so the opener is not needed";

    // The stored state is untouched: a build with a practice desktop still shows onboarding.
    EXPECT_FALSE(app.preferences().hasCompletedOnboarding.value());
    EXPECT_TRUE(app.isShowingOnboarding.value());
}

TEST_F(AppControllerTest, PermissionChangesAreRepublishedByTheController)
{
    auto &app = controller();
    int changes = 0;
    const auto subscription = app.objectWillChange.connect([&] { ++changes; });
    // The value is inverted and not set to a fixed one, so it is a real change whatever the
    // permission was before. One change must give exactly one notification.
    app.permissions().accessibilityGranted = !app.permissions().accessibilityGranted.value();
    EXPECT_EQ(changes, 1);
}

TEST_F(AppControllerTest, LaunchAtLoginSettingStartsFromTheSystemsLoginItem)
{
    // The stored setting says no while the system says yes, and the system wins. The status is set
    // before the controller is requested, because the setting is taken over during construction.
    store([](PreferencesStore &preferences) { preferences.launchAtLogin = false; });
    loginItems.setStatus(Platform::LoginItemStatus::enabled);
    EXPECT_TRUE(controller().preferences().launchAtLogin.value());
    // Written back to the stored settings at once.
    EXPECT_TRUE(PreferencesStore(defaults, notifications).launchAtLogin.value());
}

// One row of the onboarding table: what the defaults hold, whether they can be read or are
// damaged, and what the controller must make of it. Rows are filled by position, so a new field
// belongs at the end with a default value, or the existing rows change their meaning.
struct OnboardingCase {
    // Also becomes the last part of the test's name, so it must be unique and made of letters and
    // digits.
    const char *name;
    bool completed;
    std::optional<QString> resumeChapter;
    bool showing;
    // The return mark is stored as true in each case; this is the value expected once the
    // controller has been built.
    bool returnsToSettingsAfter;
    bool settingsRead = true;
    bool settingsDamaged = false;
    bool completedStored = true; // else the file holds no "hasCompletedOnboarding" line
};

// GoogleTest finds this function through the type's namespace and prints the case name in place of
// the raw bytes of the struct.
void PrintTo(const OnboardingCase &given, std::ostream *os) { *os << given.name; }

class AppControllerOnboardingTest
    : public AppControllerTest
    , public ::testing::WithParamInterface<OnboardingCase> {};

TEST_P(AppControllerOnboardingTest, ShowsOnboardingUntilCompletedOrWhileInterrupted)
{
    const auto &given = GetParam();
    // Three things are stored for each case. A chapter to resume outweighs a finished onboarding:
    // "Interrupted" has completed set to true and the chapter "shortcuts", and onboarding is
    // shown.
    store([&](PreferencesStore &preferences) {
        preferences.hasCompletedOnboarding = given.completed;
        preferences.onboardingResumeChapter = given.resumeChapter;
        preferences.onboardingReturnsToSettings = true;
    });
    // Has to follow store, whose callback sets this very preference. Without the key, a missing
    // answer can be told from a stored false, which matters for damaged settings.
    if (!given.completedStored)
        defaults.remove(QStringLiteral("hasCompletedOnboarding"));
    // Set after the values were written and before the controller exists, so the writing is not
    // disturbed and the controller meets the condition when it first reads.
    defaults.setStoredValuesReadable(given.settingsRead);
    defaults.setStoredValuesDamaged(given.settingsDamaged);
    auto &app = controller();
    EXPECT_EQ(app.isShowingOnboarding.value(), given.showing);
    // The mark is cleared where onboarding is not shown, because there is nothing left to return
    // from. Settings that could not be read are the exception: onboarding stays hidden, but the
    // mark remains true.
    EXPECT_EQ(app.preferences().onboardingReturnsToSettings.value(), given.returnsToSettingsAfter);
}

// The two damaged rows with completed set to false differ in one point. With the line present, its
// false is believed and onboarding opens; with the line gone, it stays closed, although undamaged
// settings with false would open it.
INSTANTIATE_TEST_SUITE_P(
    Cases, AppControllerOnboardingTest,
    ::testing::Values(OnboardingCase{"NeverCompleted", false, std::nullopt, true, true},
                      OnboardingCase{"Completed", true, std::nullopt, false, false},
                      OnboardingCase{"Interrupted", true, QStringLiteral("shortcuts"), true, true},
                      // The defaults stand in: nothing says the guide was not finished.
                      OnboardingCase{"SettingsNotRead", false, std::nullopt, false, true, false},
                      // The damage may have taken the line: only the file's own word opens it.
                      OnboardingCase{"DamagedWithoutTheLine", false, std::nullopt, false, false, true, true, false},
                      OnboardingCase{"DamagedSayingUnfinished", false, std::nullopt, true, true, true, true, true},
                      OnboardingCase{"DamagedSayingFinished", true, std::nullopt, false, false, true, true, true}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
