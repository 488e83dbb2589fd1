#include "ApplicationShellFixture.h"

#include "Features/MenuBar/Views/MenuBarContentView.h"
#include "Features/MenuBar/Views/MenuBarExtra.h"
#include "App/SettingsSectionContent.h"
#include "App/UserFacingErrorAlert.h"
#include "App/VorazarApp.h"
#include "Core/Previews/WindowListOverlayModel.h"
#include "Core/Windows/WindowManagerService.h"
#include "Core/Windows/Tiling/WindowTilingCoordinator.h"
#include "Features/Animations/Proxy/WindowProxyAnimationController.h"
#include "Features/AppExpose/AppExposeController.h"
#include "Features/Diagnostics/AnimationLogLaunchSink.h"
#include "Features/Diagnostics/IssueDemoRecorderInterface.h"
#include "Features/Diagnostics/Views/DiagnosticsSettingsView.h"
#include "Features/DockPreviews/Controller/DockPreviewController.h"
#include "Features/DockPreviews/Controller/DockPreviewPresentation.h"
#include "Features/DockPreviews/DockHitTesterInterface.h"
#include "Features/Layouts/Settings/CatalogTile.h"
#include "Features/Layouts/Views/LayoutGrid.h"
#include "Features/Layouts/Views/MenuGlyphButton.h"
#include "Features/Onboarding/OnboardingStageModel.h"
#include "Features/Onboarding/Stage/OnboardingStageController.h"
#include "Features/Onboarding/Views/OnboardingKeycaps.h"
#include "Features/Onboarding/Views/PracticeConfigurationPanel.h"
#include "Features/Onboarding/Views/PracticeInputFocus.h"
#include "Features/Settings/Views/SettingsStyle.h"
#include "Features/Shortcuts/HeldShortcutMessage.h"
#include "Features/Shortcuts/HotKeyService.h"
#include "Features/Shortcuts/KeyboardLayoutMonitor.h"
#include "Features/TilingAnimation/WindowTilingAnimationController.h"
#include "Features/TilingAnimation/WindowTilingCaptureStaging.h"
#include "Features/Updates/AppUpdateService.h"
#include "Features/Updates/AppVersionView.h"
#include "Features/Updates/Views/AboutSettingsView.h"
#include "Features/WindowSwitcher/Controller/WindowSwitcherController.h"
#include "Features/WindowSwitcher/Settings/SwitcherPriorityAppsSettingsView.h"
#include "Features/WindowSwitcher/Views/WindowSwitcherView.h"
#include "Platform/ModifierFlags.h"
#include "Platform/Sim/SimAppExpose.h"
#include "Platform/Sim/SimDisplays.h"
#include "Platform/Sim/SimLocalKeyMonitor.h"
#include "Platform/Sim/SimModifierState.h"
#include "Platform/Sim/SimOverlayWindows.h"
#include "Platform/Sim/SimScreenCapture.h"
#include "Platform/Sim/SimSounds.h"
#include "Platform/Sim/SimStagePresentation.h"
#include "Platform/Sim/SimSymbolicHotKeys.h"
#include "Platform/Sim/SimVolumes.h"
#include "Platform/Sim/SimWindowServer.h"
#include "Shared/UserNotice.h"
#include "Shared/SettingsFileNotice.h"
#include "Shared/ApplicationNotifications.h"
#include "Shared/InMemoryLogSink.h"
#include "Shared/UserDefaultsDomains.h"
#include "Shared/Interface/AccessibleValue.h"
#include "Shared/Interface/InterfaceTypography.h"
#include "support/AwaitTask.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <memory>

using namespace Vorazar;
using namespace Vorazar::Testing;

namespace {

constexpr std::uint16_t zKey = 6; // "Z" in the US layout, "Y" in the German one
constexpr std::uint16_t escapeKey = 53;
constexpr std::uint64_t controlOption = ModifierFlag::control | ModifierFlag::option;

// The controller as the application builds it, on a Sim platform with every optional part: what
// each view and service holds is what the composition root gave it.
class AppCompositionTest : public ApplicationShellFixture {
protected:
    void TearDown() override
    {
        page.reset();
        app.reset();
    }

