/*
 * Runs the window switcher's panel from opening to activation, closing or quitting of a window.
 * show() and showCurrentApplication() collect windows for presentSwitcher(), which fills the
 * model, places the panel and starts the captures; hide() stops the work and resets the model.
 * List changes during a session go through applyVisibleWindowsMutation(), which ends the session
 * below two windows. The coroutines carry a lifetime token and a stop token, and those bound to a
 * session its generation as well; they check these after waiting, so results for an ended session
 * are dropped.
 */
#include "Features/WindowSwitcher/Controller/WindowSwitcherController.h"

#include "Core/Overlays/LayerHost.h"
#include "Core/Overlays/LayerTimingCurve.h"
#include "Core/Overlays/OverlayPanel.h"
#include "Core/Overlays/OverlayPanelFactory.h"
#include "Core/Previews/WindowFullPreviewController.h"
#include "Core/Previews/WindowFullPreviewPlacement.h"
#include "Core/Windows/ScreenGeometry.h"
#include "Core/Windows/Activation/WindowActivationCoordinator.h"
#include "Core/Windows/WindowApplication.h"
#include "Core/Windows/WindowManagerService.h"
#include "Core/Windows/Inventory/WindowSwitcherCollection.h"
#include "Features/WindowSwitcher/SwitcherPriorityPolicy.h"
#include "Features/WindowSwitcher/Views/SwitcherIconColor.h"
#include "Features/WindowSwitcher/Views/WindowSwitcherView.h"
#include "Features/WindowSwitcher/WindowSwitcherLayout.h"
#include "Platform/DisplayLink.h"
#include "Platform/OverlayWindows.h"
#include "Preferences/PreferencesStore.h"

#include <QSet>

#include <algorithm>

