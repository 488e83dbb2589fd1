// Feature availability and use, the pending onboarding event, the master and animation switches,
// Accessibility, the foreground application and the practice stage.

#include "App/AppController.h"
#include "App/SettingsSectionContent.h"

#include "Preferences/StoredKeys.h"
#include "App/MenuTargetApplication.h"
#include "Preferences/PermissionService.h"
#include "Core/Input/AppControllerLifecycleService.h"
#include "Core/Windows/Activation/WindowActivationCoordinator.h"
#include "Core/Windows/WindowManagerService.h"
#include "Features/Analytics/AnalyticsFeatureFlagServiceInterface.h"
#include "Features/Analytics/AnalyticsServiceInterface.h"
#include "Features/Shortcuts/KeyboardLayoutMonitor.h"
#include "Preferences/PreferencesStore.h"
#include "Shared/UserDefaults.h"
#include "Shared/UserDefaultsConversion.h"

#include <tuple>

namespace Vorazar {

namespace {

} // namespace

AnalyticsFeatureFlagServiceInterface *AppController::consentedFeatureFlags() const
{
    // Without usage consent no remote flag switches anything off or hides anything.
    return m_analytics->isEnabled.value() ? m_analytics->featureFlags() : nullptr;
}

void AppController::reconcileFeatureAvailability()
{
    const BooleanFlagEvaluator evaluate = booleanFlagEvaluator(consentedFeatureFlags());

    auto visibility = ProductFeatureSidebarVisibility::resolve(evaluate);
    if (visibility.hiddenFeatures != featureSidebarVisibility.value().hiddenFeatures)
        featureSidebarVisibility = std::move(visibility);

    const auto availability = ProductFeatureAvailability::resolve(evaluate);
    if (availability.disabledFeatures == featureAvailability.value().disabledFeatures)
        return;
    featureAvailability = availability;
    onboardingStage().updateFeatureAvailability(availability);
    m_hotKeys->setFeatureAvailability(availability);
    m_mouseInteractions->setFeatureAvailability(availability);
    m_keyboardEventTap->setFeatureAvailability(availability);
    m_appExpose->setFeatureAvailability(availability);
}

void AppController::refreshFeatureFlags()
{
    if (!m_hasStarted || isTerminating.value() || !m_analytics->isEnabled.value())
        return;
    if (auto *flags = m_analytics->featureFlags())
        flags->refresh();
}

void AppController::recordFeatureUse(ProductFeature feature)
{
    // A use is reported as the exposure of the feature's own kill-switch flag, so nothing is
    // reported without consent, for a feature switched off, or for a value the service lacks.
    if (!m_analytics->isEnabled.value() || !featureAvailability.value().isAvailable(feature))
        return;
    auto *flags = m_analytics->featureFlags();
    if (!flags)
        return;
    const auto flag = AnalyticsBooleanFlag::make(flagKey(feature), true);
    if (!flag)
        return;
    if (!flags->evaluate(*flag).usesFallback())
        flags->expose(flagKey(feature));
}

void AppController::capturePendingOnboardingCompletion()
{
    // A flag that is neither true nor false is damage of its line: nothing counts as pending.
    if (m_defaults.hasStoredValue(StoredKeys::onboardingCompletionPending)
        && !UserDefaultsConversion::readsAsBool(m_defaults.objectForKey(StoredKeys::onboardingCompletionPending))) {
        m_defaults.reportDamagedValue(StoredKeys::onboardingCompletionPending, QStringLiteral("neither true nor false"),
                                      QStringLiteral("false: no completion waits to be sent"));
        if (!m_onboardingCompletionUnsaved)
            return;
    }
    if (!(m_onboardingCompletionUnsaved || m_defaults.boolForKey(StoredKeys::onboardingCompletionPending))
        || !m_analytics->isEnabled.value())
        return;
    m_analytics->capture(AnalyticsEvent::onboardingCompleted);
    m_onboardingCompletionUnsaved = false;
    // Refused (the domain logs why), the next launch reports the completion again: a repeat, never a loss.
    std::ignore = m_defaults.set(StoredKeys::onboardingCompletionPending, false);
}

void AppController::syncOnboardingInteractions()
{
    const bool ownsInput = practiceDesktopOwnsInput();
    m_mouseInteractions->setOwnProcessWindowInteractionEnabled(!ownsInput);
    reconcileMouseInteractions(m_hasStarted && m_preferences->masterEnabled.value());
    if (m_appExposeSuspendedForOnboarding != ownsInput) {
        m_appExposeSuspendedForOnboarding = ownsInput;
        m_appExpose->setShortcutCaptureActive(ownsInput);
    }
}

void AppController::masterSwitchChanged(bool enabled)
{
    m_windowManager->setAnimationPreparationEnabled(enabled && m_preferences->windowAnimationsEnabled.value());
    if (enabled) {
        startInteractionServices();
    } else {
        stopInteractionServices();
        m_windowManager->cancelAnimations();
    }
}

void AppController::animationSwitchChanged(bool enabled)
{
    m_windowManager->setAnimationPreparationEnabled(m_preferences->masterEnabled.value() && enabled);
    if (!enabled)
        m_windowManager->cancelAnimations();
}

void AppController::accessibilityPermissionChanged(bool granted)
{
    // The value delivered at construction is ignored: start() reads the permission itself.
    if (!m_hasStarted)
        return;

    m_analytics->log(granted ? AnalyticsLog::permissionsReady : AnalyticsLog::permissionsRequired,
                     {AnalyticsLogOperation::permissions,
                      granted ? AnalyticsLogOutcome::succeeded : AnalyticsLogOutcome::unavailable});

    // The mouse service restarts on every change; a grant with the master switch on starts it
    // again below.
    if (m_mouseInteractionsStarted) {
        m_mouseInteractionsStarted = false;
        m_mouseInteractions->stop();
    }
    if (granted && m_preferences->masterEnabled.value()) {
        reconcileMouseInteractions(true);
        m_keyboardEventTap->start();
        m_appExpose->start();
    } else {
        m_windowManager->activation().cancelWindowActivation();
        m_keyboardEventTap->stop();
        m_appExpose->stop();
    }
}

void AppController::rememberForegroundApplication(std::shared_ptr<MenuTargetApplication> application)
{
    // Accessory and background applications and this one are never remembered.
    if (!application || isOwnProcess(*application)
        || application->activationPolicy() != Platform::ActivationPolicy::regular)
        return;

    std::optional<std::int32_t> previous;
    if (m_lastForegroundApplication)
        previous = m_lastForegroundApplication->processIdentifier();
    m_lastForegroundApplication = application;
    m_windowManager->activation().noteApplicationActivation(application->processIdentifier());

    if (!isMenuOpen())
        return;
    if (!previous || *previous != application->processIdentifier()) {
        menuTarget = placeholderTarget(*application);
        publishTileableCount(0);
    }
    refreshMenuTarget();
}

void AppController::noteForegroundApplicationTerminated(const MenuTargetApplication &application)
{
    // A remembered application that quits while the menu is closed stays remembered until the
    // menu's scan finds it terminated.
    if (!isMenuOpen() || !m_lastForegroundApplication
        || m_lastForegroundApplication->processIdentifier() != application.processIdentifier())
        return;
    retireForegroundApplication();
}

OnboardingStageControllerInterface &AppController::onboardingStage()
{
    if (!m_onboardingStage) {
        QPointer<AppController> controller(this);
        OnboardingStageHooks hooks;
        hooks.featureAvailability = [controller] {
            return controller ? controller->featureAvailability.value() : ProductFeatureAvailability{};
        };
        hooks.setPracticeActive = [controller](bool active) {
            if (controller)
                controller->setOnboardingShortcutPracticeActive(active);
        };
        hooks.finish = [controller](bool openSettings) {
            if (controller)
                controller->practiceDesktopDidClose(openSettings);
        };
        hooks.configurationPanel = [controller](OnboardingStageModel &model) -> QWidget * {
            if (!controller)
                return nullptr;
            return new PracticeConfigurationPanel(model, practicePanelServices(*controller));
        };
        m_onboardingStage = m_makeOnboardingStage(*m_preferences, *m_permissions, std::move(hooks));
        m_onboardingStage->useShortcutHost(this);
    }
    return *m_onboardingStage;
}

void AppController::practiceDesktopDidClose(bool openSettings)
{
    // Closing a configuration desktop always returns to settings.
    if (isConfiguring.value()) {
        isConfiguring = false;
        syncOnboardingInteractions();
        showMainWindow();
        return;
    }
    onboardingStageDidClose(openSettings);
}

} // namespace Vorazar