    AppController &built()
    {
        AppControllerPlatform platform{desktop.accessibility(),
                                       desktop.workspace(),
                                       desktop.windowServer(),
                                       desktop.displays(),
                                       hotKeys,
                                       permissions,
                                       loginItems,
                                       keyboardLayout};
        platform.screenCapture = &capture;
        platform.overlayWindows = &overlays;
        platform.volumes = &volumes;
        platform.stagePresentation = &presentation;
        platform.sounds = &sounds;
        platform.localKeyMonitor = &localKeys;
        platform.symbolicHotKeys = symbolicHotKeys;
        platform.modifierState = modifierState;
        if (systemHasAppExpose) {
            platform.keyEvents = &appExpose;
            platform.systemMajorVersion = [this] { return std::optional<int>(appExpose.systemMajorVersion()); };
        }
        AppControllerEnvironment environment{platform, scheduler, notifications, defaults, shell};
        environment.animationLog = animationLog;
        environment.isDevelopment = isDevelopment;
        app = std::make_unique<AppController>(std::move(environment));
        app->permissions().refresh();
        app->keyboardLayout().start();
        return *app;
    }

    // The practice panel of the Layouts page on the practice desktop, active; null when it did not show.
    QWidget *openPracticePanel()
    {
        storeRunningSettings();
        AppController &controller = built();
        localKeys.setApplicationActive(true);
        controller.presentConfiguration(PracticeConfigurationFeature::layouts);
        scheduler.advance(5);
        if (!stage().isVisible())
            return nullptr;
        QWidget *window = stage().stageWindow(0);
        window->activateWindow();
        QApplication::setActiveWindow(window);
        // The practice listens while Qt reports the application active.
        if (!QTest::qWaitForWindowActive(window))
            return nullptr;
        notifications.post(ApplicationNotifications::didBecomeActive);
        scheduler.advance(1);
        return window;
    }

    OnboardingStageController &stage() { return dynamic_cast<OnboardingStageController &>(app->onboardingStage()); }

