/*
 * Runs the preview panel of a Dock item: it lists a process's windows as cards, loads their
 * thumbnails, handles clicks, closing and hovering, and adds disks when the process is Finder.
 * prepare may read the list ahead, show takes it over or reads afresh, and present lays out the
 * panel; closing a card or a change of disks goes through present again. hide starts the dismissal
 * and finishHiding clears what is left, while cancelDismissal can bring the panel back in between.
 * The hovered process and the dismissing flag decide which late callbacks still count. Callbacks
 * and coroutines carry a lifetime token, to be tested before any member is touched.
 */
#include "Features/DockPreviews/Controller/DockPreviewController.h"

#include "Core/Previews/WindowFullPreviewController.h"
#include "Core/Previews/WindowFullPreviewPlacement.h"
#include "Core/Previews/WindowListOverlayModel.h"
#include "Core/Windows/ScreenGeometry.h"
#include "Core/Windows/Activation/WindowActivationCoordinator.h"
#include "Core/Windows/WindowManagerService.h"
#include "Core/Windows/WindowThumbnailCaptureCache.h"
#include "Features/DockPreviews/Controller/DockPreviewPresentation.h"
#include "Features/DockPreviews/FinderDiskController.h"
#include "Preferences/PreferencesStore.h"

#include <cmath>
#include <limits>

