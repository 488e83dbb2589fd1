// Which of the controller's windows is in front: the settings window, the guided onboarding or the
// configuration practice desktop; and the small user actions beside them.

#include "App/AppController.h"
#include "App/UserFacingErrorAlert.h"

#include "Preferences/StoredKeys.h"
#include "App/ApplicationShell.h"
#include "App/ControllerChangeRefresh.h"
#include "App/LaunchAtLoginService.h"
#include "Core/Input/AppControllerLifecycleService.h"
#include "Core/Windows/WindowManagerService.h"
#include "Features/Analytics/AnalyticsServiceInterface.h"
#include "Features/Diagnostics/PlacementEnvironmentDiagnosticsInterface.h"
#include "Preferences/PreferencesStore.h"
#include "Shared/UserDefaults.h"

namespace Vorazar {

namespace {

// The storage name of the first onboarding chapter.
const QString firstOnboardingChapter = QStringLiteral("welcome");

} // namespace

// --- Settings window -------------------------------------------------------------------------

void AppController::showMainWindow()
{
    // The settings window never shows over a running practice desktop.
    if (m_presentsOnboardingStage) {
        if (isShowingOnboarding.value()) {
            showOnboardingStage();
            return;
        }
        if (isConfiguring.value()) {
            onboardingStage().bringConfigurationForward();
            return;
        }
    }

    if (userFacingWindows().isEmpty()) {
        // With no settings window and no way to open one, only the Dock-icon policy is brought up
        // to date.
        if (!mainWindowOpener) {
            syncActivationPolicy();
            return;
        }
        mainWindowOpener();
    }
    // Set directly, not through syncActivationPolicy(): the windows are ordered to the front only
    // further down, so isMainWindowOpen() may still answer no here.
    applyActivationPolicy(Platform::ActivationPolicy::regular);
    m_shell.activateIgnoringOtherApps();
    refreshFeatureFlags();
    // Asked again rather than reused from above, because the opener may just have created the
    // window.
    for (ApplicationWindow *window : userFacingWindows())
        window->makeKeyAndOrderFront();
    if (!onboardingOnScreen())
        m_analytics->capture(AnalyticsEvent::settingsOpened);
}

void AppController::showSettingsSearch()
{
    // A fresh identifier makes each request distinct, so a second search differs from one that is
    // still pending.
    settingsSearchRequestID = QUuid::createUuid();
    showMainWindow();
}

void AppController::consumeSettingsSearchRequest(const QUuid &id)
{
    // Clears only the request that was handled. If request A is consumed after B replaced it, B
    // stays pending.
    if (settingsSearchRequestID.value() == id)
        settingsSearchRequestID = std::nullopt;
}

// --- Onboarding and configuration ------------------------------------------------------------

void AppController::presentOnboarding()
{
    // Nothing could show it: no chapter is stored and nothing changes.
    if (!m_presentsOnboardingStage)
        return;
    // Both modes use the same stage, so the configuration is dismissed before onboarding takes it
    // over.
    if (isConfiguring.value()) {
        onboardingStage().dismiss();
        isConfiguring = false;
    }
    // Onboarding opened from settings always starts at the beginning.
    if (!isShowingOnboarding.value()) {
        // Must be read before showOnboardingStage() orders the settings windows out, or it would
        // always be false. A second call while onboarding is showing skips this block and so keeps
        // the stored chapter and way back.
        m_preferences->onboardingReturnsToSettings = isMainWindowOpen();
        m_preferences->onboardingResumeChapter = firstOnboardingChapter;
    }
    isShowingOnboarding = true;
    syncOnboardingInteractions();
    showOnboardingStage();
}

void AppController::showOnboardingStage()
{
    if (!m_presentsOnboardingStage)
        return;
    for (ApplicationWindow *window : userFacingWindows())
        window->orderOut();
    onboardingStage().show();
}

void AppController::presentConfiguration(PracticeConfigurationFeature feature)
{
    const ProductFeature product = productFeature(feature);
    // A refused request changes nothing and gives the caller no sign. Onboarding and an active
    // shortcut recorder take precedence, and the feature must be both available and visible in the
    // sidebar.
    if (!m_presentsOnboardingStage || isShowingOnboarding.value() || shortcutRecorderActive.value()
        || !isFeatureAvailable(product) || !featureSidebarVisibility.value().isVisible(product))
        return;
    // Moving from one feature to another while configuring only changes what the stage shows; the
    // interactions are synchronised just on entry.
    if (!isConfiguring.value()) {
        isConfiguring = true;
        syncOnboardingInteractions();
    }
    for (ApplicationWindow *window : userFacingWindows())
        window->orderOut();
    onboardingStage().showConfiguration(feature);
}

void AppController::completeOnboarding()
{
    if (!onboardingOnScreen())
        return;
    // Only the first completion ever is reported.
    // Refused (the domain logs why), the completion waits here for analytics, for this run.
    if (!m_preferences->hasCompletedOnboarding.value())
        m_onboardingCompletionUnsaved = !m_defaults.set(StoredKeys::onboardingCompletionPending, true);
    // Set after the pending report is stored above, since that step depends on the old value to
    // recognise a first completion.
    m_preferences->hasCompletedOnboarding = true;
    m_preferences->onboardingResumeChapter = std::nullopt;
    m_preferences->onboardingReturnsToSettings = false;
    // beginRun() makes the same call, so a completion still pending in the stored defaults is
    // looked at again on the next start.
    capturePendingOnboardingCompletion();
    isShowingOnboarding = false;
    syncOnboardingInteractions();
    // Gives the hot keys and the keyboard tap back, unless the shortcut recorder still holds the
    // capture.
    setOnboardingShortcutPracticeActive(false);
}

// An explicit wish for settings wins; otherwise the user goes back to settings only if onboarding
// was opened from there.
void AppController::onboardingStageDidClose(bool openSettings)
{
    if (openSettings) {
        completeOnboarding();
        showMainWindow();
        return;
    }
    // Read first: completion clears it.
    const bool returnsToSettings = m_preferences->onboardingReturnsToSettings.value();
    completeOnboarding();
    if (returnsToSettings)
        showMainWindow();
    else
        syncActivationPolicy();
}

void AppController::reconcileMouseInteractions(bool enabled)
{
    // The real mouse service never runs while the practice desktop owns input.
    if (enabled) {
        // A request to enable can therefore stop the service: if it is running when the practice
        // desktop takes the input, shouldRun is false, differs from the flag, and stop() is
        // called. The flag mirrors the service, so repeated calls neither start nor stop it twice.
        const bool shouldRun = !practiceDesktopOwnsInput();
        if (m_mouseInteractionsStarted == shouldRun)
            return;
        m_mouseInteractionsStarted = shouldRun;
        if (shouldRun)
            m_mouseInteractions->start();
        else
            m_mouseInteractions->stop();
        return;
    }
    if (m_mouseInteractionsStarted) {
        m_mouseInteractionsStarted = false;
        m_mouseInteractions->stop();
    }
}

// --- Small user actions ----------------------------------------------------------------------

UserFacingErrorAlert &AppController::userFacingErrorAlert()
{
    if (!m_userFacingErrorAlert)
        m_userFacingErrorAlert = new UserFacingErrorAlert(*this, this);
    return *m_userFacingErrorAlert;
}

void AppController::lendSettingsPageServices(const SettingsPageServices *services)
{
    // Only the pointer is kept, so the lender must replace it or pass null before the services go
    // away.
    m_settingsPageServices = services;
}

void AppController::markPlacementIssue()
{
    // Either value may stay empty: no focused window, no process for it or no known application
    // still leads to a marked issue, just with less detail.
    std::optional<Rect> frame;
    std::optional<QString> bundleIdentifier;
    if (const auto window = m_windowManager->focusedWindow()) {
        frame = m_windowManager->windowFrame(*window);
        if (const auto processIdentifier = m_accessibility.processIdentifier(*window)) {
            if (const auto application = m_workspace.application(*processIdentifier))
                bundleIdentifier = application->bundleIdentifier;
        }
    }
    // The mark is passed on in any case, but the signal is sent only when a journal is kept.
    m_placementDiagnostics->markIssue(frame, bundleIdentifier);
    if (canMarkPlacementIssue())
        placementIssueMarked.send();
}

bool AppController::canMarkPlacementIssue() const { return m_placementDiagnostics->keepsJournal(); }

void AppController::setLaunchAtLogin(bool enabled)
{
    const auto result = m_launchAtLogin->setEnabled(enabled);
    // The setting follows what the system reports, which may differ from the request.
    m_preferences->launchAtLogin = m_launchAtLogin->isEnabled();
    // Success also removes an error left from an earlier attempt.
    if (result) {
        userFacingError = std::nullopt;
        return;
    }
    m_analytics->captureError(AnalyticsFailure::launchAtLoginUpdate);
    userFacingError = QStringLiteral("Could not update Login Items: ") + result.error().description();
}

Signal<> &AppController::settingsPageHostChanged()
{
    // The refresh object is built on the first request for this signal; until then changes of the
    // controller are not forwarded to it.
    if (!m_settingsPageHostRefresh) {
        m_settingsPageHostRefresh =
            std::make_unique<ControllerChangeRefresh>(this, *this, [this] { m_settingsPageHostChanged.send(); });
    }
    return m_settingsPageHostChanged;
}

} // namespace Vorazar