    SimOverlayWindows overlays{desktop, scheduler};
    SimScreenCapture capture{desktop, &scheduler};
    SimVolumes volumes{&scheduler};
    SimStagePresentation presentation{desktop};
    SimSounds sounds;
    SimLocalKeyMonitor localKeys;
    // The desktop's hot keys in force and the keyboard's own state; none unless a test gives them.
    Platform::SymbolicHotKeys *symbolicHotKeys = nullptr;
    Platform::ModifierState *modifierState = nullptr;
    InMemoryUserDefaultsDomains hotKeyDomains;
    SimSymbolicHotKeys hotKeysInForce{hotKeyDomains, QStringLiteral("vorazar")};
    SimModifierState keyboardState;
    SimAppExpose appExpose{desktop};
    // The system's App Exposé, its key poster and version, given to the application.
    bool systemHasAppExpose = false;
    InMemoryLogSink systemLog;
    AnimationLogLaunchSink launchLog{systemLog};
    AnimationLogLaunchSink *animationLog = nullptr;
    bool isDevelopment = false;
    std::unique_ptr<AppController> app;
    std::unique_ptr<QWidget> page;
};

// Every key label the application shows reads the one keyboard layout it was built with, and
// follows a change of it.
TEST_F(AppCompositionTest, EveryKeyLabelFollowsTheApplicationsKeyboardLayout)
{
    store([](PreferencesStore &preferences) {
        preferences.masterEnabled = true;
        preferences.hasCompletedOnboarding = true;
        preferences.onboardingResumeChapter = QStringLiteral("keyboard");
        preferences.hasCompletedOnboarding = false;
    });
    AppController &controller = built();
    // Z for every lesson of the guide and the Layouts tile of Left Half.
    WindowActionShortcuts shortcuts;
    for (const WindowAction action : allWindowActions)
        shortcuts.emplace(action, ShortcutDefinition{zKey, controlOption});
    controller.preferences().shortcuts = shortcuts;

    auto &switcher = dynamic_cast<WindowSwitcherController &>(controller.switcher());
    switcher.setSwitcherShortcuts({{ShortcutCommand::switcherClose, ShortcutDefinition{zKey, ModifierFlag::command}}});
    page.reset(makeSettingsSectionContent(SettingsSection::layouts, controller,
                                          SettingsEnvironment{InterfaceTypography(QApplication::font()), {}}));
    controller.onboardingStage().show();
    scheduler.advance(5);
    ASSERT_TRUE(stage().isVisible());
    ASSERT_EQ(stage().model()->step(), OnboardingStep::keyboard);
    // Right Half's tile alone at 90 points: too narrow for its key caps, it shows its one line of
    // text instead.
    std::unique_ptr<CatalogTile> narrowTile(
        dynamic_cast<CatalogTile *>(page->findChild<QWidget *>(rawValue(WindowAction::rightHalf))));
    ASSERT_TRUE(narrowTile);
    narrowTile->setParent(nullptr);
    narrowTile->resize(90, narrowTile->heightForWidth(90));
    narrowTile->show();
    ASSERT_FALSE(narrowTile->showsKeyCaps());
    ASSERT_FALSE(narrowTile->shortcutLabel().isHidden());

    const std::vector<std::pair<const char *, std::function<QString()>>> labels = {
        {"the switcher's close key",
         [&] {
             for (const auto &hint : switcher.view().footerHints())
                 if (hint.label == QStringLiteral("Close"))
                     return hint.keys;
             return QString();
         }},
        {"the Layouts tile",
         [&] {
             const auto *tile =
                 dynamic_cast<const CatalogTile *>(page->findChild<QWidget *>(rawValue(WindowAction::leftHalf)));
             return tile ? tile->shortcutText() : QString();
         }},
        {"a narrow Layouts tile's text", [&] { return narrowTile->shortcutLabel().text(); }},
        {"a Layouts tile's accessibility value", [&] { return AccessibleValue::read(*narrowTile); }},
        {"the guide's keycaps",
         [&] {
             QStringList tokens;
             // The caps have no meta-object of their own.
             for (const QWidget *widget : stage().stageWindow(0)->findChildren<QWidget *>())
                 if (const auto *caps = dynamic_cast<const OnboardingKeycaps *>(widget))
                     tokens << caps->tokens();
             return tokens.join(QLatin1Char(' '));
         }},
    };
    for (const auto &[name, label] : labels)
        EXPECT_TRUE(label().contains(QLatin1Char('Z'))) << name << ": " << label().toStdString();

    keyboardLayout.setLayout(SimKeyboardLayout::Layout::german);
    scheduler.advance(1);
    QApplication::processEvents();
    for (const auto &[name, label] : labels) {
        EXPECT_TRUE(label().contains(QLatin1Char('Y'))) << name << ": " << label().toStdString();
        EXPECT_FALSE(label().contains(QLatin1Char('Z'))) << name << ": " << label().toStdString();
    }
    EXPECT_EQ(stage().model()->isLeaving.value(), false);
}

// The guide reads the hot keys in force and the keyboard's own state from the platform the
// application was built with: a step whose keys another program holds says so, and a modifier
// released while another program held the keyboard puts its keycap out.
TEST_F(AppCompositionTest, TheGuideReadsTheHotKeysInForceAndTheKeyboardStateOfTheApplicationsPlatform)
{
    symbolicHotKeys = &hotKeysInForce;
    modifierState = &keyboardState;
    store([](PreferencesStore &preferences) {
        preferences.masterEnabled = true;
        preferences.onboardingResumeChapter = QStringLiteral("keyboard");
        preferences.hasCompletedOnboarding = false;
    });
    AppController &controller = built();
    WindowActionShortcuts shortcuts;
    for (const WindowAction action : allWindowActions)
        shortcuts.emplace(action, ShortcutDefinition{zKey, controlOption});
    controller.preferences().shortcuts = shortcuts;
    hotKeysInForce.setHotKeysInForce(QList<Platform::SymbolicHotKeyInForce>{
        {true, zKey, Platform::HotKeyModifier::control | Platform::HotKeyModifier::option, {}}});
    localKeys.setApplicationActive(true);
    controller.onboardingStage().show();
    scheduler.advance(5);
    ASSERT_TRUE(stage().isVisible());
    ASSERT_EQ(stage().model()->step(), OnboardingStep::keyboard);
    EXPECT_TRUE(stage().model()->isTaskShortcutHeldElsewhere());

    // The guide listens while Qt reports the application active.
    QWidget *window = stage().stageWindow(0);
    window->activateWindow();
    QApplication::setActiveWindow(window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    notifications.post(ApplicationNotifications::didBecomeActive);
    scheduler.advance(1);
    ASSERT_GT(keyboardState.monitorCount(), 0u) << "the guide follows the keyboard";
    keyboardState.change(controlOption, true);
    scheduler.advance(0.1);
    EXPECT_EQ(stage().model()->heldModifiers.value(), controlOption);
    keyboardState.change(0, false);
    scheduler.advance(0.1);
    EXPECT_EQ(stage().model()->heldModifiers.value(), 0u);
}

// The menu-bar panel the application's scenes build reads the application's keyboard layout: its
// tiles name the keys of the layout in use.
TEST_F(AppCompositionTest, TheMenuBarPanelReadsTheApplicationsKeyboardLayout)
{
    store([](PreferencesStore &preferences) { preferences.masterEnabled = true; });
    AppController &controller = built();
    WindowActionShortcuts shortcuts;
    shortcuts.emplace(WindowAction::leftHalf, ShortcutDefinition{zKey, controlOption});
    controller.preferences().shortcuts = shortcuts;
    VorazarApp scenes({controller, shell, notifications, scheduler, keyboardLayout, AppVariant{},
                       MenuBarExtra::Host::launcherWindow});
    MenuBarContentView *panel = scenes.menuBarExtra().panel();
    ASSERT_TRUE(panel);
    const auto tile = [&] { return panel->layoutGrid()->button(WindowAction::leftHalf)->toolTip(); };
    panel->refresh();
    EXPECT_TRUE(tile().contains(QLatin1Char('Z'))) << tile().toStdString();

    keyboardLayout.setLayout(SimKeyboardLayout::Layout::german);
    scheduler.advance(1);
    panel->refresh();
    EXPECT_TRUE(tile().contains(QLatin1Char('Y'))) << tile().toStdString();
    EXPECT_FALSE(tile().contains(QLatin1Char('Z'))) << tile().toStdString();
}

// The menu-bar panel the application's scenes build holds the application's services, and the
// menu session it opens while shown is the controller's.
TEST_F(AppCompositionTest, TheMenuBarPanelHoldsTheApplicationsServices)
{
    store([](PreferencesStore &preferences) { preferences.masterEnabled = true; });
    AppController &controller = built();
    ASSERT_NE(controller.updateService(), nullptr);
    VorazarApp scenes({controller, shell, notifications, scheduler, keyboardLayout, AppVariant{},
                       MenuBarExtra::Host::launcherWindow});
    MenuBarContentView *panel = scenes.menuBarExtra().panel();
    ASSERT_TRUE(panel);
    const MenuBarContentView::Services &services = panel->services();
    EXPECT_EQ(&services.recorder, &controller.issueDemo());
    EXPECT_EQ(&services.updates, &controller.updates());
    EXPECT_EQ(services.updatesWillChange, &controller.updateService()->objectWillChange);
    EXPECT_EQ(&services.preferences, &controller.preferences());
    EXPECT_EQ(&services.permissions, &controller.permissions());
    EXPECT_EQ(&services.scheduler, &controller.scheduler());
    EXPECT_EQ(&services.variants, &controller.variantCoordinator());
    EXPECT_EQ(&services.menuSession, static_cast<MenuTargetSession *>(&controller));
    EXPECT_EQ(&services.lastActionDescription, &controller.windowManager().lastActionDescription());
    EXPECT_EQ(&services.applicationWillChange, &controller.objectWillChange);

    panel->show();
    EXPECT_TRUE(controller.windowManager().excludesOwnProcess()) << "the controller's session is open";
    panel->hide();
    EXPECT_FALSE(controller.windowManager().excludesOwnProcess());
}

// The menu-bar extra the application's scenes build tells what the application sends: a mark
// put in the placement journal, a placement the window service reports refused (taken down when
// the window lands late), and a shortcut another program holds, posted on the application's centre.
TEST_F(AppCompositionTest, TheMenuBarExtraTellsTheApplicationsMarksRefusalsAndHeldShortcuts)
{
    store([](PreferencesStore &preferences) { preferences.masterEnabled = true; });
    AppController &controller = built();
    controller.permissions().refresh();
    VorazarApp scenes({controller, shell, notifications, scheduler, keyboardLayout, AppVariant{},
                       MenuBarExtra::Host::launcherWindow});
    MenuBarExtra &extra = scenes.menuBarExtra();
    extra.start();

    ASSERT_TRUE(controller.canMarkPlacementIssue());
    controller.markPlacementIssue();
    EXPECT_EQ(extra.lastAnnouncement().value(0), QStringLiteral("Placement issue marked"));
    const PlacementRefusal refusal{QStringLiteral("The window manager did not put the window there"), 1,
                                   QUuid::createUuid()};
    controller.windowManager().placementRefused.send(refusal);
    EXPECT_EQ(extra.lastAnnouncement(), (QStringList{QStringLiteral("Window not placed"), refusal.text}));
    ASSERT_NE(extra.note(), nullptr);
    EXPECT_TRUE(extra.note()->isVisible());
    controller.windowManager().placementLandedLate.send(refusal);
    EXPECT_FALSE(extra.note()->isVisible()) << "the window landed after all";
    postHeldShortcut(controller.notifications(), nullptr, QStringLiteral("Alt+Tab is held"));
    QCoreApplication::processEvents();
    EXPECT_EQ(extra.lastAnnouncement(),
              (QStringList{QStringLiteral("Shortcut held by another program"), QStringLiteral("Alt+Tab is held")}));
    // What the settings file met, and any other user notice, as the application posts them.
    const SettingsFileNotice notSaved{SettingsFileNotice::Kind::notSaved, QStringLiteral("Settings not saved"),
                                      QStringLiteral("The folder is read-only.")};
    notSaved.post(controller.notifications());
    QCoreApplication::processEvents();
    EXPECT_EQ(extra.lastAnnouncement(), (QStringList{notSaved.title, notSaved.text}));
    postUserNotice(controller.notifications(), nullptr, QStringLiteral("No window manager"),
                   QStringLiteral("Start a window manager and try again."));
    QCoreApplication::processEvents();
    EXPECT_EQ(
        extra.lastAnnouncement(),
        (QStringList{QStringLiteral("No window manager"), QStringLiteral("Start a window manager and try again.")}));
    extra.stop();
}

// The Dock preview's header names the desktop's file manager.
TEST_F(AppCompositionTest, TheDockPreviewNamesTheFileManager)
{
    volumes.setFileManager(QStringLiteral("org.example.files"), QStringLiteral("Files"));
    auto &dock = dynamic_cast<DockPreviewController &>(built().dockPreview());
    EXPECT_EQ(dock.presentation().fileManagerName(), std::optional<QString>(QStringLiteral("Files")));
}

// The panel previews ask the application's overlay windows whether the desktop blurs behind
// them, so their material turns opaque where nothing blurs.
TEST_F(AppCompositionTest, ThePanelPreviewsAskTheDesktopWhetherItBlurs)
{
    auto &dock = dynamic_cast<DockPreviewController &>(built().dockPreview());
    EXPECT_FALSE(dock.presentation().backdropBlurs());
    overlays.setBlursBehind(true);
    EXPECT_TRUE(dock.presentation().backdropBlurs());
}

// The application's Dock hit tester reads the application's window service: its hit test and
// geometry find the Dock item, its window list names a Mission Control thumbnail.
TEST_F(AppCompositionTest, TheDockHitTesterReadsTheApplicationsWindowService)
{
    SimApplication &editor = desktop.addApplication(QStringLiteral("com.example.editor"));
    editor.addWindow({.title = QStringLiteral("Page"), .frame = {200, 200, 400, 300}});
    desktop.dock().items = {{.title = QStringLiteral("Editor")}};
    desktop.addDock();
    AppController &controller = built();
    const auto hit = controller.dockHitTester().dockApplication({32, 32});
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->application.processIdentifier, editor.processIdentifier());

    desktop.dockWindow()->application()->addWindow({.frame = {0, 0, 1440, 900}, .layer = 18});
    desktop.dockWindow()->raise();
    const auto descriptor = controller.dockHitTester().missionControlWindowDescriptor({300, 600});
    ASSERT_TRUE(descriptor);
    const QList<WindowDescriptor> listed = controller.windowManager().windows(editor.processIdentifier(), true, false);
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(descriptor->id, listed.front().id);
}

// The application's App Exposé companion lists the minimized window the application's window
// service lists.
TEST_F(AppCompositionTest, TheAppExposeCompanionReadsTheApplicationsWindowService)
{
    SimApplication &editor = desktop.addApplication(QStringLiteral("com.example.editor"));
    editor.addWindow({.title = QStringLiteral("Open"), .frame = {100, 100, 700, 500}});
    editor.addWindow({.title = QStringLiteral("Down"), .frame = {200, 150, 600, 400}, .minimized = true});
    desktop.activate(editor);
    dynamic_cast<SimDisplays &>(desktop.displays()).setPointerLocation(Point{700, 450});
    storeRunningSettings();
    systemHasAppExpose = true;
    auto &companion = dynamic_cast<AppExposeController &>(built().appExpose());
    companion.start();
    appExpose.show();
    scheduler.advance(AppExposeController::idlePollingInterval);
    ASSERT_TRUE(companion.isPanelVisible());
    const QList<WindowDescriptor> cards = companion.model().windows.value();
    ASSERT_EQ(cards.size(), 1);
    EXPECT_EQ(cards.front().title, QStringLiteral("Down"));
    companion.stop();
}

// What the pages read of the desktop (whether the user grants permissions, whether a display can
// have a notch, whether there is Mission Control) is the platform's own answer, as on X11.
TEST_F(AppCompositionTest, ThePagesReadWhatTheDesktopHasFromThePlatform)
{
    for (const bool x11Like : {false, true}) {
        SCOPED_TRACE(x11Like ? "a desktop like X11's" : "a desktop with all three");
        permissions.setUserGrantsPermissions(!x11Like);
        dynamic_cast<SimDisplays &>(desktop.displays()).setDisplaysCanHaveNotch(!x11Like);
        dynamic_cast<SimWindowServer &>(desktop.windowServer()).setHasMissionControl(!x11Like);
        AppController &controller = built();
        const SettingsPageHost &host = controller;
        EXPECT_EQ(host.userGrantsPermissions(), !x11Like);
        EXPECT_EQ(host.displaysCanHaveNotch(), !x11Like);
        EXPECT_EQ(host.desktopHasMissionControl(), !x11Like);
        app.reset();
    }
}

// The Diagnostics page the application shows has the panels over the application's own monitor,
// animation log and experiment, and follows the application's recorder.
TEST_F(AppCompositionTest, TheDiagnosticsPageHoldsTheApplicationsPanels)
{
    animationLog = &launchLog;
    isDevelopment = true;
    AppController &controller = built();
    page.reset(makeSettingsSectionContent(SettingsSection::diagnostics, controller,
                                          SettingsEnvironment{InterfaceTypography(QApplication::font()), {}}));
    for (const char *panel : {"systemPerformance", "animationEvents", "virtualDisplayExperiment"})
        EXPECT_NE(page->findChild<QWidget *>(QString::fromLatin1(panel)), nullptr) << panel;

    // It follows the application's recorder through the controller.
    auto *diagnostics = dynamic_cast<DiagnosticsSettingsView *>(page.get());
    ASSERT_NE(diagnostics, nullptr);
    EXPECT_FALSE(diagnostics->visibleGroups().contains(DiagnosticsSettingsView::Group::error));
    controller.issueDemo().errorMessage = QStringLiteral("Marker 1 screenshot failed");
    QTRY_VERIFY_WITH_TIMEOUT(diagnostics->visibleGroups().contains(DiagnosticsSettingsView::Group::error), 5000);
}

// The Window Switcher page the application shows holds the priority apps editor over the
// application's store, and holds it off while remote flags switch the switcher off.
TEST_F(AppCompositionTest, TheSwitcherPageHoldsThePriorityAppsEditorOffWhileTheSwitcherIsSwitchedOff)
{
    AppController &controller = built();
    page.reset(makeSettingsSectionContent(SettingsSection::commandTab, controller,
                                          SettingsEnvironment{InterfaceTypography(QApplication::font()), {}}));
    // The page may rebuild its rows when availability changes: the editor is looked up each time.
    const auto editor = [&] {
        return page->findChild<SwitcherPriorityAppsSettingsView *>(QStringLiteral("switcherPriorityApps"));
    };
    ASSERT_TRUE(editor());
    EXPECT_TRUE(editor()->isEnabled());

    // The store's list shows at once.
    controller.preferences().addSwitcherPriorityApps({{QStringLiteral("org.example.clock"), QStringLiteral("Clock")}});
    EXPECT_EQ(editor()->list().count(), 1);

    controller.featureAvailability = ProductFeatureAvailability{{ProductFeature::commandTab}};
    QTRY_VERIFY_WITH_TIMEOUT(editor() && !editor()->isEnabled(), 5000);
    controller.featureAvailability = ProductFeatureAvailability{};
    QTRY_VERIFY_WITH_TIMEOUT(editor() && editor()->isEnabled(), 5000);
    EXPECT_EQ(editor()->list().count(), 1);
}

// The App Information page the application shows has the application's update settings and, in
// the development copy, the development tools.
TEST_F(AppCompositionTest, TheAppInformationPageHoldsTheApplicationsUpdatesAndCopyTools)
{
    isDevelopment = true;
    AppController &controller = built();
    ASSERT_NE(controller.updateService(), nullptr);
    page.reset(makeSettingsSectionContent(SettingsSection::about, controller,
                                          SettingsEnvironment{InterfaceTypography(QApplication::font()), {}}));
    auto *about = qobject_cast<AboutSettingsView *>(page.get());
    ASSERT_NE(about, nullptr);
    EXPECT_NE(about->updateSettings(), nullptr);
    EXPECT_NE(about->copyInstalledSettingsButton(), nullptr);
    EXPECT_TRUE(about->versionView()->shownTexts().contains(QStringLiteral("Development")));
}

// Every section's page the application makes for the practice panel takes the practice form.
TEST_F(AppCompositionTest, EverySectionsPageTakesThePracticeForm)
{
    AppController &controller = built();
    for (const SettingsSection section :
         {SettingsSection::general, SettingsSection::appearance, SettingsSection::layouts, SettingsSection::edgeSnap,
          SettingsSection::diagnostics, SettingsSection::about}) {
        SCOPED_TRACE(toString(section).toStdString());
        page.reset(makeSettingsSectionContent(section, controller,
                                              SettingsEnvironment{InterfaceTypography(QApplication::font()), {}},
                                              nullptr, PracticeSettingsContext{}));
        auto *made = qobject_cast<SettingsPage *>(page.get());
        ASSERT_TRUE(made);
        EXPECT_TRUE(made->practice());
        EXPECT_EQ(made->scrollArea(), nullptr) << "no scroll view inside the panel's";
    }
}

// A tiling stage takes its panels from the proxy animations' pool and its listing from their
// catalog: warm-up sees an open tiling stage, and a screen change empties both.
TEST_F(AppCompositionTest, TheTilingStagesShareThePanelPoolAndTheCatalogOfTheProxyAnimations)
{
    WindowManagerService &windows = built().windowManager();
    const std::shared_ptr<WindowProxyAnimationController> proxy = windows.windowProxyAnimationHandle().lock();
    ASSERT_TRUE(proxy);
    const auto *staging =
        dynamic_cast<const WindowTilingCaptureStaging *>(windows.tiling().tilingAnimation().staging());
    ASSERT_NE(staging, nullptr);
    EXPECT_EQ(staging->sharedStagePanels(), &proxy->stagePanels());

    ASSERT_TRUE(staging->loadCatalog());
    proxy->catalog().resetShareableContentCache(std::nullopt, false);
    ASSERT_FALSE(proxy->catalog().cachedShareableContent());
    std::optional<Platform::CaptureResult<Platform::ShareableContent>> listing;
    into(staging->loadCatalog()({}, desktop.displays().mainDisplayID().value_or(0), {}), &listing);
    scheduler.runUntilIdle();
    ASSERT_TRUE(listing && *listing);
    EXPECT_TRUE(proxy->catalog().cachedShareableContent());
}

// In the practice panel, Escape belongs to the search field while it has the focus: it clears
// the search and the practice desktop stays.
TEST_F(AppCompositionTest, EscapeInThePracticePanelsSearchFieldClearsItAndTheDesktopStays)
{
    QWidget *window = openPracticePanel();
    ASSERT_NE(window, nullptr);
    QLineEdit *search = nullptr;
    for (QLineEdit *field : window->findChildren<QLineEdit *>())
        if (field->isVisible())
            search = field;
    ASSERT_NE(search, nullptr) << "the Layouts page's search field";

    search->setFocus();
    search->setText(QStringLiteral("half"));
    ASSERT_EQ(QApplication::focusWidget(), search);
    EXPECT_TRUE(localKeys.deliver(Platform::KeyEventType::keyDown, {.keyCode = escapeKey}))
        << "the practice lets the key through to the field";
    QTest::keyClick(search, Qt::Key_Escape);
    scheduler.advance(1);
    EXPECT_TRUE(search->text().isEmpty());
    EXPECT_TRUE(stage().isVisible());
    EXPECT_FALSE(stage().model()->isLeaving.value());

    // The policy the practice desktop reads: a text field or a picker's open list holds the keys.
    EXPECT_TRUE(practiceConfigurationInputBlocked());
    auto *button = window->findChild<QPushButton *>();
    ASSERT_NE(button, nullptr);
    button->setFocus();
    EXPECT_FALSE(practiceConfigurationInputBlocked()) << "a button leaves Escape to the practice";
    QWidget list(window, Qt::Popup);
    list.show();
    EXPECT_TRUE(practiceConfigurationInputBlocked()) << "an open list is a popup";
}

// Outside a text field or an open list, Escape is the practice desktop's: it leaves for the
// settings.
TEST_F(AppCompositionTest, EscapeOutsideTheFieldsClosesThePracticeDesktop)
{
    QWidget *window = openPracticePanel();
    ASSERT_NE(window, nullptr);
    ASSERT_GT(localKeys.monitorCount(), 0u) << "the practice listens to the application's keys";
    auto *button = window->findChild<QPushButton *>();
    ASSERT_NE(button, nullptr);
    button->setFocus();
    EXPECT_FALSE(localKeys.deliver(Platform::KeyEventType::keyDown, {.keyCode = escapeKey}))
        << "the practice takes the key";
    EXPECT_TRUE(stage().model()->isLeaving.value());
}

// The practice desktop the application shows holds its settings panel, at the section of its
// feature.
TEST_F(AppCompositionTest, ThePracticeDesktopHoldsTheApplicationsSettingsPanel)
{
    QWidget *window = openPracticePanel();
    ASSERT_NE(window, nullptr);
    // The panel has no meta-object of its own: findChild would answer any widget.
    PracticeConfigurationPanel *panel = nullptr;
    for (QWidget *each : window->findChildren<QWidget *>())
        if (auto *found = dynamic_cast<PracticeConfigurationPanel *>(each))
            panel = found;
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->section(), SettingsSection::layouts);
}

