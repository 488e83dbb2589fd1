#pragma once

#include "Features/Analytics/ProductFeature.h"
#include "Features/Analytics/ProductFeatureAvailability.h"
#include "Shared/Signal.h"
#include "Shared/Subscription.h"

#include <QStringList>

#include <memory>
#include <vector>

namespace Vorazar {

namespace Platform {
class Accessibility;
class Displays;
class HotKeys;
class LoginItems;
class Permissions;
class WindowServer;
class Workspace;
} // namespace Platform

class AnalyticsServiceInterface;
class AppControllerDiagnosticLifecycleService;
class AppControllerKeyboardLifecycleService;
class AppControllerLifecycleService;
class AppUpdateServiceInterface;
class DockHitTesterInterface;
class DockPreviewControllerInterface;
class EdgePreviewControllerInterface;
class HotKeyService;
class IssueDemoRecorderInterface;
class LaunchAtLoginService;
class NotificationCenter;
class PermissionService;
class PreferencesStore;
class Scheduler;
class SnapIslandControllerInterface;
class UserDefaults;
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
};

struct AppControllerEnvironment {
    AppControllerPlatform platform;
    Scheduler &scheduler;
    NotificationCenter &notifications;
    UserDefaults &defaults;
    // The development copy never touches the real login item.
    bool isDevelopment = false;
};

// Owns every long-lived service of the application, creates them in a fixed order and connects
// them. Construction starts nothing.
class AppController {
public:
    explicit AppController(AppControllerEnvironment environment);
    ~AppController();
    AppController(const AppController &) = delete;
    AppController &operator=(const AppController &) = delete;

    // The services in the order they were created, by type name.
    const QStringList &constructionLog() const { return m_constructionLog; }

    AppUpdateServiceInterface &updates() { return *m_updates; }
    PreferencesStore &preferences() { return *m_preferences; }
    PermissionService &permissions() { return *m_permissions; }
    WindowManagerService &windowManager() { return *m_windowManager; }
    IssueDemoRecorderInterface &issueDemo() { return *m_issueDemo; }
    AnalyticsServiceInterface &analytics() { return *m_analytics; }
    EdgePreviewControllerInterface &edgePreview() { return *m_edgePreview; }
    SnapIslandControllerInterface &snapIsland() { return *m_snapIsland; }
    WindowSwitcherControllerInterface &switcher() { return *m_switcher; }
    DockPreviewControllerInterface &dockPreview() { return *m_dockPreview; }
    DockHitTesterInterface &dockHitTester() { return *m_dockHitTester; }
    AppControllerLifecycleService &appExpose() { return *m_appExpose; }
    AppControllerLifecycleService &hotKeys() { return *m_hotKeys; }
    HotKeyService &hotKeyService() { return *m_hotKeyService; }
    AppControllerDiagnosticLifecycleService &mouseInteractions() { return *m_mouseInteractions; }
    AppControllerKeyboardLifecycleService &keyboardEventTap() { return *m_keyboardEventTap; }
    LaunchAtLoginService &launchAtLogin() { return *m_launchAtLogin; }

    const ProductFeatureAvailability &featureAvailability() const { return m_featureAvailability; }
    bool isShowingOnboarding() const { return m_isShowingOnboarding; }
    bool hasStarted() const { return m_hasStarted; }

    // Sent before a published property of the controller or of the services it republishes
    // changes.
    Signal<> objectWillChange;

private:
    void installHooks();
    void subscribe();
    void recordFeatureUse(ProductFeature feature);

    QStringList m_constructionLog;
    // The window service is shared with the hot-key action handler, which keeps it alive.
    std::unique_ptr<PreferencesStore> m_preferences;
    std::unique_ptr<PermissionService> m_permissions;
    std::shared_ptr<WindowManagerService> m_windowManager;
    std::shared_ptr<IssueDemoRecorderInterface> m_issueDemo;
    std::unique_ptr<EdgePreviewControllerInterface> m_edgePreview;
    std::unique_ptr<SnapIslandControllerInterface> m_snapIsland;
    std::unique_ptr<WindowSwitcherControllerInterface> m_switcher;
    std::unique_ptr<DockPreviewControllerInterface> m_dockPreview;
    std::unique_ptr<DockHitTesterInterface> m_dockHitTester;
    std::unique_ptr<HotKeyService> m_hotKeyService;
    std::unique_ptr<AppControllerLifecycleService> m_hotKeys;
    std::unique_ptr<AppControllerDiagnosticLifecycleService> m_mouseInteractions;
    std::shared_ptr<AppControllerKeyboardLifecycleService> m_keyboardEventTap;
    std::unique_ptr<LaunchAtLoginService> m_launchAtLogin;
    std::shared_ptr<AnalyticsServiceInterface> m_analytics;
    std::unique_ptr<AppControllerLifecycleService> m_appExpose;
    std::unique_ptr<AppUpdateServiceInterface> m_updates;

    ProductFeatureAvailability m_featureAvailability;
    bool m_isShowingOnboarding = false;
    bool m_hasStarted = false;

    // Declared last so they end first, before any service they reach.
    std::vector<Subscription> m_cancellables;
};

} // namespace Vorazar
