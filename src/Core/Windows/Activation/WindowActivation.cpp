// Window activation: the WindowActivationCoordinator's operations. Brings one window of another
// application to the front and checks that it got there; a failed first attempt is retried on a
// short timer, and a window on another Space is reached through its application's Window menu
// (or, where the platform can, by showing its Space) and found again once the Space has changed.

#include "Core/Windows/Activation/WindowActivationCoordinator.h"

#include "Core/Accessibility/AccessibilityElement.h"
#include "Core/Windows/Inventory/CGWindowListEntry.h"
#include "Core/Windows/NativeWindowTilingPolicy.h"
#include "Core/Windows/ScreenGeometry.h"
#include "Core/Windows/Activation/WindowActivationHost.h"
#include "Core/Windows/Activation/WindowActivationRetryController.h"
#include "Core/Windows/WindowSpaceMembership.h"
#include "Core/Windows/WindowSwitcherHistory.h"
#include "Platform/AXNames.h"
#include "Platform/Accessibility.h"
#include "Platform/Displays.h"
#include "Platform/WindowServer.h"
#include "Platform/Workspace.h"
#include "Shared/Scheduler.h"

namespace Vorazar {

namespace AX = Platform::AXName;
using Platform::AXElement;
using Platform::AXError;

namespace {

const QString activationEvent = QStringLiteral("window_activation_attempt");

QString decimal(AXError error) { return QString::number(Platform::code(error)); }

QString boolean(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

// The details every activation event carries.
QMap<QString, QString> commonDetails(const WindowDescriptor &descriptor, int attempt)
{
    // The bundle identifier falls back to the application's name, and a missing window number is
    // written out as a word, so these three keys are present in every event. Callers add their
    // outcome to the returned map.
    return {
        {QStringLiteral("app"), descriptor.bundleIdentifier.value_or(descriptor.appName)},
        {QStringLiteral("attempt"), QString::number(attempt)},
        {QStringLiteral("window_id"),
         descriptor.windowID ? QString::number(*descriptor.windowID) : QStringLiteral("unknown")},
    };
}

} // namespace

WindowActivationCoordinator::WindowActivationCoordinator(WindowActivationHost &host, System system,
                                                         Lifetime::Token lifetime)
    : m_host(host)
    , m_accessibility(system.accessibility)
    , m_workspace(system.workspace)
    , m_windowServer(system.windowServer)
    , m_displays(system.displays)
    , m_scheduler(system.scheduler)
    , m_spaceMembership(system.spaceMembership)
    , m_preferences(system.preferences)
    , m_lifetime(std::move(lifetime))
{
}

WindowActivationCoordinator::~WindowActivationCoordinator() = default;

// Creates the retry controller on first use. Since activate() begins by cancelling, the first
// activation is enough to bring it into being.
WindowActivationRetryController &WindowActivationCoordinator::activationRetry()
{
    if (!m_activationRetry)
        m_activationRetry =
            std::make_shared<WindowActivationRetryController>(WindowActivationRetryController::sleeping(m_scheduler));
    return *m_activationRetry;
}

// Stops the pending retries and forgets the window being activated. Both go together: a record
// left behind would make noteApplicationActivation credit a window that is no longer being
// pursued.
void WindowActivationCoordinator::cancelWindowActivation()
{
    activationRetry().cancel();
    m_activatingWindow.reset();
}

// Makes one attempt at once and leaves further ones to the retry controller. True means the window
// arrived or retries were handed over, not that it is in front already. False means that
// activation is switched off, the window was not found, or its move to the current Space could not
// be requested.
bool WindowActivationCoordinator::activate(const WindowDescriptor &descriptor,
                                           WindowActivationSpace minimizedWindowSpace,
                                           std::optional<Platform::Screen> screen)
{
    // Comes before the settings check, so a call made while the feature is off still ends an
    // earlier activation.
    cancelWindowActivation();
    if (!m_preferences.masterEnabled.value())
        return false;
    // Noted before any attempt, so the switcher's history counts the request even if the window
    // never comes forward.
    m_host.switcherHistory().noteWindowActivation(descriptor.windowID);

    // Read after the cancel above, this number ties together the retries and the record of the
    // window being activated. The cleanup below compares it, so an older activation cannot erase
    // the record of a newer one.
    const std::int64_t generation = activationRetry().generation();
    // The record tells noteApplicationActivation which window was meant when the application comes
    // forward. It is left empty when the application is already frontmost, where no such change is
    // due, and when there is no window number to record.
    if (m_workspace.frontmostApplication() == descriptor.processIdentifier || !descriptor.windowID)
        m_activatingWindow.reset();
    else
        m_activatingWindow = ActivatingWindow{descriptor.processIdentifier, *descriptor.windowID, generation};
    const auto giveUp = [this, generation] {
        if (m_activatingWindow && m_activatingWindow->generation == generation)
            m_activatingWindow.reset();
        return false;
    };

    // The caller's descriptor may be out of date, so the host looks the window up again; the
    // minimized state, element and number used below come from that result.
    const std::optional<WindowDescriptor> current = m_host.currentDescriptor(descriptor);
    if (!current) {
        diagnoseWindowUnavailable(descriptor, 0);
        return giveUp();
    }

    // Only a minimized window is moved, and only when the caller asked for the current Space.
    // Otherwise requiredSpace stays empty and the attempts skip their Space check.
    const bool requiresSpaceMove = minimizedWindowSpace == WindowActivationSpace::current && current->isMinimized;
    std::optional<std::int64_t> requiredSpace;
    std::optional<std::uint32_t> displayID;
    if (requiresSpaceMove) {
        const std::optional<Platform::Screen> target = screen ? screen : m_displays.mainScreen();
        displayID = target ? ScreenGeometry::displayID(*target) : std::nullopt;
        const std::optional<std::int64_t> space =
            displayID ? m_spaceMembership.currentDesktopSpace(*displayID) : std::nullopt;
        // The order of the conditions matters: the move is requested last, once both the target
        // Space and the window number are known. Without them the window is left minimized rather
        // than restored on some other Space.
        if (!space || !current->windowID || !m_spaceMembership.requestMoveWindow(*current->windowID, *space)) {
            QMap<QString, QString> details = commonDetails(*current, 0);
            details.insert(QStringLiteral("result"), QStringLiteral("current_space_restore_unavailable"));
            m_host.diagnose(activationEvent, std::move(details));
            return giveUp();
        }
        // The cached metadata predates the move, so it is dropped before a retry looks the window
        // up.
        m_host.invalidateCachedCGWindowMetadata();
        m_host.invalidateCachedRunningApplications();
        requiredSpace = space;
    }

    if (performWindowActivationAttempt(*current, 0, requiredSpace, displayID))
        return true;

    // The retries end with the host and find the window anew from the descriptor given here,
    // not the one found above.
    const QList<std::uint64_t> intervals =
        WindowActivationRetryPolicy::intervals(current->element.has_value(), requiresSpaceMove);
    // The callbacks can run after this object is gone, so they test the lifetime token before
    // touching self. For the attempt, true means finished, which is why an expired token returns
    // true and ends the retries.
    WindowActivationCoordinator *const self = this;
    auto attempt = [self, alive = m_lifetime, descriptor, requiredSpace, displayID](int n) {
        if (alive.expired())
            return true;
        return self->retryWindowActivation(descriptor, n, requiredSpace, displayID);
    };
    // When the last retry has failed, the record is cleared so that a later activation of the same
    // application by other means is not credited to this window.
    auto didExhaust = [self, alive = m_lifetime, generation] {
        if (!alive.expired() && self->m_activatingWindow && self->m_activatingWindow->generation == generation)
            self->m_activatingWindow.reset();
    };
    activationRetry().retry(generation, intervals, std::move(attempt), std::move(didExhaust));
    return true;
}

bool WindowActivationCoordinator::retryWindowActivation(const WindowDescriptor &descriptor, int attempt,
                                                        std::optional<std::int64_t> requiredSpace,
                                                        std::optional<std::uint32_t> displayID)
{
    // Switched off meanwhile: done, without another attempt or event.
    if (!m_preferences.masterEnabled.value())
        return true;
    // Both caches are dropped before each retry; otherwise the lookup could return the same state
    // that made the previous attempt fail.
    m_host.invalidateCachedCGWindowMetadata();
    m_host.invalidateCachedRunningApplications();
    const std::optional<WindowDescriptor> current = m_host.currentDescriptor(descriptor);
    // A window that cannot be found counts as a failed attempt, not as the end, so the remaining
    // retries still run.
    if (!current) {
        diagnoseWindowUnavailable(descriptor, attempt);
        return false;
    }
    return performWindowActivationAttempt(*current, attempt, requiredSpace, displayID);
}

// Carries out one attempt and reports whether the window is now in front and focused. The first
// call comes from activate() with attempt 0, later ones through retryWindowActivation. False asks
// for another try.
bool WindowActivationCoordinator::performWindowActivationAttempt(const WindowDescriptor &current, int attempt,
                                                                 std::optional<std::int64_t> requiredSpace,
                                                                 std::optional<std::uint32_t> displayID)
{
    // After a move into the current Space, only once the window is there and the display shows it.
    if (requiredSpace) {
        // A Space that cannot be read gives an empty optional, which differs from requiredSpace
        // and so counts as not there yet. This wait returns without a diagnostic event.
        if (!current.element || !current.windowID || !displayID
            || m_spaceMembership.currentDesktopSpace(*displayID) != requiredSpace
            || !m_spaceMembership.isWindowOnSpace(*current.windowID, *requiredSpace))
            return false;
    }

    const std::int32_t pid = current.processIdentifier;
    const std::optional<Platform::RunningApplication> application = m_workspace.application(pid);
    if (!application || application->isTerminated) {
        QMap<QString, QString> details = commonDetails(current, attempt);
        details.insert(QStringLiteral("result"), QStringLiteral("application_unavailable"));
        m_host.diagnose(activationEvent, std::move(details));
        return false;
    }
    // Unhiding comes before the window writes below, because the windows of a hidden application
    // are not on screen.
    if (application->isHidden)
        m_workspace.unhide(pid);

    const AXElement applicationElement = m_accessibility.applicationElement(pid);
    // Without an accessibility element there is nothing to raise or focus, so the attempt goes
    // through the Space instead. Once a retry's lookup returns an element, the writes below are
    // used.
    if (!current.element)
        return activateSpaceCarrying(current, applicationElement, attempt);

    // Every write is made whatever the ones before it answered; the verification decides.
    const AXElement window = *current.element;
    const AccessibilityElement windowElement(m_accessibility, window);
    const AccessibilityElement app(m_accessibility, applicationElement);
    // The window is restored first, then made main and focused before its application comes
    // forward. After the activation it is raised and focused again, which covers an application
    // that brought up a different window of its own.
    const AXError unminimizeError = windowElement.setBool(false, AX::minimized);
    const AXError mainError = windowElement.setBool(true, AX::main);
    const AXError appFocusError = m_accessibility.setAttributeValue(applicationElement, AX::focusedWindow, window);
    const AXError frontmostError = app.setBool(true, AX::frontmost);
    const bool activationAccepted = m_workspace.activate(pid);
    const AXError raiseError = m_host.raise(window);
    const AXError windowFocusError = windowElement.setBool(true, AX::focused);
    const AXError finalAppFocusError = m_accessibility.setAttributeValue(applicationElement, AX::focusedWindow, window);

    // The result is read back from the system instead of being taken from the error codes: a write
    // may report success without effect, or fail although the window is already where it should
    // be.
    const bool isApplicationFrontmost = m_workspace.frontmostApplication() == pid;
    const bool isTargetFocusedWindow = focusedWindowOf(applicationElement) == window;
    const bool succeeded = !WindowActivationRetryPolicy::shouldRetry(isApplicationFrontmost, isTargetFocusedWindow);

    // The event is sent for successes and failures alike, with the answer of each write, so that a
    // refused step can be told apart from one that was accepted but had no effect.
    QMap<QString, QString> details = commonDetails(current, attempt);
    details.insert(QStringLiteral("activation_accepted"), boolean(activationAccepted));
    details.insert(QStringLiteral("app_focus_error"), decimal(appFocusError));
    details.insert(QStringLiteral("final_app_focus_error"), decimal(finalAppFocusError));
    details.insert(QStringLiteral("frontmost"), boolean(isApplicationFrontmost));
    details.insert(QStringLiteral("frontmost_error"), decimal(frontmostError));
    details.insert(QStringLiteral("main_error"), decimal(mainError));
    details.insert(QStringLiteral("raise_error"), decimal(raiseError));
    details.insert(QStringLiteral("target_focused"), boolean(isTargetFocusedWindow));
    details.insert(QStringLiteral("unminimize_error"), decimal(unminimizeError));
    details.insert(QStringLiteral("window_focus_error"), decimal(windowFocusError));
    m_host.diagnose(activationEvent, std::move(details));
    return succeeded;
}

// Handles a window known without an accessibility element, by getting its Space shown. It reports
// failure on every path, which leaves the confirmation to a later retry.
bool WindowActivationCoordinator::activateSpaceCarrying(const WindowDescriptor &current, AXElement applicationElement,
                                                        int attempt)
{
    // The menu press on the first and the third attempt only: pressing on every retry would
    // keep the system switching Space while it is still on its way.
    QString menuAction = QStringLiteral("not_attempted");
    if (attempt == 0 || attempt == 2) {
        // The Space is switched directly only when the menu press fails, so the two ways do not
        // both act in one attempt.
        const bool pressed = m_host.activateWindowThroughMenu(current, applicationElement);
        menuAction = pressed ? QStringLiteral("pressed") : QStringLiteral("failed");
        if (!pressed)
            showSpaceOf(current);
    }
    // Unlike the menu press, bringing the application forward is repeated on each attempt that
    // comes this way.
    const AXError frontmostError =
        AccessibilityElement(m_accessibility, applicationElement).setBool(true, AX::frontmost);
    const bool activationAccepted = m_workspace.activate(current.processIdentifier);

    QMap<QString, QString> details = commonDetails(current, attempt);
    details.insert(QStringLiteral("result"), QStringLiteral("awaiting_space_switch"));
    details.insert(QStringLiteral("activation_accepted"), boolean(activationAccepted));
    details.insert(QStringLiteral("frontmost_error"), decimal(frontmostError));
    details.insert(QStringLiteral("menu_action"), menuAction);
    m_host.diagnose(activationEvent, std::move(details));
    // Done only once a retry finds the window with an element on the Space now shown.
    return false;
}

void WindowActivationCoordinator::showSpaceOf(const WindowDescriptor &current)
{
    // Where the platform can switch Space itself (X11 desktops), it does instead of the menu.
    if (!current.windowID)
        return;
    // Only a window placed on one particular Space gives a target to switch to; for the other
    // kinds of placement nothing is done.
    const WindowSpacePlacement placement = m_spaceMembership.placement(*current.windowID);
    if (placement.kind != WindowSpacePlacement::Kind::space)
        return;
    // The event keeps its menu_action; the switch that did the menu's work is told here.
    if (m_windowServer.showSpace(placement.spaceID).value_or(false)) {
        // Logged only when the switch is confirmed; an empty answer is treated as a refusal.
        m_host.logWindowing(
            LogLevel::info,
            QStringLiteral("showed desktop %1 to activate window %2").arg(placement.spaceID).arg(*current.windowID));
    }
}

// Uses the descriptor that was searched for, since the lookup returned nothing newer to report.
void WindowActivationCoordinator::diagnoseWindowUnavailable(const WindowDescriptor &descriptor, int attempt)
{
    QMap<QString, QString> details = commonDetails(descriptor, attempt);
    details.insert(QStringLiteral("result"), QStringLiteral("window_unavailable"));
    m_host.diagnose(activationEvent, std::move(details));
}

// The result may be empty, and an empty optional equals no window, so an unreadable focus makes
// the check after an attempt come out as not focused.
std::optional<AXElement> WindowActivationCoordinator::focusedWindowOf(AXElement application)
{
    return AccessibilityElement(m_accessibility, application).elementAttribute(AX::focusedWindow);
}

// Records which window came forward with an application and prepares for its next use. If
// activate() was pursuing a window of this process, that window is taken; otherwise the window
// list is asked.
void WindowActivationCoordinator::noteApplicationActivation(std::int32_t processIdentifier)
{
    m_host.switcherHistory().noteApplicationActivation(processIdentifier);
    std::optional<std::uint32_t> windowID;
    if (m_activatingWindow && m_activatingWindow->processIdentifier == processIdentifier) {
        windowID = m_activatingWindow->windowID;
    } else {
        // Read now: the application has just come forward, so a cached list shows the old order.
        // Read only as far as its front window, which is near the front of the list.
        namespace Option = Platform::WindowListOption;
        // The first match is the application's front window, because the list runs from front to
        // back. Layer 0 holds ordinary windows, which leaves out menus and floating panels.
        const std::optional<CGWindowListEntry> front = CGWindowListEntry::first(
            m_windowServer, Option::onScreenOnly | Option::excludeDesktopElements, [&](const CGWindowListEntry &entry) {
                return entry.processIdentifier == processIdentifier && entry.layer == 0;
            });
        if (front)
            windowID = front->id;
    }
    // The record serves one application activation. It is cleared even when a different
    // application came forward, so it cannot be matched to some later, unrelated change.
    m_activatingWindow.reset();
    const bool masterEnabled = m_preferences.masterEnabled.value();
    const bool animationsEnabled = m_preferences.windowAnimationsEnabled.value();
    // With neither a recorded window nor one on screen, only the application's own activation is
    // noted and no capture is prepared.
    if (windowID) {
        m_host.switcherHistory().noteWindowActivation(*windowID);
        if (WindowActivationPreparationPolicy::shouldPrewarmCapture(masterEnabled, animationsEnabled))
            m_host.prewarmCapture(*windowID);
    }
    // Resolved ahead of the first shortcut, on a later turn so that the activation itself stays quick.
    if (WindowActivationPreparationPolicy::shouldPrepareNativeTiling(masterEnabled, animationsEnabled,
                                                                     m_preferences.preferNativeWindowTiling.value())) {
        // The host is captured as a plain pointer, so the token is checked before it is used: the
        // task may run after the activation code has been torn down.
        m_scheduler.after(0, [host = &m_host, alive = m_lifetime, processIdentifier] {
            if (!alive.expired())
                host->prepareNativeTiling(processIdentifier);
        });
    }
}

} // namespace Vorazar