// The application's one error alert shows over the practice panel with the newest error, and
// clears only the error that was seen.
TEST_F(AppCompositionTest, ThePracticePanelsAlertShowsTheNewestErrorAndClearsOnlyWhatWasSeen)
{
    ASSERT_NE(openPracticePanel(), nullptr);
    AppController &controller = *app;
    const auto settle = [] {
        for (int turn = 0; turn < 3; ++turn)
            QApplication::processEvents();
    };
    controller.userFacingError = QStringLiteral("Could not update Login Items: first");
    settle();
    QPointer<QMessageBox> alert = controller.userFacingErrorAlert().alert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->windowTitle(), QStringLiteral("Vorazar"));
    EXPECT_EQ(alert->informativeText(), QStringLiteral("Could not update Login Items: first"));

    controller.userFacingError = QStringLiteral("second");
    settle();
    ASSERT_EQ(controller.userFacingErrorAlert().alert(), alert.data()) << "one alert";
    EXPECT_EQ(alert->informativeText(), QStringLiteral("second"));
    alert->button(QMessageBox::Ok)->click();
    settle();
    EXPECT_FALSE(controller.userFacingError.value());
    EXPECT_FALSE(controller.userFacingErrorAlert().alert());
}

// A hot key another program held at start is taken once that program let go and the
// application becomes active again.
TEST_F(AppCompositionTest, AShortcutRefusedAtStartWorksAfterTheHolderLetsGoAndTheAppIsActivatedAgain)
{
    constexpr std::uint16_t leftArrow = 123;
    constexpr std::uint32_t mask = Platform::HotKeyModifier::control | Platform::HotKeyModifier::option;
    store([](PreferencesStore &preferences) {
        preferences.masterEnabled = true;
        preferences.shortcuts =
            WindowActionShortcuts{{WindowAction::leftHalf, ShortcutDefinition{leftArrow, controlOption}}};
    });
    hotKeys.refuse(leftArrow, mask);
    AppController &controller = built();
    controller.hotKeys().start();
    ASSERT_EQ(controller.hotKeyService()->refusedShortcuts().size(), 1u);
    EXPECT_FALSE(hotKeys.press(leftArrow, mask));

    hotKeys.allow(leftArrow, mask);
    EXPECT_FALSE(hotKeys.press(leftArrow, mask)) << "nothing tries again before the activation";
    notifications.post(ApplicationNotifications::didBecomeActive);
    scheduler.advance(0);
    EXPECT_TRUE(controller.hotKeyService()->refusedShortcuts().empty());
    EXPECT_TRUE(hotKeys.press(leftArrow, mask));

    const int passes = hotKeys.registerCalls();
    notifications.post(ApplicationNotifications::didBecomeActive);
    EXPECT_EQ(hotKeys.registerCalls(), passes) << "nothing refused: no pass";
    controller.hotKeys().stop();
}

} // namespace
