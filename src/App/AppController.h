#pragma once

#include "Core/Windows/MenuTargetScanResult.h"
#include "Features/Analytics/ProductFeature.h"
#include "Features/Analytics/ProductFeatureAvailability.h"
#include "Features/Diagnostics/PlacementRefusal.h"
#include "Features/Layouts/WindowAction.h"
#include "Features/MenuBar/MenuBarPresentation.h"
#include "Features/MenuBar/MenuTarget.h"
#include "Features/MenuBar/MenuTargetSession.h"
#include "Features/Onboarding/OnboardingStageControllerInterface.h"
#include "Features/Settings/ProductFeatureSidebarVisibility.h"
#include "Features/Settings/SettingsOperationalStatus.h"
#include "Features/Settings/Views/SettingsPageHost.h"
#include "Features/Updates/SoftwareUpdaterInterface.h"
#include "Features/Shortcuts/Recording/ShortcutCaptureCoordinator.h"
#include "Preferences/PracticeConfigurationFeature.h"
#include "Shared/AppVersion.h"
#include "Shared/MainThreadWaits.h"
#include "Shared/Published.h"
#include "Shared/Signal.h"
#include "Shared/Subscription.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

namespace Vorazar {

namespace Platform {
class Accessibility;
class ApplicationFiles;
class Displays;
class HotKeys;
class AlertSound;
class KeyboardLayout;
class KeyEventPoster;
class KeyboardTap;
class LocalKeyMonitor;
class LoginItems;
class OverlayWindows;
class ModifierState;
class SymbolicHotKeys;
class Permissions;
class PointerEvents;
class ScreenCapture;
class ScreenStreams;
class Sounds;
class StagePresentation;
class Volumes;
class DesktopWindowManager;
class VirtualDisplays;
class WindowBackingCapture;
class WindowServer;
class Workspace;
enum class ActivationPolicy;
} // namespace Platform

class AnalyticsFeatureFlagServiceInterface;
class AnimationDiagnostics;
class AnalyticsServiceInterface;
class AnimationLogLaunchSink;
class AppControllerDiagnosticLifecycleService;
class AppControllerKeyboardLifecycleService;
class AppControllerLifecycleService;
class AppUpdateService;
class AppUpdateServiceInterface;
class AppVariantCoordinatorInterface;
class ApplicationShell;
class ApplicationWindow;
class DockHitTestPrefilter;
class DockHitTesterInterface;
class DockPreviewControllerInterface;
class EdgePreviewControllerInterface;
class HotKeyService;
class IssueDemoRecorderInterface;
class KeyboardLayoutMonitor;
class LaunchAtLoginService;
class LogSink;
class MenuTargetApplication;
class NotificationCenter;
class PermissionService;
class PlacementEnvironmentDiagnosticsInterface;
class ControllerChangeRefresh;
class PreferencesStore;
class ProductAnalyticsSdk;
class Scheduler;
class ScreenCaptureActivityCoordinator;
class WindowFullPreviewCapture;
class SnapIslandControllerInterface;
class SystemOptionDragTilingSource;
class SystemPerformanceDiagnosticsInterface;
class UserDefaults;
class UserDefaultsDomains;
class UserFacingErrorAlert;
struct SettingsPageServices;
class VirtualDisplayPreviewProbe;
class WindowManagerPresenceNotice;
class WindowManagerService;
class WindowSwitcherControllerInterface;

// The system the controller's services work on; each must outlive the controller.
struct AppControllerPlatform {
    Platform::Accessibility &accessibility;
    Platform::Workspace &workspace;
    Platform::WindowServer &windowServer;
    Platform::Displays &displays;
    Platform::HotKeys &hotKeys;
    Platform::Permissions &permissions;
    Platform::LoginItems &loginItems;
    // The keyboard layout every key label of the application is spelled in.
    Platform::KeyboardLayout &keyboardLayout;
    // Window thumbnails capture through it; none: thumbnails are unavailable.
    Platform::ScreenCapture *screenCapture = nullptr;
    // The thumbnails' backing-store fallback; none where the platform has no such capture.
    Platform::WindowBackingCapture *windowBackingCapture = nullptr;
    // The switcher's and Mission Control's key tap; none: the keyboard event tap has no tap.
    Platform::KeyboardTap *keyboardTap = nullptr;
    // The overlay panels (the snap preview, the island); none: those overlays stand in empty.
    Platform::OverlayWindows *overlayWindows = nullptr;
    // Whether overlays are drawn over the windows (a compositing manager runs); none: always.
    std::function<bool()> overlaysComposite;
    // The session's pointer stream and modifier keys, which window drags follow; without both
    // the mouse interactions stay a stand-in.
    Platform::PointerEvents *pointerEvents = nullptr;
    Platform::ModifierState *modifierState = nullptr;
    // The combinations other programs hold, which the guide's keys may be; none: none known.
    Platform::SymbolicHotKeys *symbolicHotKeys = nullptr;
    // The mounted disks the file manager's preview lists and ejects; none: no disks.
    Platform::Volumes *volumes = nullptr;
    // Application files chosen for the switcher's priority apps, and installed apps' icons;
    // none: only running applications can be added.
    Platform::ApplicationFiles *applicationFiles = nullptr;
    // Whether the desktop tiles Option drags itself; none: it does not.
    const SystemOptionDragTilingSource *optionDragTiling = nullptr;
    // The desktop's window manager: its own tiling of windows dropped at a screen edge, whether
    // it runs and answers, and whether it changed; none: the platform tells none of it.
    Platform::DesktopWindowManager *desktopWindowManager = nullptr;
    // The system's Reduce Motion setting, read each time; none: motion is never reduced.
    std::function<bool()> reduceMotion;
    // Whether a window can be shown as a captured proxy moving over the desktop; none: it cannot.
    std::function<bool()> proxyStageAvailable;
    // What a shortcut recorder captures keys with: a session tap of its own at the head (none
    // where the desktop cannot filter every key), our windows' keys (none: recorders record
    // nothing) and the alert sound.
    Platform::KeyboardTap *shortcutRecordingTap = nullptr;
    Platform::LocalKeyMonitor *localKeyMonitor = nullptr;
    Platform::AlertSound *alertSound = nullptr;
    // The Dock's preference domain "com.apple.dock" (its side and size); none: no Dock.
    const UserDefaultsDomains *dockDomains = nullptr;
    // The bundle identifier of the application at a local location, for Dock items; none: items
    // are matched by location and title only.
    std::function<std::optional<QString>(const QUrl &location)> bundleIdentifierAt;
    // The display streams issue demos are filmed through; without them and screen capture the
    // recorder stays a stand-in that records nothing.
    Platform::ScreenStreams *screenStreams = nullptr;
    // Makes a window server of its own (its own display connection) for another thread; none:
    // issue demos list their snapshots' windows on the main thread.
    std::function<std::unique_ptr<Platform::WindowServer>()> makeWindowServer;
    // Makes an accessibility client of its own (its own display connection) for the thread that
    // reads and writes the frames of transitions; none: they run on the main thread.
    std::function<std::unique_ptr<Platform::Accessibility>()> makeAccessibility;
    // Posts synthetic key events (the Escape that closes App Exposé); none: no key is posted.
    Platform::KeyEventPoster *keyEvents = nullptr;
    // The system's major version, which says whether it has App Exposé; none (X11, which has
    // no App Exposé): nothing watches for it.
    std::function<std::optional<int>()> systemMajorVersion;
    // Temporary virtual monitors for the development copy's capture experiment; none (X11): the
    // experiment ends "unavailable".
    Platform::VirtualDisplays *virtualDisplays = nullptr;
    // The practice desktop's full-screen stages and the desktop's named sounds; without both the
    // practice desktop stays a stand-in that shows nothing.
    Platform::StagePresentation *stagePresentation = nullptr;
    Platform::Sounds *sounds = nullptr;
    // The main thread's blocking waits on the display server and the window manager, as the
    // platform notes them; none: the performance monitor's stalls name none.
    std::shared_ptr<MainThreadWaits> mainThreadWaits;
};

// Everything the controller takes from its process; each reference must outlive the controller.
struct AppControllerEnvironment {
    AppControllerPlatform platform;
    Scheduler &scheduler;
    // The application's notification centre (ApplicationNotifications names what is posted there).
    NotificationCenter &notifications;
    UserDefaults &defaults;
    // The running application object: its windows and activation policy.
    ApplicationShell &shell;
    // The development copy never touches the real login item.
    bool isDevelopment = false;
    // The process arguments; "--open-settings" opens the settings window at launch.
    QStringList arguments;
    // Reads one variable of the process environment; empty: none is set.
    std::function<std::optional<QString>(const QString &name)> environmentVariable;
    // Writes the animation event log; none: transitions reach only the log lines.
    AnimationDiagnostics *animationDiagnostics = nullptr;
    // The process's one product-analytics client; none: the controller keeps a stand-in that
    // stores and sends nothing.
    ProductAnalyticsSdk *productAnalytics = nullptr;
    // Where the animation event log is written and read back; none: the settings window lists no
    // animation events.
    AnimationLogLaunchSink *animationLog = nullptr;
    // The seconds a proxy animation's preparation and each of its stage presentations get;
    // none: the product's (a learned budget, 0.4 s per presentation). Tests on a loaded
    // machine give longer ones.
    std::optional<double> proxyAnimationDeadline;
    // Lets only one copy run at launch; none: a stand-in that always lets this one start.
    std::shared_ptr<AppVariantCoordinatorInterface> variantCoordinator;
    // The placement journal's folder; none: the journal keeps no file.
    std::optional<QString> placementJournalDirectory;
    // Drives the performance monitor's heartbeat; none: the scheduler. Tests give a virtual one of
    // its own, so the heartbeat never keeps the scheduler busy.
    Scheduler *performanceHeartbeat = nullptr;
    // The running copy's information dictionary (version, channel, update feed and key); none:
    // an empty one, so updates are unavailable.
    std::optional<AppBundleInfo> bundle;
    // Makes the updater when updates are available; none: they read as unavailable.
    SoftwareUpdaterFactory makeUpdater;
    // The system log the issue-demo recorder writes to and exports a session's lines from; none:
    // the recorder stays a stand-in.
    LogSink *systemLog = nullptr;
    // Where issue demos are kept; none: <XDG data home>/<the copy's name>/Issue Demos.
    std::optional<QString> issueDemoDirectory;
};

// The menu scan: the target process's window title, the layout it occupies and how many windows
// a tiling would arrange.
using MenuTargetScan = std::function<QCoro::Task<MenuTargetScanResult>(std::optional<std::int32_t> processIdentifier,
                                                                       double snapGap, std::stop_token token)>;
// Builds the practice desktop on first use.
using OnboardingStageFactory = std::function<std::unique_ptr<OnboardingStageControllerInterface>(
    PreferencesStore &preferences, PermissionService &permissions, OnboardingStageHooks hooks)>;

// The services the controller owns, as the full constructor takes them. Required ones first;
// an empty optional one is built by the controller.
struct AppControllerServices {
    // Out of line, so that callers need not see every service type.
    AppControllerServices();
    ~AppControllerServices();
    AppControllerServices(AppControllerServices &&) noexcept;
    AppControllerServices &operator=(AppControllerServices &&) noexcept;

