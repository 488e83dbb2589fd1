// The menu target: the window of another application that a menu-bar action would arrange while
// the menu-bar window is open; window actions, the status rules and shortcut capture.

#include "App/AppController.h"

#include "App/MenuTargetApplication.h"
#include "Preferences/PermissionService.h"
#include "Core/Input/AppControllerLifecycleService.h"
#include "Core/Windows/WindowManagerService.h"
#include "Features/Diagnostics/IssueDemoRecorderInterface.h"
#include "Features/EdgeSnap/SystemOptionDragTiling.h"
#include "Features/MenuBar/MenuActionCompletionRequest.h"
#include "Features/MenuBar/MenuScanPublication.h"
#include "Platform/Workspace.h"
#include "Preferences/PreferencesStore.h"
#include "Shared/Completion.h"
#include "Shared/Scheduler.h"

#include <utility>

namespace Vorazar {

// The one running coalesced scan: its identifier, its cancel, and its end for the waiters.
struct AppController::MenuScanTask {
    // Copied from m_currentMenuScanID when the task starts. At its end the task compares the two
    // to learn whether m_menuScanTask still refers to it.
    std::uint64_t id = 0;
    std::stop_source stop;
    // Resolved when the task ends, cancelled or not, so a waiter in refreshMenuTargetAsync() is
    // released but cannot tell a finished scan from a stopped one.
    Completion<> finished;
};

namespace {

// An action that isWindowTiling() does not accept counts as a layout, so a new kind of action
// falls under the layouts switch by default.
ProductFeature featureOf(WindowAction action)
{
    return isWindowTiling(action) ? ProductFeature::tiling : ProductFeature::layouts;
}

} // namespace

// --- Status ----------------------------------------------------------------------------------

SettingsOperationalStatus AppController::operationalStatus() const
{
    return resolveOperationalStatus(m_preferences->masterEnabled.value(), m_permissions->accessibilityGranted.value());
}

MenuBarPresentation AppController::menuBarPresentation() const
{
    return MenuBarPresentations::resolve(m_issueDemo->isRecording(), operationalStatus());
}

// Stricter than perform(): the status is resolved from the master switch and the Accessibility
// grant together, while perform() leaves the grant to the window service.
bool AppController::canPerformActions() const
{
    return !isTerminating.value() && operationalStatus() == SettingsOperationalStatus::running;
}

bool AppController::canPerform(WindowAction action) const
{
    return canPerformActions() && isFeatureAvailable(featureOf(action));
}

bool AppController::isFeatureAvailable(ProductFeature feature) const
{
    return featureAvailability.value().isAvailable(feature);
}

bool AppController::accessibilityGranted() const { return m_permissions->accessibilityGranted.value(); }

bool AppController::screenRecordingGranted() const { return m_permissions->screenRecordingGranted.value(); }

void AppController::openAccessibilitySettings() { m_permissions->openAccessibilitySettings(); }

void AppController::openScreenRecordingSettings() { m_permissions->openScreenRecordingSettings(); }

bool AppController::userGrantsPermissions() const { return m_permissions->userGrantsPermissions(); }

bool AppController::systemTilesOptionDrags() const { return m_optionDragTiling && m_optionDragTiling->isEnabled(); }

std::optional<Platform::WindowManagerEdgeTiling> AppController::windowManagerEdgeTiling() const
{
    return m_desktopWindowManager ? m_desktopWindowManager->edgeTiling() : std::nullopt;
}

// --- Window actions --------------------------------------------------------------------------

void AppController::perform(WindowAction action)
{
    // Accessibility is not tested here: the window service answers for it.
    if (isTerminating.value() || !m_preferences->masterEnabled.value() || !isFeatureAvailable(featureOf(action)))
        return;
    // Raised before the request below is captured, so the request carries the new number. A scan
    // that began at generation 4 finds 5 when it returns and keeps the action on display instead
    // of its own older finding.
    ++m_menuLayoutGeneration;

    // The menu shows the chosen layout as active at once.
    const auto &target = menuTarget.value();
    // A tiling action leaves the active mark as it is, and without a target there is nothing to
    // mark.
    if (isWindowLayout(action) && target) {
        auto updated = target->withActiveAction(action);
        if (updated != *target)
            menuTarget = std::move(updated);
    }

    // The same snapshot is taken now and again at completion. shouldRefresh() gets both, so it can
    // notice that the menu session, the layout generation or the target process changed while the
    // action ran.
    const auto currentRequest = [](const AppController &controller) {
        const auto &current = controller.menuTarget.value();
        return MenuActionCompletionRequest{controller.m_menuSessionGeneration, controller.m_menuLayoutGeneration,
                                           current ? std::optional(current->processIdentifier) : std::nullopt};
    };
    const MenuActionCompletionRequest request = currentRequest(*this);
    // The callback may run after the controller is gone, so it holds a guarded pointer and tests
    // it before it touches any member.
    QPointer<AppController> controller(this);
    m_windowManager->perform(
        action, WindowTransitionFallbackMode::sampledAX, [controller, request, currentRequest](bool success) {
            if (!controller)
                return;
            if (request.shouldRefresh(success, currentRequest(*controller), controller->isMenuOpen()))
                controller->refreshMenuTarget();
        });
}

// --- Opening and closing the menu ------------------------------------------------------------

bool AppController::isMenuOpen() const
{
    // The window service skips this process exactly while the menu-bar window is open.
    return m_windowManager->excludesOwnProcess();
}

// Keeps this application from being picked as its own target when it is the frontmost one.
bool AppController::isOwnProcess(const MenuTargetApplication &application) const
{
    return application.processIdentifier() == m_workspace.currentProcessIdentifier();
}

// Stands in until a scan delivers: name and icon are known at once, while the window title and the
// active action stay empty.
MenuTarget AppController::placeholderTarget(const MenuTargetApplication &application) const
{
    return MenuTarget{application.processIdentifier(), application.localizedName().value_or(menuTargetFallbackAppName),
                      std::nullopt, application.icon(), std::nullopt};
}

void AppController::publishTileableCount(int count)
{
    if (tileableWindowCount.value() != count)
        tileableWindowCount = count;
}

// Opens a menu session. The new generation makes a scan of an earlier session stop at its next
// check. The own-process exclusion must be set before refreshMenuTarget(), because isMenuOpen()
// reads that very flag and the refresh would otherwise return without doing anything.
void AppController::prepareMenuTarget()
{
    ++m_menuSessionGeneration;
    publishTileableCount(0);
    m_permissions->refresh();
    m_windowManager->setExcludesOwnProcess(true);
    refreshMenuTarget();
}

// Closes the menu session. Both counters move before the cancel, because the cancelled task may
// resume inside it and then reads them.
void AppController::releaseMenuTarget()
{
    ++m_menuSessionGeneration;
    // Disowns the running task: if task 7 is active the counter becomes 8, so 7 no longer matches
    // at its end and it leaves the handle alone. The next opening starts task 9.
    ++m_currentMenuScanID;
    cancelMenuScanTask();
    m_menuScanNeedsRerun = false;
    m_windowManager->setPreferredTargetProcessIdentifier(std::nullopt);
    m_windowManager->setExcludesOwnProcess(false);
    // The remembered application survives to the next opening.
    menuTarget = std::nullopt;
    publishTileableCount(0);
}

// --- The target application ------------------------------------------------------------------

void AppController::refreshMenuTarget()
{
    if (!isMenuOpen())
        return;

    // The remembered application wins over the frontmost one for as long as it lives. The
    // placeholder is set only when nothing is displayed, so a repeated refresh does not blank a
    // title and action already found.
    if (m_lastForegroundApplication && !m_lastForegroundApplication->isTerminated()) {
        m_windowManager->setPreferredTargetProcessIdentifier(m_lastForegroundApplication->processIdentifier());
        if (!menuTarget.value())
            menuTarget = placeholderTarget(*m_lastForegroundApplication);
        requestMenuTargetRefresh();
        return;
    }

    // The lookup is optional; without it there is no candidate and the target is cleared below.
    auto frontmost = m_frontmostApplication ? m_frontmostApplication() : nullptr;
    if (frontmost && !isOwnProcess(*frontmost)
        && frontmost->activationPolicy() == Platform::ActivationPolicy::regular) {
        // No scan is requested on this path, because adopting an application brings its own
        // refresh.
        rememberForegroundApplication(std::move(frontmost));
        return;
    }

    // No candidate is left, so the target and count are cleared. The scan still requested here
    // runs on a later turn, finds no living remembered application and looks at the frontmost one
    // once more through retireForegroundApplication().
    m_windowManager->setPreferredTargetProcessIdentifier(std::nullopt);
    if (menuTarget.value())
        menuTarget = std::nullopt;
    publishTileableCount(0);
    requestMenuTargetRefresh();
}

void AppController::retireForegroundApplication()
{
    // The process identifier is noted before the application is dropped, because the frontmost
    // lookup below may still report the one being retired.
    std::optional<std::int32_t> retired;
    if (m_lastForegroundApplication)
        retired = m_lastForegroundApplication->processIdentifier();
    m_lastForegroundApplication = nullptr;
    // With the menu closed, forgetting the application is enough; a replacement is looked for only
    // while a target is on display.
    if (!isMenuOpen())
        return;

    auto frontmost = m_frontmostApplication ? m_frontmostApplication() : nullptr;
    // If process 412 is retired and the lookup still answers 412, the candidate is refused and the
    // target is cleared rather than adopted again.
    if (frontmost && !isOwnProcess(*frontmost) && (!retired || frontmost->processIdentifier() != *retired)
        && frontmost->activationPolicy() == Platform::ActivationPolicy::regular && !frontmost->isTerminated()) {
        rememberForegroundApplication(std::move(frontmost));
        return;
    }

    m_windowManager->setPreferredTargetProcessIdentifier(std::nullopt);
    menuTarget = std::nullopt;
    publishTileableCount(0);
}

// --- Coalesced scans -------------------------------------------------------------------------

void AppController::cancelMenuScanTask()
{
    // Released first and kept alive here: stopping may resume the task at once, and it ends
    // before request_stop() returns.
    const std::shared_ptr<MenuScanTask> task = std::exchange(m_menuScanTask, nullptr);
    if (task)
        task->stop.request_stop();
}

// At most one scan task is current. Requests that arrive while it runs only raise a flag, so three
// of them during one pass cost a single further pass, not three.
void AppController::requestMenuTargetRefresh()
{
    if (!isMenuOpen())
        return;
    if (m_menuScanTask) {
        m_menuScanNeedsRerun = true;
        return;
    }
    startMenuScanTask();
}

// Lets the caller wait for a scan that covers this request. Joining a running task also asks for a
// rerun, since its present pass may have read the state before the request was made.
QCoro::Task<> AppController::refreshMenuTargetAsync()
{
    if (!isMenuOpen())
        co_return;
    std::shared_ptr<MenuScanTask> task = m_menuScanTask;
    if (task)
        m_menuScanNeedsRerun = true;
    else
        task = startMenuScanTask();
    const Completion<> finished = task->finished;
    co_await finished;
}

std::shared_ptr<AppController::MenuScanTask> AppController::startMenuScanTask()
{
    auto task = std::make_shared<MenuScanTask>();
    task->id = ++m_currentMenuScanID;
    // Stored before the coroutine is called, so that requests made meanwhile see a running scan
    // and the task finds its own handle to clear.
    m_menuScanTask = task;
    runMenuScanTask(QPointer<AppController>(this), task, m_menuSessionGeneration);
    return task;
}

// Takes a guarded pointer instead of relying on the controller, which may be destroyed during
// either wait. Before the first wait the controller must exist, as its scheduler is used
// unchecked.
QCoro::Task<> AppController::runMenuScanTask(QPointer<AppController> controller, std::shared_ptr<MenuScanTask> task,
                                             std::uint64_t generation)
{
    // A new task: it begins on a later turn, after the request that started it has returned.
    const std::stop_token token = task->stop.get_token();
    auto turn = controller->m_scheduler.sleep(0, token);
    co_await turn;

    if (controller && !token.stop_requested()) {
        auto scan = controller->performCoalescedMenuScan(generation, token);
        co_await scan;
    }
    // A task cancelled by the menu's closing must not clear a newer task's handle.
    if (controller && controller->m_currentMenuScanID == task->id)
        controller->m_menuScanTask = nullptr;
    // Comes after the handle is cleared: a waiter that resumes here and asks for another refresh
    // then starts a new task, instead of raising the rerun flag on one that has already left its
    // loop.
    task->finished.resolve();
}

// Each pass scans the remembered application, publishes the result and goes round again only if a
// request came in meanwhile or the application changed.
QCoro::Task<> AppController::performCoalescedMenuScan(std::uint64_t generation, std::stop_token token)
{
    QPointer<AppController> self(this);
    // The frame keeps its own scanner, so the scan outlives the controller safely.
    const MenuTargetScan scanner = m_scanMenuTarget;

    while (!token.stop_requested()) {
        // Cleared at the start of a pass, not at its end, so a request that arrives during the
        // scan survives until the check at the bottom.
        m_menuScanNeedsRerun = false;
        if (m_menuSessionGeneration != generation || !isMenuOpen())
            co_return;

        // This copy keeps the application object alive across the wait, even if the controller
        // remembers another one by then; its name and icon are read afterwards.
        const std::shared_ptr<MenuTargetApplication> application = m_lastForegroundApplication;
        if (!application || application->isTerminated()) {
            // Retiring may adopt another application, whose refresh asks for a rerun.
            retireForegroundApplication();
            if (m_menuScanNeedsRerun)
                continue;
            co_return;
        }

        const std::int32_t processIdentifier = application->processIdentifier();
        const double snapGap = m_preferences->snapGap.value();
        // Noted before the wait, to be compared after it. An action performed during the scan
        // makes the two differ.
        const std::uint64_t layoutGeneration = m_menuLayoutGeneration;
        auto scan = scanner(processIdentifier, snapGap, token);
        const MenuTargetScanResult result = co_await scan;

        // Stale: the controller, the task, the session or the open menu went away meanwhile.
        if (!self || token.stop_requested() || m_menuSessionGeneration != generation || !isMenuOpen())
            co_return;
        // The result belongs to an application that is no longer the target, so it is dropped. If
        // the scan was for process 300 and 412 is remembered now, the next pass scans 412; an
        // application that ended is retired at the top of the loop.
        if (!m_lastForegroundApplication || m_lastForegroundApplication->processIdentifier() != processIdentifier
            || m_lastForegroundApplication->isTerminated())
            continue;

        // A menu action, an applied layout, an animation or a rerun pending keeps the action on
        // display.
        const bool keepDisplayed = m_windowManager->isFrameAnimationActive()
            || m_menuLayoutGeneration != layoutGeneration || m_menuScanNeedsRerun;
        const auto &current = menuTarget.value();
        const auto activeAction = MenuScanPublication::activeAction(
            result.detectedAction, current ? current->activeAction : std::nullopt, keepDisplayed);
        MenuTarget target{processIdentifier, application->localizedName().value_or(menuTargetFallbackAppName),
                          result.windowTitle, application->icon(), activeAction};
        if (!current || *current != target)
            menuTarget = std::move(target);
        publishTileableCount(result.tileableCount);

        // A rerun is honoured only within the same session; a newer session starts a task of its
        // own.
        if (!m_menuScanNeedsRerun || m_menuSessionGeneration != generation)
            co_return;
    }
}

// --- Shortcut capture ------------------------------------------------------------------------

void AppController::setShortcutCaptureActive(bool active)
{
    shortcutRecorderActive = active;
    reconcileShortcutCapture();
}

void AppController::setOnboardingShortcutPracticeActive(bool active)
{
    m_onboardingShortcutPracticeActive = active;
    reconcileShortcutCapture();
}

// Two independent reasons hold the capture, and the services are told only when the combined
// answer flips. If the recorder closes while onboarding practice is still active, the answer stays
// true and neither service is called.
void AppController::reconcileShortcutCapture()
{
    const bool active = shortcutRecorderActive.value() || m_onboardingShortcutPracticeActive;
    if (active == isCapturingShortcut.value())
        return;
    isCapturingShortcut = active;
    m_hotKeys->setShortcutCaptureActive(active);
    m_keyboardEventTap->setShortcutCaptureActive(active);
}

} // namespace Vorazar
