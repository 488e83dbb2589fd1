#include "App/AppController.h"

#include "App/AnalyticsServiceStandIn.h"
#include "App/AppExposeControllerStandIn.h"
#include "App/AppUpdateServiceStandIn.h"
#include "App/DockHitTesterStandIn.h"
#include "App/DockPreviewControllerStandIn.h"
#include "App/EdgePreviewControllerStandIn.h"
#include "App/HotKeyLifecycleService.h"
#include "App/IssueDemoRecorderStandIn.h"
#include "App/KeyboardEventTapServiceStandIn.h"
#include "App/LaunchAtLoginService.h"
#include "App/MouseInteractionServiceStandIn.h"
#include "App/PermissionService.h"
#include "App/PreferencesStore.h"
#include "App/SnapIslandControllerStandIn.h"
#include "App/WindowSwitcherControllerStandIn.h"
#include "Core/Windows/WindowManagerService.h"
#include "Features/Shortcuts/HotKeyService.h"

namespace Vorazar {

namespace {

// Each service is logged as it is created, so the order can be checked.
template <typename Service, typename... Arguments>
std::unique_ptr<Service> create(QStringList &log, const char *name, Arguments &&...arguments)
{
    auto service = std::make_unique<Service>(std::forward<Arguments>(arguments)...);
    log.append(QString::fromLatin1(name));
    return service;
}

} // namespace

AppController::AppController(AppControllerEnvironment environment)
{
    auto &platform = environment.platform;
    auto &log = m_constructionLog;

    m_preferences = create<PreferencesStore>(log, "PreferencesStore", environment.defaults, environment.notifications);
    m_permissions = create<PermissionService>(log, "PermissionService", platform.permissions, environment.scheduler,
                                              environment.notifications);
    m_windowManager = create<WindowManagerService>(
        log, "WindowManagerService", *m_preferences,
        WindowManagerService::System{platform.accessibility, platform.workspace, platform.windowServer,
                                     platform.displays, environment.scheduler});
    m_issueDemo = create<IssueDemoRecorderStandIn>(log, "IssueDemoRecorder");
    m_edgePreview = create<EdgePreviewControllerStandIn>(log, "EdgePreviewController");
    m_snapIsland = create<SnapIslandControllerStandIn>(log, "SnapIslandController");
    m_switcher = create<WindowSwitcherControllerStandIn>(log, "WindowSwitcherController");
    m_dockPreview = create<DockPreviewControllerStandIn>(log, "DockPreviewController");
    m_dockHitTester = create<DockHitTesterStandIn>(log, "DockHitTester");

    // The one hook that holds its target strongly: a hot key keeps the window service alive.
    HotKeyService::ActionHandler performAction = [windowManager = m_windowManager](WindowAction action) {
        windowManager->perform(action, WindowTransitionFallbackMode::sampledAX);
    };
    m_hotKeyService = create<HotKeyService>(log, "HotKeyService", *m_preferences, environment.notifications,
                                            platform.hotKeys, environment.scheduler, std::move(performAction));
    m_hotKeys = std::make_unique<HotKeyLifecycleService>(*m_hotKeyService);
    m_mouseInteractions = create<MouseInteractionServiceStandIn>(log, "MouseInteractionService");
    m_keyboardEventTap = create<KeyboardEventTapServiceStandIn>(log, "KeyboardEventTapService");
    m_launchAtLogin = create<LaunchAtLoginService>(log, "LaunchAtLoginService", platform.loginItems,
                                                   environment.isDevelopment);
    m_analytics = create<AnalyticsServiceStandIn>(log, "AnalyticsService");
    m_appExpose = create<AppExposeControllerStandIn>(log, "AppExposeController");

    // The first hook reads the update service, which creates it.
    m_updates = create<AppUpdateServiceStandIn>(log, "AppUpdateService");
    installHooks();

    // The setting starts from the system's real login-item state, whatever was stored.
    m_preferences->launchAtLogin = m_launchAtLogin->isEnabled();

    // An interrupted onboarding resumes.
    m_isShowingOnboarding =
        !m_preferences->hasCompletedOnboarding.value() || m_preferences->onboardingResumeChapter.value().has_value();
    if (!m_isShowingOnboarding)
        m_preferences->onboardingReturnsToSettings = false;

    subscribe();
}

AppController::~AppController()
{
    // The window service may outlive the controller through the hot-key handler; nothing it
    // calls later may reach the controller.
    m_cancellables.clear();
    m_windowManager->setOnActionRequested({});
    m_windowManager->setDiagnosticEventHandler({});
    m_windowManager->setIsDiagnosticRecordingActive([] { return false; });
}

void AppController::installHooks()
{
    std::weak_ptr<IssueDemoRecorderInterface> recorder = m_issueDemo;

    m_updates->canInstallAutomatically = [recorder] {
        const auto issueDemo = recorder.lock();
        return issueDemo && !issueDemo->isBusy() && !issueDemo->isRecording();
    };

    const IssueDemoEventHandler recordEvent = [recorder](const IssueDemoEvent &event) {
        if (const auto issueDemo = recorder.lock())
            issueDemo->record(event);
    };
    m_windowManager->setDiagnosticEventHandler(recordEvent);
    m_windowManager->setIsDiagnosticRecordingActive([recorder] {
        const auto issueDemo = recorder.lock();
        return issueDemo && issueDemo->isRecording();
    });
    m_mouseInteractions->diagnosticEventHandler = recordEvent;
    m_keyboardEventTap->diagnosticEventHandler = recordEvent;

    m_windowManager->setOnActionRequested([this](WindowAction action) {
        recordFeatureUse(isWindowTiling(action) ? ProductFeature::tiling : ProductFeature::layouts);
        m_analytics->capture(QStringLiteral("window_action_requested"), action);
    });

    std::weak_ptr<AppControllerKeyboardLifecycleService> keyboard = m_keyboardEventTap;
    m_switcher->sessionDidEndBeforeModifierRelease = [keyboard] {
        if (const auto keyboardEventTap = keyboard.lock())
            keyboardEventTap->endSwitcherSessionBeforeModifierRelease();
    };
}

void AppController::subscribe()
{
    // Analytics consent and diagnostics sharing apply from the stored settings at once.
    m_cancellables.push_back(m_preferences->analyticsEnabled.publisher().removeDuplicates().subscribe(
        [this](bool enabled) { m_analytics->setEnabled(enabled); }));
    std::weak_ptr<AnalyticsServiceInterface> analytics = m_analytics;
    m_cancellables.push_back(m_preferences->analyticsDiagnosticsEnabled.publisher().removeDuplicates().subscribe(
        [analytics](bool enabled) {
            if (const auto service = analytics.lock())
                service->setDiagnosticsEnabled(enabled);
        }));

    const AppControllerLifecycleService::FeatureUsageHandler recordUse = [this](ProductFeature feature) {
        recordFeatureUse(feature);
    };
    m_hotKeys->setFeatureUsageHandler(recordUse);
    m_mouseInteractions->setFeatureUsageHandler(recordUse);
    m_keyboardEventTap->setFeatureUsageHandler(recordUse);
    m_appExpose->setFeatureUsageHandler(recordUse);

    // The controller republishes the changes of the services its views read through it.
    m_cancellables.push_back(m_permissions->objectWillChange.connect([this] { objectWillChange.send(); }));
    m_cancellables.push_back(m_issueDemo->objectWillChange.connect([this] { objectWillChange.send(); }));
}

void AppController::recordFeatureUse(ProductFeature feature)
{
    // A use is reported as the exposure of the feature's own kill-switch flag, so nothing is
    // reported without consent, for a feature switched off, or without a flag service.
    if (!m_analytics->isEnabled() || !m_featureAvailability.isAvailable(feature) || !m_analytics->hasFeatureFlags())
        return;
    // No flag service is implemented yet, so there is no flag to evaluate and expose.
}

} // namespace Vorazar