    std::unique_ptr<PreferencesStore> preferences;
    std::unique_ptr<PermissionService> permissions;
    // Optional: follows the platform's keyboard layout for every view that shows key labels.
    std::unique_ptr<KeyboardLayoutMonitor> keyboardLayout;
    // Shared with the hot-key action handler, which keeps it alive.
    std::shared_ptr<WindowManagerService> windowManager;
    // Optional: the one arbiter of animation and thumbnail captures (made by the controller).
    std::shared_ptr<ScreenCaptureActivityCoordinator> captureActivity;
    // Optional: the one full-size window capturer the previews share; none without screen capture.
    std::shared_ptr<WindowFullPreviewCapture> fullPreviewCapture;
    std::shared_ptr<IssueDemoRecorderInterface> issueDemo;
    std::unique_ptr<EdgePreviewControllerInterface> edgePreview;
    std::unique_ptr<SnapIslandControllerInterface> snapIsland;
    std::unique_ptr<WindowSwitcherControllerInterface> switcher;
    std::unique_ptr<DockPreviewControllerInterface> dockPreview;
    std::unique_ptr<DockHitTesterInterface> dockHitTester;
    // Optional: the Dock band test the pointer services share; none: no point is in the band.
    std::unique_ptr<DockHitTestPrefilter> dockPrefilter;
    std::unique_ptr<AppControllerLifecycleService> hotKeys;
    std::unique_ptr<AppControllerDiagnosticLifecycleService> mouseInteractions;
    std::shared_ptr<AppControllerKeyboardLifecycleService> keyboardEventTap;
    bool shouldRequestAccessibilityOnLaunch = true;
    bool startsUpdater = true;
    bool presentsOnboardingStage = true;
    // Optional: the analytics service over the environment's product-analytics client, without a
    // configuration until that client can send.
    std::shared_ptr<AnalyticsServiceInterface> analytics;
    // Optional: the App Exposé stand-in.
    std::unique_ptr<AppControllerLifecycleService> appExpose;
    // Optional: where did-become-active and did-wake (ApplicationNotifications) are observed for
    // the flag refresh; by default did-become-active on the application's centre and the
    // workspace's didWake signal.
    NotificationCenter *featureFlagRefreshNotificationCenter = nullptr;
    // Optional: the workspace's frontmost application.
    std::function<std::shared_ptr<MenuTargetApplication>()> frontmostApplication;
    // Optional: the window service's scan, holding it weakly (empty result once it is gone).
    MenuTargetScan scanMenuTarget;