namespace Vorazar {

namespace {

// presentSwitcher() and updatePanelFrame() must use the same key, or a running resize would not be
// found and removed.
const QString switcherPanelFrameKey = QStringLiteral("frame");

// These coroutines are free functions because a coroutine keeps its parameters in its own frame. A
// lambda's captures stay in the closure, which may be gone when the coroutine resumes. The service
// is held by pointer and must outlive the wait.
QCoro::Task<QHash<QString, QImage>> switcherLiveSnapshots(WindowManagerService *service,
                                                          QList<WindowDescriptor> windows, Size size)
{
    co_return co_await service->snapshots(std::move(windows), size);
}

QCoro::Task<std::optional<QImage>> switcherLiveSnapshot(WindowManagerService *service, WindowDescriptor window,
                                                        Size size)
{
    co_return co_await service->snapshot(std::move(window), size);
}

QCoro::Task<> switcherLivePreparation(WindowManagerService *service) { co_await service->prepareThumbnailCapture(); }

// One application's windows: those of every process of the application the process belongs
// to (see WindowApplication).
QList<WindowDescriptor>
switcherApplicationWindows(std::int32_t processIdentifier,
                           const std::function<QList<WindowDescriptor>(std::optional<std::int32_t>)> &windowsOf)
{
    QList<WindowDescriptor> own = windowsOf(processIdentifier);
    const WindowApplication application = WindowApplication::of(processIdentifier, own);
    // Without an application name there is nothing to match other processes by, so the process's
    // own windows are the answer.
    if (!application.name())
        return own;
    // The full list gives one order across processes. If process 10 owns A and B, process 11 of
    // the same application owns C and the full list runs A, C, B, that order is returned. Without
    // C, the list read for process 10 alone is returned.
    const QList<WindowDescriptor> every = windowsOf(std::nullopt);
    QList<WindowDescriptor> windows;
    for (const WindowDescriptor &window : every)
        if (application.contains(window))
            windows.append(window);
    // Only that process's own windows: its own order.
    const bool others = std::any_of(windows.cbegin(), windows.cend(), [&](const WindowDescriptor &w) {
        return w.processIdentifier != processIdentifier;
    });
    return others ? windows : own;
}

QList<QString> switcherIDs(const QList<WindowDescriptor> &windows)
{
    QList<QString> ids;
    ids.reserve(windows.size());
    for (const auto &window : windows)
        ids.append(window.id);
    return ids;
}

} // namespace

// The functions made here keep the service pointer and a reference to the scheduler, so both must
// outlive the environment and the controller that takes it.
WindowSwitcherController::Environment WindowSwitcherController::Environment::live(WindowManagerService &windowManager,
                                                                                  Scheduler &scheduler,
                                                                                  std::function<bool()> reduceMotion)
{
    WindowManagerService *service = &windowManager;
    Environment environment;
    environment.initialWindows = [service](std::optional<std::int32_t> pid) {
        if (!pid)
            return service->switcherWindows(std::nullopt);
        return switcherApplicationWindows(
            *pid, [service](std::optional<std::int32_t> p) { return service->switcherWindows(p); });
    };
    // Used by windows() when a one-application session reads its list again after a close or quit;
    // the opening list comes from initialWindows.
    environment.candidates = [service](std::int32_t pid) {
        return switcherApplicationWindows(
            pid, [service](std::optional<std::int32_t> p) { return service->switcherWindowCandidates(p); });
    };
    environment.activate = [service](const WindowDescriptor &window) {
        return service->activation().activate(window, WindowActivationSpace::original, std::nullopt);
    };
    environment.close = [service](const WindowDescriptor &window) { return service->close(window); };
    environment.quit = [service](const WindowDescriptor &window) { return service->quitApplication(window); };
    environment.isAvailable = [service](const WindowDescriptor &window) {
        return service->currentDescriptor(window).has_value();
    };
    environment.snapshot = [service](WindowDescriptor window, Size size) {
        return switcherLiveSnapshot(service, std::move(window), size);
    };
    environment.snapshots = [service](QList<WindowDescriptor> windows, Size size) {
        return switcherLiveSnapshots(service, std::move(windows), size);
    };
    environment.cachedSnapshots = [service](const QList<WindowDescriptor> &windows, Size size, double maximumAge) {
        return service->cachedSnapshots(windows, size, maximumAge);
    };
    environment.prepareCapture = [service] { return switcherLivePreparation(service); };
    environment.sleep = [&scheduler](double seconds, std::stop_token token) {
        return scheduler.sleep(seconds, std::move(token));
    };
    environment.reduceMotion = reduceMotion ? std::move(reduceMotion) : std::function<bool()>([] { return false; });
    environment.thumbnailRefreshDelay = [&scheduler](std::stop_token token) {
        return scheduler.sleep(thumbnailRefreshInterval, std::move(token));
    };
    return environment;
}

WindowSwitcherController::WindowSwitcherController(Environment environment, PreferencesStore &preferences,
                                                   System system, std::unique_ptr<OverlayPanel> panel,
                                                   std::unique_ptr<WindowFullPreviewController> fullPreview)
    : m_preferences(preferences)
    , m_system(std::move(system))
    , m_panel(panel ? std::move(panel) : OverlayPanelFactory::make(m_system.overlays, true, panelLevel))
    , m_environment(std::move(environment))
    , m_fullPreview(std::move(fullPreview))
    , m_iconColors(std::make_unique<SwitcherIconColorCache>())
{
    // An environment not made by live() may leave this empty, and applyVisibleWindowsMutation()
    // calls it without a check.
    if (!m_environment.reduceMotion)
        m_environment.reduceMotion = [] { return false; };
    // Builds a preview controller if none was passed in and the capture, window server and
    // accessibility services are all there. Otherwise m_fullPreview stays null, which is why its
    // users check it first. Geometry and placement are members so that they live as long as the
    // preview built from them.
    if (!m_fullPreview && m_system.fullPreviewCapture && m_system.windowServer && m_system.accessibility) {
        m_fullPreviewGeometry = std::make_unique<ScreenGeometry>(m_system.displays, m_system.windowServer);
        m_fullPreviewPlacement = std::make_unique<WindowFullPreviewDefaultPlacement>(
            *m_system.windowServer, *m_system.accessibility, *m_fullPreviewGeometry);
        const Platform::Displays *displays = &m_system.displays;
        m_fullPreview = std::make_unique<WindowFullPreviewController>(
            m_panel->level(), m_system.overlays,
            WindowFullPreviewController::Environment::standard(*m_system.fullPreviewCapture, *m_fullPreviewPlacement,
                                                               m_system.scheduler),
            [displays](std::uint32_t displayID) { return ScreenGeometry(*displays).screen(displayID); });
    }

    m_panel->setAnimationBehavior(OverlayAnimationBehavior::none);
    SwitcherCardEnvironment cards{m_system.keyboardLayout};
    cards.preferences = &m_preferences;
    cards.iconColors = m_iconColors.get();
    cards.scheduler = &m_system.scheduler;
    cards.reduceMotion = m_environment.reduceMotion;
    cards.rootPixels = true;
    cards.backdropBlurs = [overlays = &m_system.overlays] { return overlays->blursBehind(); };
    // The token is copied into each callback, because a callback that outlives the controller
    // could not read m_lifetime through `this`. Only after the token shows the controller alive is
    // the member function called.
    Lifetime::Token alive = m_lifetime;
    auto guarded = [this, alive](void (WindowSwitcherController::*operation)(const WindowDescriptor &)) {
        return [this, alive, operation](const WindowDescriptor &window) {
            if (!alive.expired())
                (this->*operation)(window);
        };
    };
    m_view =
        new WindowSwitcherView(m_model, m_preferences,
                               WindowSwitcherView::Callbacks{guarded(&WindowSwitcherController::selectFromPointer),
                                                             guarded(&WindowSwitcherController::activateFromPointer),
                                                             guarded(&WindowSwitcherController::close)},
                               cards);
    m_panel->setContentWidget(m_view);
    m_panel->setAcceptsMouseMovedEvents(true);
    m_host = std::make_unique<LayerHost>(*m_panel, m_system.scheduler, Platform::DisplayLink::fallbackFramesPerSecond);
    // The window server builds the panel's surface now, not on the first press.
    m_panel->orderOnceInvisibly();

    // dropFirst() leaves out the first value, so this reacts to later changes. Switching the
    // preference off hides a shown preview at once; switching it on takes effect at the next
    // updateFullPreview().
    m_fullPreviewPreferenceSubscription =
        m_preferences.switcherFullWindowPreview.publisher().dropFirst().subscribe([this, alive](const bool &on) {
            if (!on && !alive.expired() && m_fullPreview)
                m_fullPreview->hide(false);
        });
}

WindowSwitcherController::~WindowSwitcherController()
{
    m_lifetime.end(); // tasks resumed by the stops below find the controller gone
    m_fullPreviewPreferenceSubscription.cancel();
    m_capturePreparationTask.stop();
    m_thumbnailTask.stop();
    m_selectionThumbnailTask.stop();
    m_mutationRefreshTask.stop();
    // The preview and the layer host go before the panel is taken down, since the host was made on
    // that panel and must not outlast it.
    m_fullPreview.reset();
    m_host.reset();
    m_panel->orderOut();
    m_panel->setContentWidget(nullptr);
}

bool WindowSwitcherController::featureOn() const
{
    return m_featureAvailability.isAvailable(ProductFeature::commandTab);
}

bool WindowSwitcherController::isVisible() const { return m_panel->isVisible(); }

bool WindowSwitcherController::isListed(const QString &id) const
{
    const auto &windows = m_model.windows.value();
    return std::any_of(windows.cbegin(), windows.cend(), [&](const WindowDescriptor &w) { return w.id == id; });
}

// --- Wiring ------------------------------------------------------------------------------------

void WindowSwitcherController::setSwitcherShortcuts(const CommandShortcuts &shortcuts)
{
    m_model.switcherShortcuts = shortcuts;
}

void WindowSwitcherController::setFeatureAvailability(const ProductFeatureAvailability &availability)
{
    // Stored before the check, because featureOn() reads this member. Losing the feature ends a
    // running session at once.
    m_featureAvailability = availability;
    if (!featureOn())
        hide();
}

void WindowSwitcherController::prepareForPresentation()
{
    if (!featureOn())
        return;
    runCapturePreparation(m_lifetime, m_capturePreparationTask.replace());
}

QCoro::Task<> WindowSwitcherController::runCapturePreparation(Lifetime::Token alive, std::stop_token stop)
{
    co_await m_environment.prepareCapture();
    // The lifetime comes first, as the members may be gone. A stopped run leaves the task slot
    // alone, because the slot may belong to a newer run by then.
    if (alive.expired() || stop.stop_requested())
        co_return;
    m_capturePreparationTask.clear();
}

// --- Presentation ------------------------------------------------------------------------------

bool WindowSwitcherController::show(bool reverse)
{
    if (!featureOn())
        return false;
    if (presentSwitcher(m_environment.initialWindows(std::nullopt), reverse, Scope::allWindows()))
        return true;
    // A start that fails also ends a session that was already showing, so the old list does not
    // stay up after false is returned.
    hide();
    return false;
}

bool WindowSwitcherController::showCurrentApplication(std::int32_t processIdentifier, bool reverse)
{
    if (!featureOn())
        return false;
    if (presentSwitcher(m_environment.initialWindows(processIdentifier), reverse, Scope::of(processIdentifier)))
        return true;
    hide();
    return false;
}

bool WindowSwitcherController::ordersByPriority(bool reverse, Scope scope) const
{
    // Priority order applies to a forward session over all windows with at least one priority
    // application set. Reverse and one-application sessions keep the order in which the windows
    // came.
    return scope.isAllWindows() && !reverse && !m_preferences.switcherPriorityApps.value().isEmpty();
}

QList<WindowDescriptor> WindowSwitcherController::ordered(QList<WindowDescriptor> windows, bool reverse,
                                                          Scope scope) const
{
    if (!ordersByPriority(reverse, scope))
        return windows;
    return SwitcherPriorityPolicy::orderedWindows(windows, m_preferences.switcherPriorityApps.value(),
                                                  [](const WindowDescriptor &w) {
                                                      return SwitcherWindowKey{w.processIdentifier, w.bundleIdentifier};
                                                  });
}

bool WindowSwitcherController::presentSwitcher(QList<WindowDescriptor> windows, bool reverse, Scope scope)
{
    // With fewer than two windows there is nothing to switch to. This and the screen lookup come
    // before any session state is changed, so a failed start leaves the model and the generation
    // as they were.
    if (!featureOn() || windows.size() < 2)
        return false;
    windows = ordered(std::move(windows), reverse, scope);

    const ScreenGeometry geometry(m_system.displays);
    // The list is already ordered here, so the panel opens on the screen holding the centre of the
    // first card's window. If no screen contains that point, the first screen is used.
    std::optional<Platform::Screen> screen =
        geometry.screenContainingAccessibilityPoint(windows.front().frame.center());
    if (!screen) {
        const auto screens = geometry.screens();
        if (screens.isEmpty())
            return false;
        screen = screens.front();
    }

    // A new number marks results of the previous session as stale: coroutines started earlier
    // compare their own number with this one. Expectations from that session are dropped with its
    // refresh loop.
    ++m_sessionGeneration;
    m_mutationRefreshTask.stop();
    m_pendingMutations.clear();
    m_activeScope = scope;
    // Kept for the session because reconcile() needs it later, when `reverse` is no longer known
    // and the preference may have changed.
    m_preservesPriorityOrder = ordersByPriority(reverse, scope);
    m_model.windows = windows;

    // Forward selects index 1, the second card: for five windows, min(5, 2) - 1 = 1. Reverse
    // within one application selects the last, number 5. Reverse over all windows takes an index
    // counted from zero, and the added 1 turns it into the number selectNumber() expects.
    if (!reverse)
        m_model.selectionIndex = std::min<std::int64_t>(windows.size(), 2) - 1;
    else if (!scope.isAllWindows())
        m_model.selectNumber(windows.size());
    else
        m_model.selectNumber(WindowSwitcherCollection::reverseInitialSelectionIndex(
                                 windows, [](const WindowDescriptor &w) { return w.processIdentifier; })
                             + 1);

    // Hovering is measured from where the pointer is at opening, so selectFromPointer() can tell a
    // real movement from a card appearing under a still pointer.
    if (const auto pointer = m_system.displays.pointerLocation())
        m_pointerSelection.begin(*pointer);
    else
        m_pointerSelection.reset();

    // The selected window first, then the list; the first twelve of that are asked for.
    QList<WindowDescriptor> requested;
    QSet<QString> taken;
    if (const auto selected = m_model.selectedWindow()) {
        requested.append(*selected);
        taken.insert(selected->id);
    }
    // The set keeps the selected window from being asked for twice. With 20 windows and the last
    // one selected, the request is that window followed by the first eleven.
    for (const auto &window : windows) {
        if (requested.size() >= thumbnailBatchLimit)
            break;
        if (!taken.contains(window.id)) {
            requested.append(window);
            taken.insert(window.id);
        }
    }
    QSet<QString> listed;
    for (const auto &window : windows)
        listed.insert(window.id);
    m_model.installCachedThumbnails(
        listed, m_environment.cachedSnapshots(requested, thumbnailSize, cachedThumbnailMaximumAge), requested);

    // A resize still running from an earlier session would go on moving the panel after the frame
    // is set, so it is removed first.
    m_host->removePanelAnimation(switcherPanelFrameKey);
    m_panel->setFrame(WindowSwitcherLayout::panelFrame(windows.size(), screen->visibleFrame), true);
    // The first frame holds the cards and the cached thumbnails, not a fade from empty cards.
    m_view->drawForOpening();
    m_panel->orderFrontRegardless();
    // Only once the panel shows: a capture answered at once (fresh in the cache) resumes inside
    // these calls, and a result for a hidden panel is dropped (the refresh loop with it).
    loadSelectedThumbnailIfNeeded();
    loadThumbnails(requested, thumbnailSize);
    updateFullPreview();
    return true;
}

// --- Selection ---------------------------------------------------------------------------------

void WindowSwitcherController::select(int offset)
{
    if (!isVisible())
        return;
    m_model.selectOffset(offset);
    selectionDidChange();
}

void WindowSwitcherController::selectNumber(int number)
{
    if (!isVisible())
        return;
    m_model.selectNumber(number);
    selectionDidChange();
}

// To be called after the selection or the list has changed: the model does not start captures or
// move the full preview by itself.
void WindowSwitcherController::selectionDidChange()
{
    loadSelectedThumbnailIfNeeded();
    updateFullPreview();
}

void WindowSwitcherController::selectFromPointer(const WindowDescriptor &window)
{
    if (!featureOn() || !isVisible())
        return;
    // A card that slides under a resting pointer (opening, resizing) never takes the selection.
    if (const auto pointer = m_system.displays.pointerLocation()) {
        // Where no pointer position is known, this test is skipped and the hover selects directly.
        if (!m_pointerSelection.shouldSelect(*pointer, pointerHoverThreshold))
            return;
    }
    // Hovering over the card already selected ends here, so small movements within one card do not
    // restart the preview.
    const auto selected = m_model.selectedWindow();
    if (selected && selected->id == window.id)
        return;
    m_model.selectID(window.id);
    selectionDidChange();
}

// --- Activation --------------------------------------------------------------------------------

void WindowSwitcherController::activateSelection()
{
    if (!isVisible())
        return;
    if (const auto selected = m_model.selectedWindow())
        activate(*selected);
}

// The window may have left the list since the caller got it, hence the check. Activation comes
// before hide(), which resets the model.
void WindowSwitcherController::activate(const WindowDescriptor &window)
{
    if (!featureOn() || !isListed(window.id))
        return;
    m_environment.activate(window);
    hide();
}

void WindowSwitcherController::activateFromPointer(const WindowDescriptor &window)
{
    if (!featureOn() || !isVisible() || !isListed(window.id))
        return;
    // A click can end the session while the modifier is still held, so the hook is told before the
    // window is activated and the panel goes. activateSelection() does not call it.
    if (sessionDidEndBeforeModifierRelease)
        sessionDidEndBeforeModifierRelease();
    m_environment.activate(window);
    hide();
}

// --- Close and quit ----------------------------------------------------------------------------

void WindowSwitcherController::closeSelection()
{
    if (!isVisible())
        return;
    if (const auto selected = m_model.selectedWindow())
        close(*selected);
}

void WindowSwitcherController::close(const WindowDescriptor &window)
{
    if (!featureOn() || !isListed(window.id))
        return;
    // The preview is hidden before the request so that it does not show a window on its way out;
    // the last line brings it back if the window stays.
    if (m_fullPreview)
        m_fullPreview->hide(false);
    // True means the request went through, not that the window is gone. The card stays until
    // runMutationRefresh() finds the window missing from a fresh list.
    if (m_environment.close(window)) {
        refreshAfterMutation(WindowSwitcherMutationExpectation::windowClosed(window.id));
        return;
    }
    Lifetime::Token alive = m_lifetime;
    // The request failed because the window no longer exists, so its card is removed directly,
    // without polling. The id is copied first, since `window` may refer to an entry that the
    // removal destroys.
    if (!m_environment.isAvailable(window)) {
        const QString id = window.id;
        applyVisibleWindowsMutation([this, id] { m_model.remove(id); });
        if (alive.expired())
            return;
    }
    updateFullPreview();
}

void WindowSwitcherController::quitSelection()
{
    if (!featureOn() || !isVisible())
        return;
    const auto selected = m_model.selectedWindow();
    if (!selected)
        return;
    if (m_fullPreview)
        m_fullPreview->hide(false);
    // One quit can take several cards with it, so the expectation is tied to the process and not
    // to the selected window. If the quit is refused, the preview hidden above is shown again.
    if (m_environment.quit(*selected))
        refreshAfterMutation(WindowSwitcherMutationExpectation::applicationTerminated(selected->processIdentifier));
    else
        updateFullPreview();
}

QList<WindowDescriptor> WindowSwitcherController::windows(Scope scope) const
{
    if (scope.isAllWindows())
        return m_environment.initialWindows(std::nullopt);
    // Reached when the scope is not all windows, so the application value is set and can be read
    // without a check.
    return m_environment.candidates(*scope.application);
}

void WindowSwitcherController::refreshAfterMutation(WindowSwitcherMutationExpectation expectation)
{
    if (!m_activeScope || !isVisible())
        return;
    // Asking twice to close the same window adds one expectation. Without this test a repeated key
    // press would fill the list with copies.
    if (!m_pendingMutations.contains(expectation))
        m_pendingMutations.append(std::move(expectation));
    if (m_mutationRefreshTask.hasTask())
        return; // the running loop reads the new expectation
    runMutationRefresh(m_lifetime, m_sessionGeneration, *m_activeScope, m_mutationRefreshTask.replace());
}

QCoro::Task<> WindowSwitcherController::runMutationRefresh(Lifetime::Token alive, std::int64_t generation, Scope scope,
                                                           std::stop_token stop)
{
    constexpr auto delays = std::size(mutationRefreshDelaysMilliseconds);
    // Polls until every expectation is met or the session ends; there is no limit on attempts.
    // Once the table of delays is used up, its last entry repeats: with three entries, attempts 0,
    // 1 and 2 use their own, and attempt 5 uses the one at index 2.
    for (std::size_t attempt = 0;; ++attempt) {
        // The first look comes on the next turn, not inside the close or quit that asked for it.
        const std::int64_t delay = mutationRefreshDelaysMilliseconds[std::min(attempt, delays - 1)];
        const SleepResult slept = co_await m_environment.sleep(double(delay) / 1000.0, stop);
        // This test must come before the next one, which reads members and so needs the controller
        // alive.
        if (slept == SleepResult::cancelled || alive.expired())
            co_return;
        // The panel may have been hidden, or shown again for another scope, during the sleep. A
        // list read for the old scope must not reach the new session.
        if (stop.stop_requested() || m_sessionGeneration != generation || m_activeScope != scope || !isVisible())
            co_return;
        const QList<WindowDescriptor> fresh = windows(scope);
        if (alive.expired() || stop.stop_requested())
            co_return;
        const auto left = WindowSwitcherMutationExpectation::pending(m_pendingMutations, fresh);
        // The cards are rebuilt when at least one expectation was met. With two closes pending and
        // one window gone, one is left, 1 < 2, so the list is reconciled and the loop goes on for
        // the other.
        const bool satisfiedOne = left.size() < m_pendingMutations.size();
        m_pendingMutations = left;
        if (satisfiedOne) {
            reconcile(fresh);
            if (alive.expired() || stop.stop_requested())
                co_return; // the session ended in the reconciliation
        }
        if (m_pendingMutations.isEmpty()) {
            // Frees the slot, because refreshAfterMutation() starts no new loop while it still
            // holds a task.
            m_mutationRefreshTask.clear();
            co_return;
        }
    }
}

void WindowSwitcherController::reconcile(const QList<WindowDescriptor> &fresh)
{
    // Selection and index are read before the list changes. The id finds the same window again,
    // and the old index serves when that window is gone.
    const auto selected = m_model.selectedWindow();
    const std::optional<QString> selectedID = selected ? std::optional(selected->id) : std::nullopt;
    const qsizetype previousIndex = qsizetype(m_model.selectionIndex.value());

    QHash<QString, WindowDescriptor> byID;
    for (const auto &window : fresh)
        byID.insert(window.id, window);
    // A one-application or priority-ordered session asks for its order to be preserved, so cards
    // do not jump about when one window closes.
    const bool preserving = (m_activeScope && !m_activeScope->isAllWindows()) || m_preservesPriorityOrder;
    const QList<QString> ids =
        WindowSwitcherCollection::reconciledIDs(switcherIDs(m_model.windows.value()), switcherIDs(fresh), preserving);

    Lifetime::Token alive = m_lifetime;
    const bool goesOn = applyVisibleWindowsMutation([&] {
        QList<WindowDescriptor> windows;
        // value() gives an empty descriptor for an unknown id, so the merged ids have to be ids
        // found in `fresh`.
        for (const auto &id : ids)
            windows.append(byID.value(id));
        auto thumbnails = m_model.thumbnails.value();
        auto loading = m_model.thumbnailLoadingIDs.value();
        // The work is done on copies that are assigned once below, so observers do not see
        // half-cleaned sets. erase() returns the next element, which keeps the iteration valid.
        for (auto it = thumbnails.begin(); it != thumbnails.end();)
            it = byID.contains(it.key()) ? std::next(it) : thumbnails.erase(it);
        for (auto it = loading.begin(); it != loading.end();)
            it = byID.contains(*it) ? std::next(it) : loading.erase(it);
        m_model.windows = windows;
        m_model.thumbnails = thumbnails;
        m_model.thumbnailLoadingIDs = loading;
        // With fewer than two windows the session is about to end, so no selection is worked out
        // for it.
        if (windows.size() >= 2)
            m_model.selectionIndex = WindowSwitcherCollection::selectionIndex(selectedID, previousIndex, ids);
    });
    if (alive.expired() || !goesOn)
        return;
    // Only the first batch of cards is looked at, and of those the ones without an image. The
    // restarted loop captures these first and returns to the whole batch after its first delay.
    QList<WindowDescriptor> missing;
    const auto &listed = m_model.windows.value();
    for (qsizetype i = 0; i < listed.size() && i < thumbnailBatchLimit; ++i)
        if (!m_model.thumbnails.value().contains(listed[i].id))
            missing.append(listed[i]);
    if (!missing.isEmpty())
        loadThumbnails(missing, thumbnailSize);
}

// Runs `change` on the model, then fits the panel, the captures and the preview to the new list.
// It returns false when fewer than two windows are left and the session has ended; after that,
// callers must not go on with session work. Callers also test their lifetime token before they
// touch members again.
bool WindowSwitcherController::applyVisibleWindowsMutation(const std::function<void()> &change)
{
    // The cards animate a list change with their own spring unless motion is reduced.
    const bool animated = !m_environment.reduceMotion();
    change();
    if (m_model.windows.value().size() < 2) {
        if (sessionDidEndBeforeModifierRelease)
            sessionDidEndBeforeModifierRelease();
        hide();
        return false;
    }
    updatePanelFrame(animated);
    selectionDidChange();
    return true;
}

std::optional<Platform::Screen> WindowSwitcherController::panelScreen() const
{
    const ScreenGeometry geometry(m_system.displays);
    // The panel's frame is looked up as a Cocoa point, whereas presentSwitcher() looks up a
    // window's frame as an accessibility point. The two lookups are not interchangeable.
    const Rect frame = m_panel->frame();
    if (auto screen = geometry.screenContainingCocoaPoint(frame.center()))
        return screen;
    // The first screen stands in when the panel's centre lies on none. With no screens at all the
    // result is empty, and updatePanelFrame() then leaves the panel alone.
    const auto screens = geometry.screens();
    return screens.isEmpty() ? std::nullopt : std::optional(screens.front());
}

void WindowSwitcherController::updatePanelFrame(bool animated)
{
    if (!isVisible())
        return;
    const auto screen = panelScreen();
    if (!screen)
        return;
    const Rect target = WindowSwitcherLayout::panelFrame(m_model.windows.value().size(), screen->visibleFrame);
    const LayerAnimation *running = m_host->panelAnimation(switcherPanelFrameKey);
    // A frame that equals the target is not enough to stop here: a running animation may just be
    // passing through it on the way to an older target.
    if (target == m_panel->frame() && !running)
        return;
    // The running resize is removed first, or it would carry on and override the frame set here.
    if (!animated) {
        m_host->removePanelAnimation(switcherPanelFrameKey);
        m_panel->setFrame(target, true);
        return;
    }
    // Starts from the frame the panel has now, so a second change during a resize goes on from
    // there instead of jumping back.
    auto resize = LayerAnimation::basic(switcherPanelFrameKey, m_panel->frame(), target, panelResizeDuration);
    resize.timingFunction = LayerTimingCurve::easeInOut;
    m_host->animatePanel(std::move(resize), switcherPanelFrameKey);
}

// --- Ending ------------------------------------------------------------------------------------

void WindowSwitcherController::hide()
{
    // Also called with no session showing, as after a failed start, so every step must be harmless
    // then. The tasks are stopped before the model is reset, so a coroutine that resumes finds its
    // stop request and does not put images into the cleared model. The generation does not change
    // here; the next presentSwitcher() raises it.
    m_capturePreparationTask.stop();
    m_thumbnailTask.stop();
    m_selectionThumbnailTask.stop();
    m_mutationRefreshTask.stop();
    m_pendingMutations.clear();
    m_activeScope.reset();
    m_preservesPriorityOrder = false;
    if (m_fullPreview)
        m_fullPreview->hide(false);
    if (m_panel->isVisible())
        m_host->orderOut();
    m_pointerSelection.reset();
    m_model.resetPresentation();
}

// --- Thumbnails --------------------------------------------------------------------------------

void WindowSwitcherController::loadThumbnails(QList<WindowDescriptor> windows, Size size)
{
    // One refresh loop runs at a time; without the stop, the old loop would go on capturing its
    // own batch beside the new one.
    m_thumbnailTask.stop();
    auto loading = m_model.thumbnailLoadingIDs.value();
    // Added to the marks already there, since loadSelectedThumbnailIfNeeded() may have marked the
    // selected window. They are published before the coroutine starts, because a capture that
    // answers at once is applied inside that call.
    loading.unite(m_model.identifiersAwaitingThumbnails(windows));
    m_model.thumbnailLoadingIDs = loading;
    runThumbnails(m_lifetime, std::move(windows), size, m_sessionGeneration, m_thumbnailTask.replace());
}

// Repeats capture, install, wait and choosing the next batch until the session ends or the task is
// stopped. The window list is taken by value because it must survive the waits, and it is replaced
// on each round to follow the current list and selection.
QCoro::Task<> WindowSwitcherController::runThumbnails(Lifetime::Token alive, QList<WindowDescriptor> windows, Size size,
                                                      std::int64_t generation, std::stop_token stop)
{
    for (;;) {
        if (alive.expired() || stop.stop_requested())
            co_return;
        const QHash<QString, QImage> images = co_await m_environment.snapshots(windows, size);
        // Everything may have changed during the capture. Images for a hidden panel or an earlier
        // session are thrown away, and the loop ends with them.
        if (alive.expired() || stop.stop_requested() || m_sessionGeneration != generation || !isVisible())
            co_return;
        m_model.applyThumbnails(images, windows);
        const SleepResult slept = co_await m_environment.thumbnailRefreshDelay(stop);
        if (slept == SleepResult::cancelled || alive.expired())
            co_return;
        if (stop.stop_requested() || m_sessionGeneration != generation || !isVisible())
            co_return;
        // The first twelve cards, with the selected window in front when it is further down.
        const auto &listed = m_model.windows.value();
        // The selected window is added on top of the batch: with the 15th of 20 cards selected,
        // the round asks for 13 windows, the 15th and the first twelve.
        QList<WindowDescriptor> next = listed.mid(0, thumbnailBatchLimit);
        if (const auto selected = m_model.selectedWindow()) {
            const bool among = std::any_of(next.cbegin(), next.cend(),
                                           [&](const WindowDescriptor &w) { return w.id == selected->id; });
            if (!among)
                next.prepend(*selected);
        }
        windows = std::move(next);
    }
}

void WindowSwitcherController::loadSelectedThumbnailIfNeeded()
{
    // A window without a window ID is not captured on its own, and one that already has an image
    // is left to the refresh loop.
    const auto selected = m_model.selectedWindow();
    if (!selected || !selected->windowID || m_model.thumbnails.value().contains(selected->id))
        return;
    // A new selection does not cancel the capture in flight for the one before: its image is
    // still installed when it comes (the end of the session drops it).
    m_selectionThumbnailTask.clear();
    auto loading = m_model.thumbnailLoadingIDs.value();
    loading.insert(selected->id);
    m_model.thumbnailLoadingIDs = loading;
    runSelectedThumbnail(m_lifetime, *selected, m_sessionGeneration, m_selectionThumbnailTask.replace());
}

QCoro::Task<> WindowSwitcherController::runSelectedThumbnail(Lifetime::Token alive, WindowDescriptor window,
                                                             std::int64_t generation, std::stop_token stop)
{
    const std::optional<QImage> image = co_await m_environment.snapshot(window, thumbnailSize);
    if (alive.expired() || stop.stop_requested() || m_sessionGeneration != generation || !isVisible())
        co_return;
    // A failed capture still goes to the model, with no image but with the window named, so the
    // model learns that the attempt is over.
    QHash<QString, QImage> images;
    if (image)
        images.insert(window.id, *image);
    // Installed even when the selection moved on meanwhile.
    m_model.applyThumbnails(images, {window});
    // A newer selection may have put its own capture in the slot. holds() tells whether it is
    // still this one, so that the newer task is not cleared.
    if (m_selectionThumbnailTask.holds(stop))
        m_selectionThumbnailTask.clear();
}

// Brings the preview in line with the current selection; it can be called at any time, as it hides
// the preview whenever one of the conditions fails.
void WindowSwitcherController::updateFullPreview()
{
    if (!m_fullPreview)
        return;
    const auto selected = m_model.selectedWindow();
    // A window that was asked to close, or whose application was asked to quit, gets no preview
    // while the answer is pending. Otherwise the preview hidden by close() would come back at the
    // next selection update.
    const bool pendingForSelection = selected
        && std::any_of(m_pendingMutations.cbegin(), m_pendingMutations.cend(),
                       [&](const WindowSwitcherMutationExpectation &e) { return e.affects(*selected); });
    if (!featureOn() || !isVisible() || !m_preferences.switcherFullWindowPreview.value() || !selected
        || pendingForSelection) {
        m_fullPreview->hide(false);
        return;
    }
    m_fullPreview->show(*selected, panelScreen());
}

} // namespace Vorazar
