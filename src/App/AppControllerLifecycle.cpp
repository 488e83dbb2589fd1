// When the services run: the launch hand-off, start, the interaction services, the Dock-icon
// policy, the settings window at launch, stop, resume and termination.

#include "App/AppController.h"

#include "App/AppDelegate.h"
#include "App/ApplicationShell.h"
#include "App/DockIconPolicy.h"
#include "Preferences/PermissionService.h"
#include "Core/Accessibility/WindowAccessibilityExecutor.h"
#include "Core/Input/AppControllerLifecycleService.h"
#include "Core/Windows/Activation/WindowActivationCoordinator.h"
#include "Core/Windows/WindowManagerService.h"
#include "Features/Analytics/AnalyticsServiceInterface.h"
#include "Features/Diagnostics/PlacementEnvironmentDiagnosticsInterface.h"
#include "Features/Diagnostics/SystemPerformanceDiagnosticsInterface.h"
#include "Features/Updates/AppUpdateServiceInterface.h"
#include "Features/Updates/AppVariantCoordinatorInterface.h"
#include "Preferences/PreferencesStore.h"
#include "Shared/Scheduler.h"

namespace Vorazar {

namespace {

// Set by a test harness; the application then starts nothing.
const QString testHarnessVariable = QStringLiteral("XCTestConfigurationFilePath");
const QString openSettingsArgument = QStringLiteral("--open-settings");

} // namespace

// --- Launch ----------------------------------------------------------------------------------

bool AppController::isRunningUnderTestHarness() const
{
    return m_environmentVariable && m_environmentVariable(testHarnessVariable).has_value();
}

void AppController::launchHandOff()
{
    // Under a test harness nothing starts and the delegate is never linked.
    if (isRunningUnderTestHarness())
        return;
    runLaunchHandOff(QPointer<AppController>(this));
}

QCoro::Task<> AppController::runLaunchHandOff(QPointer<AppController> controller)
{
    // A new task: it runs on a later turn, after the launch notification has been delivered.
    auto turn = controller->m_scheduler.sleep(0);
    co_await turn;
    if (!controller)
        co_return;
    // The frame keeps the coordinator alive while it works.
    const std::shared_ptr<AppVariantCoordinatorInterface> coordinator = controller->m_variantCoordinator;
    auto prepare = coordinator->prepareForLaunch();
    const bool mayStart = co_await prepare;
    if (!mayStart || !controller)
        co_return;
    controller->start(controller->m_arguments.contains(openSettingsArgument));
}

void AppController::start(bool openSettings)
{
    if (!beginRun())
        return;
    if (AppDelegate *delegate = m_shell.delegate())
        delegate->link(m_issueDemo, this);
    if (m_startsUpdater)
        m_updates->start();
    resumeInteraction();
    applyLaunchWindowPolicy(openSettings);
    // Never before onboarding was completed: onboarding explains the request first.
    if (m_shouldRequestAccessibilityOnLaunch && !m_permissions->accessibilityGranted.value()
        && m_preferences->hasCompletedOnboarding.value())
        m_permissions->requestAccessibility();
}

void AppController::resumeAfterAppSwitch()
{
    if (beginRun())
        resumeInteraction();
}

bool AppController::beginRun()
{
    if (m_hasStarted || isTerminating.value())
        return false;
    m_hasStarted = true;
    m_analytics->start(m_preferences->analyticsEnabled.value());
    capturePendingOnboardingCompletion();
    m_performanceDiagnostics->start();
    m_placementDiagnostics->start();
    return true;
}

void AppController::resumeInteraction()
{
    m_permissions->refresh();
    if (m_preferences->masterEnabled.value())
        startInteractionServices();
}

// --- Interaction services --------------------------------------------------------------------

void AppController::startInteractionServices()
{
    if (!m_hasStarted)
        return;
    m_hotKeys->start();
    reconcileMouseInteractions(true);
    // Without Accessibility these two wait for the grant.
    if (m_permissions->accessibilityGranted.value()) {
        m_keyboardEventTap->start();
        m_appExpose->start();
    }
}

void AppController::stopInteractionServices()
{
    if (!m_hasStarted)
        return;
    m_windowManager->activation().cancelWindowActivation();
    m_hotKeys->stop();
    if (m_mouseInteractionsStarted) {
        m_mouseInteractionsStarted = false;
        m_mouseInteractions->stop();
    }
    m_keyboardEventTap->stop();
    m_appExpose->stop();
}

// --- Dock icon and the settings window -------------------------------------------------------

QList<ApplicationWindow *> AppController::userFacingWindows() const
{
    QList<ApplicationWindow *> windows;
    for (ApplicationWindow *window : m_shell.windows()) {
        if (window && DockIconPolicy::isSettingsWindow(*window))
            windows.append(window);
    }
    return windows;
}

bool AppController::isMainWindowOpen() const
{
    for (const ApplicationWindow *window : userFacingWindows()) {
        if (DockIconPolicy::isOpen(*window))
            return true;
    }
    return false;
}

void AppController::syncActivationPolicy()
{
    // In this order, so the stage is not built just to be asked.
    const bool stageOpen = m_presentsOnboardingStage && practiceDesktopOwnsInput() && onboardingStage().isVisible();
    applyActivationPolicy(DockIconPolicy::activationPolicy(isMainWindowOpen() || stageOpen));
}

void AppController::applyActivationPolicy(Platform::ActivationPolicy policy)
{
    if (m_shell.activationPolicy() != policy)
        m_shell.setActivationPolicy(policy);
}

void AppController::hideMainWindow()
{
    for (ApplicationWindow *window : userFacingWindows())
        window->orderOut();
    syncActivationPolicy();
}

void AppController::applyLaunchWindowPolicy(bool openSettings)
{
    // The second hide catches a settings window the scene opens during launch after the first.
    if (onboardingOnScreen()) {
        hideMainWindow();
        onLaterTurn([](AppController &controller) {
            controller.hideMainWindow();
            controller.showOnboardingStage();
        });
        return;
    }
    if (openSettings || m_preferences->openSettingsAtLaunch.value()) {
        showMainWindow();
        return;
    }
    hideMainWindow();
    onLaterTurn([](AppController &controller) { controller.hideMainWindow(); });
}

// --- Stop and termination --------------------------------------------------------------------

void AppController::stop()
{
    m_analytics->stop();
    m_windowManager->cancelAnimations();
    stopInteractionServices();
    m_performanceDiagnostics->stop();
    m_placementDiagnostics->stop();
    m_hasStarted = false;
}

QCoro::Task<> AppController::prepareForTermination()
{
    isTerminating = true;
    stop();
    // An update that waited for the quit goes to the package installer now.
    m_updates->installPendingAtQuit();
    // Every application whose enhanced user interface was switched off for frame writes gets it
    // back, and no new session switches it off.
    const std::shared_ptr<WindowManagerService> windowManager = m_windowManager;
    auto shutdown = windowManager->frameTransactions().shutdownFrameWriteSessions();
    co_await shutdown;
}

} // namespace Vorazar