namespace Vorazar {

// Connects the environment to the real services. The functions hold pointers and references, not
// copies, so the window manager, the preferences and the scheduler must outlive the environment.
DockPreviewController::Environment
DockPreviewController::Environment::live(WindowManagerService &windowManager, PreferencesStore *preferences,
                                         Scheduler &scheduler, std::function<bool(std::int32_t)> isFinderProcess,
                                         std::function<DockPosition()> dockPosition)
{
    WindowManagerService *service = &windowManager;
    Environment environment;
    environment.windowsForProcess = [service, preferences](std::int32_t pid) {
        // Read at each call, so a changed setting applies to the next list. Without a preferences
        // store, windows of other spaces are included.
        const bool otherSpaces = !preferences || preferences->dockPreviewIncludesOtherSpaces.value();
        return service->windows(pid, true, otherSpaces);
    };
    environment.closeWindow = [service](const WindowDescriptor &window) { return service->close(window); };
    environment.activate = [service](const WindowDescriptor &window, WindowActivationSpace space,
                                     std::optional<Platform::Screen> screen) {
        return service->activation().activate(window, space, std::move(screen));
    };
    environment.refreshDelay = [&scheduler](double seconds, std::stop_token token) {
        return scheduler.sleep(seconds, std::move(token));
    };
    environment.uptime = [&scheduler] { return scheduler.now(); };
    environment.isFinderProcess = std::move(isFinderProcess);
    // Capture, cache lookup and prefetch below all ask for the same size and scale; change them
    // together.
    environment.capture = [service](WindowDescriptor window) {
        return service->thumbnailCaptureCache().snapshotResult(std::move(window), thumbnailSize, thumbnailScale);
    };
    environment.thumbnailRefreshDelay = DockPreviewThumbnailLoader::sleeping(scheduler);
    environment.cachedThumbnails = [service](const QList<WindowDescriptor> &windows) {
        return service->thumbnailCaptureCache().cachedSnapshots(windows, thumbnailSize, thumbnailScale,
                                                                std::numeric_limits<double>::infinity());
    };
    environment.prefetch = [service](QList<WindowDescriptor> windows) {
        return service->thumbnailCaptureCache().prefetch(std::move(windows), thumbnailSize, thumbnailScale);
    };
    environment.screenAt = [service](Point point) {
        return service->screenGeometry().screenContainingCocoaPoint(point);
    };
    environment.dockPosition = std::move(dockPosition);
    return environment;
}

DockPreviewController::DockPreviewController(PreferencesStore *preferences,
                                             std::unique_ptr<DockPreviewPresentation> presentation,
                                             Environment environment, std::shared_ptr<FinderDiskController> finderDisks,
                                             std::unique_ptr<WindowFullPreviewController> fullPreview,
                                             std::unique_ptr<WindowFullPreviewDefaultPlacement> fullPreviewPlacement)
    : m_preferences(preferences)
    , m_presentation(std::move(presentation))
    , m_environment(std::move(environment))
    , m_fullPreviewPlacement(std::move(fullPreviewPlacement))
    , m_fullPreview(std::move(fullPreview))
    , m_finderDisks(std::move(finderDisks))
{
    // The presentation is used without a check throughout, so it must not be null. Preferences,
    // full preview and disks may be null and are tested where they are used.
    m_presentation->setPreferences(m_preferences);
    // This function and dockPosition are called without a check later on, so a missing one gets a
    // default here: no process is Finder, and the Dock is at the bottom.
    if (!m_environment.isFinderProcess)
        m_environment.isFinderProcess = [](std::int32_t) { return false; };
    if (!m_environment.dockPosition)
        m_environment.dockPosition = [] { return DockPosition::bottom; };
    // A copy of the setting, kept current by finderDisksSettingChanged; without preferences, disks
    // are on.
    m_finderDisksEnabled = m_preferences ? m_preferences->dockPreviewFinderDisks.value() : true;
    m_thumbnailLoader = std::make_unique<DockPreviewThumbnailLoader>(
        concurrentCaptures, m_environment.thumbnailRefreshDelay, m_environment.capture);

    // The callbacks capture this token beside the bare pointer and test it first, since they may
    // be called when the controller is gone.
    const Lifetime::Token alive = m_lifetime;
    m_presentation->activateClick = [this, alive](const WindowDescriptor &window, DockPreviewClick click) {
        if (alive.expired() || !featureOn() || !isVisible())
            return;
        // The card's id must still be in the model, so a late click on a card that has left the
        // list does nothing.
        for (const WindowDescriptor &listed : m_presentation->model().windows.value())
            if (listed.id == window.id)
                return activate(window, click);
    };
    m_presentation->close = [this, alive](const WindowDescriptor &window) {
        if (!alive.expired())
            close(window);
    };
    m_presentation->hoverWindow = [this, alive](const WindowDescriptor &window, bool hovering) {
        if (!alive.expired())
            windowCardHoverChanged(window, hovering);
    };
    m_presentation->openDisk = [this, alive](const FinderDisk &disk) {
        // The check also covers the pointer: it passes only through showsFinderDisks, which
        // requires m_finderDisks. The same holds for the two eject callbacks.
        if (alive.expired() || !acceptsFinderDiskActions())
            return;
        // The panel goes away only when the disk was opened; otherwise it stays for another try.
        if (m_finderDisks->open(disk))
            hide(true, false);
    };
    m_presentation->ejectDisk = [this, alive](const FinderDisk &disk) {
        if (!alive.expired() && acceptsFinderDiskActions())
            m_finderDisks->eject(disk);
    };
    m_presentation->ejectAllDisks = [this, alive] {
        if (!alive.expired() && acceptsFinderDiskActions())
            m_finderDisks->ejectAll();
    };
    // Until this arrives, the hovered process and the Dock item's frame are kept, which is what
    // lets a fading panel resume.
    m_presentation->didHide = [this, alive] {
        if (!alive.expired())
            finishHiding();
    };
    m_presentation->viewportDidChange = [this, alive] {
        if (!alive.expired())
            m_thumbnailLoader->prioritize(m_presentation->scrollState());
    };
    if (m_finderDisks) {
        m_finderDisks->didChange = [this, alive] {
            if (!alive.expired())
                refreshFinderPresentation();
        };
    }
    if (m_preferences) {
        // The first delivery is dropped because the starting value was already read above.
        m_diskPreferenceSubscription =
            m_preferences->dockPreviewFinderDisks.publisher().dropFirst().subscribe([this, alive](const bool &on) {
                if (!alive.expired())
                    finderDisksSettingChanged(on);
            });
        m_fullPreviewPreferenceSubscription =
            m_preferences->dockPreviewFullWindowPreview.publisher().dropFirst().subscribe(
                [this, alive](const bool &on) {
                    // Only switching off needs work here. windowCardHoverChanged reads the setting
                    // at each hover, so switching on applies from the next one.
                    if (!on && !alive.expired())
                        hideFullPreview();
                });
    }
}

DockPreviewController::~DockPreviewController()
{
    // Background work is stopped first, while the presentation and its model still exist.
    m_prefetchTask.stop();
    m_refreshTask.stop();
    m_thumbnailLoader->stop();
    if (m_finderDisks) {
        // The disk controller is shared and may live on, so it must not keep a callback into this
        // object. It is cleared before observation ends, so a change reported meanwhile goes
        // nowhere.
        m_finderDisks->didChange = nullptr;
        m_finderDisks->stopObserving();
    }
    // The presentation's callbacks hold this controller; it goes first.
    m_presentation.reset();
}

bool DockPreviewController::featureOn() const { return m_featureAvailability.isAvailable(ProductFeature::dockPreview); }

// True guarantees that m_finderDisks is not null; diskCount and the disk actions depend on that.
bool DockPreviewController::showsFinderDisks(std::int32_t processIdentifier) const
{
    return m_finderDisks && m_finderDisksEnabled && m_environment.isFinderProcess(processIdentifier);
}

// Zero also when disks are not shown for this process, so callers can test the count alone.
int DockPreviewController::diskCount(std::int32_t processIdentifier) const
{
    return showsFinderDisks(processIdentifier) ? int(m_finderDisks->disks().size()) : 0;
}

bool DockPreviewController::acceptsFinderDiskActions() const
{
    return featureOn() && !m_isDismissing && m_presentation->acceptsPointerInput() && m_hoveredProcessIdentifier
        && showsFinderDisks(*m_hoveredProcessIdentifier);
}

bool DockPreviewController::isVisible() const { return m_presentation->isVisible(); }

Rect DockPreviewController::frame() const { return m_presentation->frame(); }

bool DockPreviewController::acceptsPointerInput() const { return m_presentation->acceptsPointerInput(); }

void DockPreviewController::startObservingDisks()
{
    if (m_finderDisks)
        m_finderDisks->startObserving();
}

void DockPreviewController::stopObservingDisks()
{
    if (m_finderDisks)
        m_finderDisks->stopObserving();
}

void DockPreviewController::hideFullPreview()
{
    if (m_fullPreview)
        m_fullPreview->hide(false);
}

// Goes by the centre of the panel itself, whereas present goes by the centre of the Dock item.
std::optional<Platform::Screen> DockPreviewController::panelScreen() const
{
    if (!m_environment.screenAt)
        return std::nullopt;
    return m_environment.screenAt(m_presentation->frame().center());
}

void DockPreviewController::startThumbnails(const QList<WindowDescriptor> &windows)
{
    m_thumbnailLoader->start(windows, m_presentation->modelReference(), m_presentation->scrollState());
}

// --- Preparation and showing ----------------------------------------------------------------

void DockPreviewController::prepare(std::int32_t processIdentifier)
{
    if (!featureOn())
        return;
    runPreparation(m_lifetime, processIdentifier, m_prefetchTask.replace());
}

QCoro::Task<> DockPreviewController::runPreparation(Lifetime::Token alive, std::int32_t processIdentifier,
                                                    std::stop_token stop)
{
    // The window list is read on the next turn, not inside the pointer service's call.
    if (!m_environment.refreshDelay)
        co_return;
    const SleepResult slept = co_await m_environment.refreshDelay(0, stop);
    // Anything may have changed during the pause. The lifetime token is tested before featureOn,
    // which reads a member.
    if (slept == SleepResult::cancelled || alive.expired() || stop.stop_requested() || !featureOn())
        co_return;
    QList<WindowDescriptor> windows = m_environment.windowsForProcess(processIdentifier);
    // Tested again after the list call, because the lines below write members and a run that has
    // been stopped must not overwrite newer state.
    if (alive.expired() || stop.stop_requested())
        co_return;
    // An empty list also discards what an earlier preparation stored, so show reads the windows
    // itself.
    if (windows.isEmpty()) {
        m_preparedWindows.reset();
        m_prefetchTask.clear();
        co_return;
    }
    PreparedWindows prepared;
    prepared.processIdentifier = processIdentifier;
    prepared.windows = windows;
    prepared.preparedAt = m_environment.uptime();
    // Stored before the capture is awaited, so show can already use the list while the thumbnail
    // is still being made.
    m_preparedWindows = std::move(prepared);
    // Only the first card's thumbnail is worth capturing ahead.
    QList<WindowDescriptor> first;
    first.append(windows.first());
    if (m_environment.prefetch)
        co_await m_environment.prefetch(std::move(first));
    if (alive.expired() || stop.stop_requested())
        co_return;
    // A stopped run returns above without getting here, since the task may by then belong to a
    // newer run.
    m_prefetchTask.clear();
}

std::optional<QList<WindowDescriptor>>
DockPreviewController::reusedPreparedWindows(std::int32_t processIdentifier) const
{
    if (!m_preparedWindows)
        return std::nullopt;
    // Whole microseconds: a difference of two uptimes must not miss the limit by a rounding error.
    const double age = std::round((m_environment.uptime() - m_preparedWindows->preparedAt) * 1e6) / 1e6;
    // With uptimes of 10.3 and 10.0 the plain difference is 0.3000000000000007, and the rounded
    // age is 0.3. Both the process and the age must satisfy the rule.
    if (!DockPreviewBehavior::canReusePreparedWindows(m_preparedWindows->processIdentifier, processIdentifier, age))
        return std::nullopt;
    return m_preparedWindows->windows;
}

void DockPreviewController::show(std::int32_t processIdentifier, const Rect &dockItemFrame)
{
    if (!featureOn())
        return;
    // Stopping the preparation leaves the list it has stored, and the next line may still take it.
    m_prefetchTask.stop();
    const std::optional<QList<WindowDescriptor>> reused = reusedPreparedWindows(processIdentifier);
    const QList<WindowDescriptor> windows = reused ? *reused : m_environment.windowsForProcess(processIdentifier);
    // A prepared list serves one show at most, whether or not it was used, so an old list cannot
    // turn up later.
    m_preparedWindows.reset();

    if (showsFinderDisks(processIdentifier))
        startObservingDisks();
    else
        stopObservingDisks();
    // Nothing to show: the panel goes at once, without a fade.
    if (windows.isEmpty() && diskCount(processIdentifier) == 0) {
        hide(false, true);
        return;
    }
    // A close from an earlier showing is forgotten. Otherwise its ids would keep blocking full
    // previews, and cancelDismissal would run its refresh again.
    m_refreshTask.stop();
    m_pendingClose.reset();
    m_pendingClosePreviewIDs.clear();
    // Compared before the process is overwritten below, so the full preview stays when the same
    // process is shown again.
    if (!m_hoveredProcessIdentifier || *m_hoveredProcessIdentifier != processIdentifier)
        hideFullPreview();
    // present and the callbacks work from these members, so they are set before it is called.
    m_dockItemFrame = dockItemFrame;
    m_dockPosition = m_environment.dockPosition();
    m_hoveredProcessIdentifier = processIdentifier;
    m_isDismissing = false;
    present(windows, processIdentifier, false);
}

// The common last step of show, close, the refresh after a close and the disk updates. It lays the
// panel out anew from the current number of windows and disks, so the frame follows cards that
// come and go.
void DockPreviewController::present(const QList<WindowDescriptor> &windows, std::int32_t processIdentifier,
                                    bool animateChanges)
{
    const int disks = diskCount(processIdentifier);
    const std::optional<Platform::Screen> screen =
        m_environment.screenAt ? m_environment.screenAt(m_dockItemFrame.center()) : std::nullopt;
    // Checked here for all callers, as some arrive after a pause. Without a screen under the Dock
    // item there is nowhere to put the panel, so it is hidden.
    if (!featureOn() || (windows.isEmpty() && disks == 0) || !screen) {
        hide(false, true);
        return;
    }
    const Rect frame = DockPreviewBehavior::panelFrame(m_dockItemFrame, screen->visibleFrame, int(windows.size()),
                                                       m_dockPosition, disks);
    // Images already in the cache go in with the cards; the loader takes care of the rest
    // afterwards.
    const QHash<QString, QImage> cached =
        m_environment.cachedThumbnails ? m_environment.cachedThumbnails(windows) : QHash<QString, QImage>();
    m_presentation->present(windows, processIdentifier, frame, cached, animateChanges, std::nullopt,
                            disks > 0 ? m_finderDisks : nullptr);
    // Comes after presenting, because the loader is given the presentation's model and scroll
    // state.
    startThumbnails(windows);
}

// --- Hiding and resuming -----------------------------------------------------------------

void DockPreviewController::hide(bool animated, bool allowsResume)
{
    // Set first, so that hover and disk callbacks arriving during the teardown are turned away.
    m_isDismissing = true;
    hideFullPreview();
    stopObservingDisks();
    m_prefetchTask.stop();
    m_thumbnailLoader->stop();
    m_refreshTask.stop();
    // A resumable fade keeps a pending close, so that a resume applies it again.
    if (!(animated && allowsResume)) {
        m_pendingClose.reset();
        m_pendingClosePreviewIDs.clear();
    }
    // The hovered process and the Dock item's frame are left in place on purpose: cancelDismissal
    // needs them, and finishHiding clears them.
    m_presentation->hide(animated, allowsResume);
}

// Repeats the teardown of hide, so the state also ends up right if the panel goes without it. It
// then forgets the process, the prepared windows and the Dock frame, and does not call the
// presentation back.
void DockPreviewController::finishHiding()
{
    m_isDismissing = true;
    hideFullPreview();
    stopObservingDisks();
    m_thumbnailLoader->stop();
    m_refreshTask.stop();
    m_pendingClose.reset();
    m_pendingClosePreviewIDs.clear();
    m_hoveredProcessIdentifier.reset();
    m_preparedWindows.reset();
    m_dockItemFrame = Rect(0, 0, 0, 0);
}

bool DockPreviewController::cancelDismissal()
{
    // resumeCurrentPanel comes last because it acts on the panel; the tests before it only look.
    if (!featureOn() || !m_presentation->dismissalAllowsResume() || !m_presentation->resumeCurrentPanel())
        return false;
    // Cleared before the disk refresh, which does nothing while the flag is set. Observation and
    // thumbnails are started again because hide stopped both.
    m_isDismissing = false;
    if (m_hoveredProcessIdentifier && showsFinderDisks(*m_hoveredProcessIdentifier)) {
        startObservingDisks();
        refreshFinderPresentation();
    }
    startThumbnails(m_presentation->model().windows.value());
    // The refresh starts over with its full number of attempts.
    if (m_pendingClose)
        refreshAfterClose(*m_pendingClose);
    return true;
}

void DockPreviewController::setFeatureAvailability(const ProductFeatureAvailability &availability)
{
    m_featureAvailability = availability;
    // Neither animated nor resumable, so a pending close is dropped as well.
    if (!featureOn())
        hide(false, false);
}

// --- Card gestures -------------------------------------------------------------------------

void DockPreviewController::activate(const WindowDescriptor &window, DockPreviewClick click)
{
    const bool swaps = m_preferences && m_preferences->dockPreviewSwapsMinimizedWindowClicks.value();
    const WindowActivationSpace space = DockPreviewBehavior::activationSpace(window.isMinimized, click, swaps);
    // The full preview goes whether or not the activation succeeds. The panel itself is hidden
    // only on success, so a failed click leaves the cards in place.
    hideFullPreview();
    const bool ok = m_environment.activate && m_environment.activate(window, space, panelScreen());
    if (ok)
        hide(true, false);
}

void DockPreviewController::close(const WindowDescriptor &target)
{
    if (!featureOn() || !isVisible())
        return;
    // The descriptor from the card may be out of date, so the model's entry with the same id is
    // used. It is a copy and stays valid when the card is removed below.
    std::optional<WindowDescriptor> listed;
    for (const WindowDescriptor &window : m_presentation->model().windows.value())
        if (window.id == target.id)
            listed = window;
    if (!listed)
        return;
    const WindowDescriptor window = *listed;
    hideFullPreview();
    // A refused close leaves the card and the panel as they were.
    if (!m_environment.closeWindow || !m_environment.closeWindow(window))
        return;
    // From here on, hovering this window opens no full preview, even if its card comes back.
    m_pendingClosePreviewIDs.insert(window.id);
    const qsizetype count = m_presentation->model().windows.value().size();
    // The last card without disks needs no refresh; the panel simply fades out.
    if (count == 1 && diskCount(window.processIdentifier) == 0) {
        hide(true, false);
        return;
    }
    // The card goes at once, without waiting for the window to disappear. The refresh then reads
    // the real list and brings the card back if the window is still open.
    const bool removed = m_presentation->model().remove(window.id);
    const bool remains = !m_presentation->model().windows.value().isEmpty() || diskCount(window.processIdentifier) > 0;
    if (removed && remains && m_hoveredProcessIdentifier == window.processIdentifier) {
        present(m_presentation->model().windows.value(), *m_hoveredProcessIdentifier, true);
        refreshAfterClose(window);
        return;
    }
    // Reached when the card was not removed, nothing is left, or the panel now belongs to another
    // process.
    hide(false, true);
}

void DockPreviewController::refreshAfterClose(const WindowDescriptor &closed)
{
    m_refreshTask.stop();
    // The argument may be m_pendingClose itself, as in cancelDismissal, so do not reset that
    // member before this line.
    m_pendingClose = closed;
    runRefreshAfterClose(m_lifetime, closed, m_refreshTask.replace());
}

// The token and the descriptor are taken by value, because the coroutine runs on after its caller
// has returned.
QCoro::Task<> DockPreviewController::runRefreshAfterClose(Lifetime::Token alive, WindowDescriptor closed,
                                                          std::stop_token stop)
{
    int attempt = 0;
    // Errors of the pause (a cancelled sleep) are ignored: the checks below decide.
    (void)co_await m_environment.refreshDelay(firstCloseRefreshDelay, stop);
    for (;;) {
        // Tested on every round, the token first because the rest reads members. The run also ends
        // when the panel has gone or moved to another process.
        if (alive.expired() || stop.stop_requested() || !featureOn() || !isVisible() || !m_hoveredProcessIdentifier
            || *m_hoveredProcessIdentifier != closed.processIdentifier)
            co_return;
        const std::int32_t pid = *m_hoveredProcessIdentifier;
        const QList<WindowDescriptor> windows = m_environment.windowsForProcess(pid);
        if (alive.expired() || stop.stop_requested())
            co_return;
        QSet<QString> listed;
        for (const WindowDescriptor &window : windows)
            listed.insert(window.id);
        // Ids of windows that are really gone are dropped. One that is still listed stays blocked
        // for the full preview.
        m_pendingClosePreviewIDs.intersect(listed);
        // An application may take a while to close a window, so a list that still has it is read
        // again after a pause. With closeRefreshRetries at 2 there would be three reads, for
        // attempt 0, 1 and 2, and the third is accepted as it stands.
        if (listed.contains(closed.id) && attempt != closeRefreshRetries) {
            ++attempt;
            (void)co_await m_environment.refreshDelay(laterCloseRefreshDelay, stop);
            continue;
        }
        // Both are cleared before the panel changes: a later resume must not repeat this close,
        // and hide below calls stop on the same task.
        m_pendingClose.reset();
        m_refreshTask.clear();
        if (!windows.isEmpty() || diskCount(pid) > 0)
            present(windows, pid, true);
        else
            hide(true, false);
        co_return;
    }
}

void DockPreviewController::windowCardHoverChanged(const WindowDescriptor &window, bool hovering)
{
    // Handled before all other checks, so a preview opened earlier is released even if the setting
    // was switched off or a dismissal began meanwhile.
    if (!hovering) {
        if (m_fullPreview)
            m_fullPreview->release(window.id);
        return;
    }
    // A card whose window is being closed is refused too, as its preview would show a window about
    // to vanish.
    if (!featureOn() || !m_preferences || !m_preferences->dockPreviewFullWindowPreview.value() || m_isDismissing
        || !m_presentation->acceptsPointerInput() || m_pendingClosePreviewIDs.contains(window.id) || !m_fullPreview)
        return;
    for (const WindowDescriptor &listed : m_presentation->model().windows.value()) {
        // The model's own entry is shown, not the descriptor the card sent; an id no longer listed
        // shows nothing.
        if (listed.id == window.id) {
            m_fullPreview->show(listed, panelScreen());
            return;
        }
    }
}

// --- The file manager's disks --------------------------------------------------------------

void DockPreviewController::refreshFinderPresentation()
{
    // Asks only whether the process is Finder, not whether disks are shown: when the setting is
    // switched off, the panel must still be redrawn to lose its disks.
    if (!featureOn() || m_isDismissing || !m_presentation->acceptsPointerInput() || !m_hoveredProcessIdentifier
        || !m_environment.isFinderProcess(*m_hoveredProcessIdentifier))
        return;
    // The windows come from the model and are not read again; only the disks may differ. With no
    // window and no disk left, present hides the panel.
    present(m_presentation->model().windows.value(), *m_hoveredProcessIdentifier, true);
}

void DockPreviewController::finderDisksSettingChanged(bool enabled)
{
    // Stored first, because the redraw at the end counts disks through this flag.
    m_finderDisksEnabled = enabled;
    // Observation starts only for a visible Finder panel; in other cases show starts it when
    // needed.
    if (enabled && !m_isDismissing && m_hoveredProcessIdentifier
        && m_environment.isFinderProcess(*m_hoveredProcessIdentifier) && isVisible())
        startObservingDisks();
    else
        stopObservingDisks();
    refreshFinderPresentation();
}

} // namespace Vorazar