    // In place of process-wide instances, injected here; each optional one defaults to its
    // stand-in.
    // The service behind hotKeys when the controller owns it (the parameterless path).
    std::unique_ptr<HotKeyService> hotKeyService;
    // Made with the hot keys, which share it: tells of the window manager after a key or a
    // placement that placed nothing. None: every refusal reaches the note as it is.
    std::shared_ptr<WindowManagerPresenceNotice> windowManagerPresence;
    std::unique_ptr<AppUpdateServiceInterface> updates;
    std::shared_ptr<SystemPerformanceDiagnosticsInterface> performanceDiagnostics;
    std::unique_ptr<PlacementEnvironmentDiagnosticsInterface> placementDiagnostics;
    std::shared_ptr<AppVariantCoordinatorInterface> variantCoordinator;
    OnboardingStageFactory makeOnboardingStage;

    // The services created so far, by type name; the controller goes on with it.
    QStringList constructionLog;
};

// Owns every long-lived service of the application, creates them in a fixed order and connects
// them; decides when they run, which application the menu-bar actions target, and which of its
// windows is in front. Construction starts nothing. Main thread only.
//
// The class is declared here once with all of its state; its operations live in files by
// concern:
//   AppController.cpp              construction, hooks and subscriptions
//   AppControllerFeatures.cpp      feature availability and use, the switches, Accessibility,
//                                  the foreground application, the practice stage
//   AppControllerMenuTarget.cpp    the menu target, window actions, status and shortcut capture
//   AppControllerPresentation.cpp  settings window, onboarding, configuration, small user actions
//   AppControllerLifecycle.cpp     launch, start, stop, activation policy and termination
class AppController
    : public QObject
    , public SettingsPageHost
    , public MenuTargetSession {
    Q_OBJECT
public:
    // Builds every service from the environment, in the fixed order, then goes on as the full
    // constructor.
    explicit AppController(AppControllerEnvironment environment, QObject *parent = nullptr);
    // The full constructor: the given services, the missing optional ones built here.
    AppController(AppControllerEnvironment environment, AppControllerServices services, QObject *parent = nullptr);
    ~AppController() override;
    AppController(const AppController &) = delete;
    AppController &operator=(const AppController &) = delete;

    // Sent before a published property of the controller or of the services it republishes
    // changes.
    Signal<> objectWillChange;
    // Sent once markPlacementIssue() has put a mark in the placement journal.
    Signal<> placementIssueMarked;

    // --- Published state ---------------------------------------------------------------------

    // The features remote flags switched off, and the settings pages they hide.
    Published<ProductFeatureAvailability> featureAvailability{{}, &objectWillChange};
    Published<ProductFeatureSidebarVisibility> featureSidebarVisibility{{}, &objectWillChange};
    // The last error shown to the user (the login item).
    Published<std::optional<QString>> userFacingError{{}, &objectWillChange};
    Published<bool> isShowingOnboarding{false, &objectWillChange};
    // The practice desktop runs a feature configuration.
    Published<bool> isConfiguring{false, &objectWillChange};
    // A pending request that the settings window focus its search field.
    Published<std::optional<QUuid>> settingsSearchRequestID{{}, &objectWillChange};
    // The window a menu action would arrange while the menu-bar window is open.
    Published<std::optional<MenuTarget>> menuTarget{{}, &objectWillChange};
    // The windows the tiling row would arrange; 0 without a scan result.
    Published<int> tileableWindowCount{0, &objectWillChange};
    // Global shortcuts are held while a shortcut is recorded or practised.
    Published<bool> isCapturingShortcut{false, &objectWillChange};
    Published<bool> shortcutRecorderActive{false, &objectWillChange};
    // Set when termination begins; never reset.
    Published<bool> isTerminating{false, &objectWillChange};

    // Installed by the settings scene: opens the settings window.
    std::function<void()> mainWindowOpener;

    // --- Services ------------------------------------------------------------------------------

    // The services in the order they were created, by type name.
    const QStringList &constructionLog() const { return m_constructionLog; }

    AppUpdateServiceInterface &updates() { return *m_updates; }
    // The update service the settings present; none when the controller was given another.
    AppUpdateService *updateService() const;
    AppVariantCoordinatorInterface &variantCoordinator() { return *m_variantCoordinator; }
    Scheduler &scheduler() { return m_scheduler; }
    // The application's notification centre (ApplicationNotifications names what is posted there).
    NotificationCenter &notifications() { return m_notifications; }
    PreferencesStore &preferences() { return *m_preferences; }
    PermissionService &permissions() { return *m_permissions; }
    // The one monitor of the keyboard layout the application's key labels follow.
    KeyboardLayoutMonitor &keyboardLayout() { return *m_keyboardLayout; }
    // The one alert of `userFacingError`, shared by the settings window and the practice panel.
    UserFacingErrorAlert &userFacingErrorAlert();
    // What the application's scenes lend the practice desktop's settings panel: the page services
    // of the settings window. None: the panel's pages keep stand-ins.
    void lendSettingsPageServices(const SettingsPageServices *services);
    const SettingsPageServices *settingsPageServices() const { return m_settingsPageServices; }
    WindowManagerService &windowManager() { return *m_windowManager; }
    // Every animation capture runs inside its performAnimationCapture.
    ScreenCaptureActivityCoordinator &captureActivity() { return *m_captureActivity; }
    // None without screen capture.
    WindowFullPreviewCapture *fullPreviewCapture() const { return m_fullPreviewCapture.get(); }
    IssueDemoRecorderInterface &issueDemo() { return *m_issueDemo; }
    // Whether this is the development copy, which offers the virtual-display experiment.
    bool isDevelopmentCopy() const { return m_isDevelopmentCopy; }
    // A new virtual-display experiment; every one shares the controller's latch that blocks runs
    // while a temporary display may still be online.
    std::unique_ptr<VirtualDisplayPreviewProbe> makeVirtualDisplayProbe(QObject *parent = nullptr);
    AnalyticsServiceInterface &analytics() { return *m_analytics; }
    EdgePreviewControllerInterface &edgePreview() { return *m_edgePreview; }
    SnapIslandControllerInterface &snapIsland() { return *m_snapIsland; }
    WindowSwitcherControllerInterface &switcher() { return *m_switcher; }
    DockPreviewControllerInterface &dockPreview() { return *m_dockPreview; }
    DockHitTesterInterface &dockHitTester() { return *m_dockHitTester; }
    AppControllerLifecycleService &appExpose() { return *m_appExpose; }
    AppControllerLifecycleService &hotKeys() { return *m_hotKeys; }
    // The hot-key service behind hotKeys(); none when the caller gave its own hot-key service.
    HotKeyService *hotKeyService() { return m_hotKeyService.get(); }
    // The refusals of placements the user is told of with a note: those no notice of the window
    // manager explains.
    Signal<PlacementRefusal> &placementRefusalsToTell();
    // The refusals among those told whose window then landed at its target.
    Signal<PlacementRefusal> &lateLandingsToTell();
    AppControllerDiagnosticLifecycleService &mouseInteractions() { return *m_mouseInteractions; }
    AppControllerKeyboardLifecycleService &keyboardEventTap() { return *m_keyboardEventTap; }
    LaunchAtLoginService &launchAtLogin() { return *m_launchAtLogin; }
    Platform::Workspace &workspace() { return m_workspace; }
    // None when the platform gave none.
    Platform::ApplicationFiles *applicationFiles() const { return m_applicationFiles; }
    SystemPerformanceDiagnosticsInterface &performanceDiagnostics() { return *m_performanceDiagnostics; }
    PlacementEnvironmentDiagnosticsInterface &placementDiagnostics() { return *m_placementDiagnostics; }
    // The animation event log the settings window reads back; none when the process gave none.
    AnimationLogLaunchSink *animationLog() const { return m_animationLog; }
    // The practice desktop, built on first use.
    OnboardingStageControllerInterface &onboardingStage();
    bool hasOnboardingStage() const { return m_onboardingStage != nullptr; }

    // --- Status and window actions (AppControllerMenuTarget.cpp) -------------------------------

    // Paused (master switch off), setup required (no Accessibility) or running.
    SettingsOperationalStatus operationalStatus() const override;
    MenuBarPresentation menuBarPresentation() const;
    // Not terminating and running.
    bool canPerformActions() const;
    // canPerformActions() and the action's feature (tiling or layouts) available.
    bool canPerform(WindowAction action) const;
    bool isFeatureAvailable(ProductFeature feature) const override;
    // The permission service's flags and settings panes, and the desktop's own Alt-drag tiling.
    bool accessibilityGranted() const override;
    bool screenRecordingGranted() const override;
    void openAccessibilitySettings() override;
    void openScreenRecordingSettings() override;
    bool systemTilesOptionDrags() const override;
    // What the desktop has at all, read from the platform.
    bool userGrantsPermissions() const override;
    bool desktopHasMissionControl() const override { return m_hasMissionControl; }
    bool displaysCanHaveNotch() const override { return m_displaysCanHaveNotch; }
    std::optional<Platform::WindowManagerEdgeTiling> windowManagerEdgeTiling() const override;
    // Runs an action chosen in the menu-bar extra or a command menu.
    void perform(WindowAction action);

    // --- Menu target (AppControllerMenuTarget.cpp) ----------------------------------------------

    const std::optional<MenuTarget> &currentMenuTarget() const override { return menuTarget.value(); }
    // The menu-bar window's content was shown / went away.
    void prepareMenuTarget() override;
    void releaseMenuTarget() override;
    // Asks for a scan and waits until the running scan task has ended; at once when the menu is
    // closed.
    QCoro::Task<> refreshMenuTargetAsync() override;
    // Re-establishes the target application and asks for a scan.
    void refreshMenuTarget();
    // Asks for one coalesced scan without waiting.
    void requestMenuTargetRefresh();

    // A shortcut recorder of the settings window is recording.
    void setShortcutCaptureActive(bool active) override;
    // The one registry every recorder of the application shares.
    ShortcutCaptureRegistry &shortcutCaptureRegistry() { return m_shortcutCaptureRegistry; }
    // The recorders' key capture; the scene adds the keyboard layout and the system's shortcuts.
    const ShortcutCaptureEnvironment &shortcutCaptureEnvironment() const { return m_shortcutCaptureEnvironment; }
    bool capturesShortcut() const override { return isCapturingShortcut.value(); }
    // Sent a turn after changes of the controller or the preferences, for the settings pages.
    Signal<> &settingsPageHostChanged() override;
    // The onboarding practice is capturing shortcuts.
    void setOnboardingShortcutPracticeActive(bool active);

    // The regular application menu actions target; none when none is remembered.
    std::shared_ptr<MenuTargetApplication> lastForegroundApplication() const { return m_lastForegroundApplication; }
    bool isMenuScanRunning() const { return m_menuScanTask != nullptr; }

    // --- Settings window and onboarding (AppControllerPresentation.cpp) -------------------------

    // Brings the settings window up, or the practice desktop that owns the screen instead.
    void showMainWindow();
    // A new search request, then the settings window.
    void showSettingsSearch();
    // The settings window acted on the request; a newer request stays.
    void consumeSettingsSearchRequest(const QUuid &id);
    // Opens the guided onboarding from settings, at its first chapter.
    void presentOnboarding();
    // Opens the practice desktop in configuration mode for one feature.
    void presentConfiguration(PracticeConfigurationFeature feature) override;
    // Records that the guided onboarding is done.
    void completeOnboarding();
    // Marks a placement issue of the focused window in the diagnostics journal.
    void markPlacementIssue();
    // A journal keeps the mark; a stand-in would drop it.
    bool canMarkPlacementIssue() const;
    // Something can show the welcome guide.
    bool canPresentOnboarding() const { return m_presentsOnboardingStage; }
    // The login-item switch of the settings window.
    void setLaunchAtLogin(bool enabled);

    // --- Lifecycle (AppControllerLifecycle.cpp) ---------------------------------------------------

    // Starts the services once, in order; nothing once started or terminating.
    void start(bool openSettings);
    // Stops the services (termination, or before a switch to the other copy).
    void stop();
    // Starts again after an abandoned copy switch.
    void resumeAfterAppSwitch();
    // Marks termination, stops everything and gives every application its suspended enhanced
    // user interface back.
    QCoro::Task<> prepareForTermination();
    // A settings window is visible or miniaturized.
    bool isMainWindowOpen() const;
    bool hasStarted() const { return m_hasStarted; }
    bool mouseInteractionsStarted() const { return m_mouseInteractionsStarted; }

private:
    bool m_isDevelopmentCopy = false;
    std::function<std::unique_ptr<VirtualDisplayPreviewProbe>(QObject *)> m_makeVirtualDisplayProbe;
    // --- Construction (AppController.cpp) ---
    enum class ServiceOrigin;
    // Every service, the caller's and those built for it, as the constructor takes them over.
    struct BuiltServices {
        AppControllerServices services;
        std::unique_ptr<LaunchAtLoginService> launchAtLogin;
        // The analytics stand-in client, when the environment hands in none.
        std::unique_ptr<ProductAnalyticsSdk> ownProductAnalytics;
        std::function<std::unique_ptr<VirtualDisplayPreviewProbe>(QObject *)> makeVirtualDisplayProbe;
    };
    // The one place that builds the services, in their fixed order: from the platform, all of
    // them; over the caller's, those it left out.
    static BuiltServices makeServices(AppControllerEnvironment &environment, AppControllerServices given,
                                      ServiceOrigin origin);
    AppController(AppControllerEnvironment &environment, BuiltServices built, QObject *parent);
    void installHooks();
    void subscribe();
    // Runs work on a later turn of the main thread, while the controller exists.
    void onLaterTurn(std::function<void(AppController &)> work);

    // --- Features and reactions (AppControllerFeatures.cpp) ---
    AnalyticsFeatureFlagServiceInterface *consentedFeatureFlags() const;
    void reconcileFeatureAvailability();
    void refreshFeatureFlags();
    void recordFeatureUse(ProductFeature feature);
    void capturePendingOnboardingCompletion();
    void syncOnboardingInteractions();
    void masterSwitchChanged(bool enabled);
    void animationSwitchChanged(bool enabled);
    void accessibilityPermissionChanged(bool granted);
    void rememberForegroundApplication(std::shared_ptr<MenuTargetApplication> application);
    void noteForegroundApplicationTerminated(const MenuTargetApplication &application);
    void practiceDesktopDidClose(bool openSettings);
    // Onboarding counts as showing only where a stage can present it; without one the stored
    // onboarding state waits for a build that has one.
    bool onboardingOnScreen() const { return m_presentsOnboardingStage && isShowingOnboarding.value(); }
    bool practiceDesktopOwnsInput() const { return onboardingOnScreen() || isConfiguring.value(); }

    // --- Menu target (AppControllerMenuTarget.cpp) ---
    struct MenuScanTask;
    bool isMenuOpen() const;
    bool isOwnProcess(const MenuTargetApplication &application) const;
    MenuTarget placeholderTarget(const MenuTargetApplication &application) const;
    void publishTileableCount(int count);
    void retireForegroundApplication();
    std::shared_ptr<MenuScanTask> startMenuScanTask();
    void cancelMenuScanTask();
    static QCoro::Task<> runMenuScanTask(QPointer<AppController> controller, std::shared_ptr<MenuScanTask> task,
                                         std::uint64_t generation);
    QCoro::Task<> performCoalescedMenuScan(std::uint64_t generation, std::stop_token token);
    void reconcileShortcutCapture();

    // --- Presentation (AppControllerPresentation.cpp) ---
    void showOnboardingStage();
    void onboardingStageDidClose(bool openSettings);
    void reconcileMouseInteractions(bool enabled);

    // --- Lifecycle (AppControllerLifecycle.cpp) ---
    void launchHandOff();
    static QCoro::Task<> runLaunchHandOff(QPointer<AppController> controller);
    bool isRunningUnderTestHarness() const;
    void startInteractionServices();
    void stopInteractionServices();
    // The steps start and resume share: false when already running or terminating.
    bool beginRun();
    // Permissions read again, then the interaction services when the master switch is on.
    void resumeInteraction();
    void syncActivationPolicy();
    void applyActivationPolicy(Platform::ActivationPolicy policy);
    void applyLaunchWindowPolicy(bool openSettings);
    QList<ApplicationWindow *> userFacingWindows() const;
    void hideMainWindow();

    // --- State ---
    ApplicationShell &m_shell;
    Scheduler &m_scheduler;
    NotificationCenter &m_notifications;
    UserDefaults &m_defaults;
    AnimationLogLaunchSink *m_animationLog;
    Platform::Workspace &m_workspace;
    const bool m_hasMissionControl;
    const bool m_displaysCanHaveNotch;
    Platform::ApplicationFiles *m_applicationFiles;
    Platform::Accessibility &m_accessibility;
    QStringList m_arguments;
    std::function<std::optional<QString>(const QString &)> m_environmentVariable;
    const SystemOptionDragTilingSource *m_optionDragTiling = nullptr;
    Platform::DesktopWindowManager *m_desktopWindowManager = nullptr;
    ShortcutCaptureRegistry m_shortcutCaptureRegistry;
    ShortcutCaptureEnvironment m_shortcutCaptureEnvironment;
    QStringList m_constructionLog;

    // Before the window service, whose live render captures report to it, so it ends after them.
    std::shared_ptr<SystemPerformanceDiagnosticsInterface> m_performanceDiagnostics;
    std::unique_ptr<AppUpdateServiceInterface> m_updates;
    std::unique_ptr<PreferencesStore> m_preferences;
    std::unique_ptr<PermissionService> m_permissions;
    std::unique_ptr<KeyboardLayoutMonitor> m_keyboardLayout;
    std::shared_ptr<WindowManagerService> m_windowManager;
    std::shared_ptr<ScreenCaptureActivityCoordinator> m_captureActivity;
    std::shared_ptr<WindowFullPreviewCapture> m_fullPreviewCapture;
    std::shared_ptr<IssueDemoRecorderInterface> m_issueDemo;
    std::unique_ptr<ProductAnalyticsSdk> m_ownProductAnalytics;
    std::shared_ptr<AnalyticsServiceInterface> m_analytics;
    std::unique_ptr<EdgePreviewControllerInterface> m_edgePreview;
    std::unique_ptr<SnapIslandControllerInterface> m_snapIsland;
    std::unique_ptr<WindowSwitcherControllerInterface> m_switcher;
    std::unique_ptr<DockPreviewControllerInterface> m_dockPreview;
    std::unique_ptr<DockHitTesterInterface> m_dockHitTester;
    std::unique_ptr<DockHitTestPrefilter> m_dockPrefilter;
    std::unique_ptr<AppControllerLifecycleService> m_appExpose;
    // Declared before the lifecycle wrapper that refers to it, so it ends after it.
    std::unique_ptr<HotKeyService> m_hotKeyService;
    std::shared_ptr<WindowManagerPresenceNotice> m_windowManagerPresence;
    std::unique_ptr<AppControllerLifecycleService> m_hotKeys;
    std::unique_ptr<AppControllerDiagnosticLifecycleService> m_mouseInteractions;
    std::shared_ptr<AppControllerKeyboardLifecycleService> m_keyboardEventTap;
    std::unique_ptr<LaunchAtLoginService> m_launchAtLogin;
    std::unique_ptr<PlacementEnvironmentDiagnosticsInterface> m_placementDiagnostics;
    // Shared with a launch hand-off in progress.
    std::shared_ptr<AppVariantCoordinatorInterface> m_variantCoordinator;
    OnboardingStageFactory m_makeOnboardingStage;
    std::unique_ptr<OnboardingStageControllerInterface> m_onboardingStage;
    UserFacingErrorAlert *m_userFacingErrorAlert = nullptr; // a child, made on first use
    const SettingsPageServices *m_settingsPageServices = nullptr;
    NotificationCenter *m_featureFlagRefreshNotificationCenter = nullptr;
    std::function<std::shared_ptr<MenuTargetApplication>()> m_frontmostApplication;
    MenuTargetScan m_scanMenuTarget;

    bool m_startsUpdater = true;
    bool m_presentsOnboardingStage = true;
    bool m_shouldRequestAccessibilityOnLaunch = true;
    bool m_hasStarted = false;
    bool m_onboardingShortcutPracticeActive = false;
    // The first completion of onboarding waits for analytics here where the domain refused its flag.
    bool m_onboardingCompletionUnsaved = false;
    bool m_mouseInteractionsStarted = false;
    bool m_appExposeSuspendedForOnboarding = false;
    std::shared_ptr<MenuTargetApplication> m_lastForegroundApplication;

    // The menu protocol: openings and closings, layout changes, the one scan task.
    std::uint64_t m_menuSessionGeneration = 0;
    std::uint64_t m_menuLayoutGeneration = 0;
    std::uint64_t m_currentMenuScanID = 0;
    std::shared_ptr<MenuScanTask> m_menuScanTask;
    bool m_menuScanNeedsRerun = false;

    // The did-activate and did-terminate observers of the workspace.
    QMetaObject::Connection m_workspaceObserver;
    QMetaObject::Connection m_terminationObserver;
    // Declared late so they end early, before any service they reach.
    std::vector<Subscription> m_cancellables;
    // Last, so the refresh stops listening before anything it listens to goes away.
    Signal<> m_settingsPageHostChanged;
    std::unique_ptr<ControllerChangeRefresh> m_settingsPageHostRefresh;
};

} // namespace Vorazar
