/*
 * Polls the on-screen window list and, while an App Exposé surface is up, shows a panel of the
 * chosen application's windows that the surface leaves out. Each full poll picks an application,
 * lists its windows, removes those already represented and passes the rest to present(), or hides
 * the panel. Card clicks come back as restore() or close(); restore() posts Escape, waits for the
 * surface to vanish and then activates the window. Starting, stopping, suspension, availability
 * and preference changes all meet in reconcileMonitoring(). The session fields keep screen,
 * placement area and application steady between polls.
 */
#include "Features/AppExpose/AppExposeController.h"

#include "Core/Input/PointerEventDelivery.h"
#include "Core/Overlays/OverlayPanel.h"
#include "Core/Overlays/OverlayPanelFactory.h"
#include "Core/Previews/WindowListOverlayModel.h"
#include "Core/Windows/Inventory/CGWindowListEntry.h"
#include "Core/Windows/ScreenGeometry.h"
#include "Core/Windows/Activation/WindowActivationCoordinator.h"
#include "Core/Windows/WindowManagerService.h"
#include "Core/Windows/WindowThumbnailCaptureCache.h"
#include "Features/AppExpose/AppExposeTargetPolicy.h"
#include "Features/AppExpose/AppExposeThumbnailPolicy.h"
#include "Features/AppExpose/AppExposeWindowPolicy.h"
#include "Features/DockPreviews/Controller/DockPreviewPresentation.h"
#include "Features/DockPreviews/Controller/DockPreviewThumbnailLoader.h"
#include "Features/DockPreviews/DockHitTestPrefilter.h"
#include "Features/DockPreviews/DockHitTesterInterface.h"
#include "Platform/KeyEventPoster.h"
#include "Platform/ModifierFlags.h"
#include "Platform/OverlayWindows.h"
#include "Platform/Permissions.h"
#include "Platform/PointerEvents.h"
#include "Platform/WindowServer.h"
#include "Preferences/PreferencesStore.h"
#include "Shared/UserDefaults.h"
#include "Shared/UserDefaultsDomains.h"

#include <algorithm>
#include <limits>

namespace Vorazar {

namespace {

// The Dock identifier serves twice: to find the running Dock process and as the preferences domain
// read by computePlacementArea().
const QString appExposeDockBundleIdentifier = QStringLiteral("com.apple.dock");
const QString appExposeWindowManagerBundleIdentifier = QStringLiteral("com.apple.WindowManager");

} // namespace

AppExposeController::Environment AppExposeController::Environment::live(WindowManagerService &windowManager)
{
    // The closures keep this bare pointer, so the window manager must outlive the environment and
    // any controller that holds it.
    WindowManagerService *service = &windowManager;
    Environment environment;
    environment.windowsForProcess = [service](std::int32_t pid) { return service->appExposeWindows(pid); };
    environment.closeWindow = [service](const WindowDescriptor &window) { return service->close(window); };
    environment.activate = [service](const WindowDescriptor &window, WindowActivationSpace space,
                                     std::optional<Platform::Screen> screen) {
        return service->activation().activate(window, space, std::move(screen));
    };
    environment.capture = [service](WindowDescriptor window) {
        return service->thumbnailCaptureCache().snapshotResult(std::move(window), thumbnailSize, thumbnailScale);
    };
    environment.cachedThumbnails = [service](const QList<WindowDescriptor> &windows) {
        return service->thumbnailCaptureCache().cachedSnapshots(windows, thumbnailSize, thumbnailScale,
                                                                std::numeric_limits<double>::infinity());
    };
    environment.screens = [service] { return service->screenGeometry().screens(); };
    environment.screenAt = [service](Point point) {
        return service->screenGeometry().screenContainingCocoaPoint(point);
    };
    environment.displayFrames = [service] { return MissionControlSurface::displayFrames(service->screenGeometry()); };
    return environment;
}

// The preferences and the hit tester are borrowed, not owned. Construction installs two callbacks
// on the hit tester, which the destructor takes off again.
AppExposeController::AppExposeController(Environment environment, PreferencesStore &preferences,
                                         DockHitTesterInterface &dockHitTester, System system)
    : m_environment(std::move(environment))
    , m_dockHitTester(dockHitTester)
    , m_system(std::move(system))
{
    Platform::OverlayWindows *overlays = &m_system.overlays;
    // The panel stays put (stationary, not transient) while App Exposé rearranges the desktop.
    DockPreviewPresentation::PanelFactory panelFactory = [overlays] {
        std::unique_ptr<OverlayPanel> panel = OverlayPanelFactory::make(*overlays, true, panelLevel);
        panel->setCollectionBehavior(OverlayCollectionBehavior::stationaryOverlay);
        return panel;
    };
    m_presentation = std::make_unique<DockPreviewPresentation>(
        nullptr,
        DockPreviewPresentation::System{m_system.scheduler, 60, m_system.reduceMotion,
                                        [overlays] { return overlays->blursBehind(); }},
        std::move(panelFactory), m_system.animationDriver);

    // Points into the controller's own environment, so it remains valid for as long as the loader
    // owned by the controller uses it.
    const DockPreviewThumbnailLoader::Capture *captureThumbnail = &m_environment.capture;
    DockPreviewThumbnailLoader::Capture capture =
        [captureThumbnail](WindowDescriptor window) -> QCoro::Task<WindowThumbnailCaptureResult> {
        // The policy is asked about this one window; an empty answer means it should not be
        // captured, and the environment's capture is never called.
        if (AppExposeThumbnailPolicy::captureRequests({window}).isEmpty())
            co_return WindowThumbnailCaptureResult::unavailable();
        auto capturing = (*captureThumbnail)(std::move(window));
        co_return co_await capturing;
    };
    m_thumbnailLoader = std::make_unique<DockPreviewThumbnailLoader>(
        concurrentCaptures, DockPreviewThumbnailLoader::sleeping(m_system.scheduler), std::move(capture));

    // Callbacks may be held by objects that outlive the controller, so each tests this token
    // before it touches any member.
    const Lifetime::Token alive = m_lifetime;
    m_presentation->activateClick = [this, alive](const WindowDescriptor &window, DockPreviewClick click) {
        if (!alive.expired())
            restore(window, click);
    };
    m_presentation->close = [this, alive](const WindowDescriptor &window) {
        if (!alive.expired())
            close(window);
    };
    m_presentation->viewportDidChange = [this, alive] {
        if (!alive.expired())
            m_thumbnailLoader->prioritize(m_presentation->scrollState());
    };
    m_dockHitTester.missionControlOverlayHitTest = [this,
                                                    alive](Point point) -> std::optional<MissionControlOverlayHit> {
        // Only a point inside the frame of the visible panel counts as an overlay hit; elsewhere
        // the hit tester gets no answer from here.
        if (alive.expired() || !isPanelVisible() || !m_presentation->frame().contains(point))
            return std::nullopt;
        return MissionControlOverlayHit{m_presentation->window(point)};
    };
    m_dockHitTester.applicationExposePointerEvent = [this, alive](const PointerEvent &event) {
        if (!alive.expired())
            pointerEvent(event);
    };

    // The four settings as one tuple: the current values now, then at every change of any. A
    // setting's subscribers hear a new value before the store keeps it, so the heard one counts.
    PreferencesStore *store = &preferences;
    // The address of the setting tells which of the four values to take from the notification
    // instead of the store. A null address matches none, so all four are then read from the store.
    const auto settingsChanged = [this, alive, store](const Published<bool> *heard, bool heardValue) {
        if (alive.expired())
            return;
        const auto current = [&](const Published<bool> &setting) {
            return &setting == heard ? heardValue : setting.value();
        };
        m_monitoringPolicy.missionControlEnabled = current(store->missionControlEnabled);
        m_monitoringPolicy.restoresMissingWindows = current(store->appExposeRestoreWindows);
        m_monitoringPolicy.dockPreviewEnabled = current(store->dockPreviewEnabled);
        m_monitoringPolicy.flickDockEnabled = current(store->flickDockEnabled);
        reconcileMonitoring();
    };
    for (const Published<bool> *setting : {&store->missionControlEnabled, &store->appExposeRestoreWindows,
                                           &store->dockPreviewEnabled, &store->flickDockEnabled}) {
        // The first value of each publisher is dropped because the single call after the loop
        // loads all four settings together.
        m_preferenceSubscriptions.push_back(setting->publisher().dropFirst().subscribe(
            [setting, settingsChanged](const bool &value) { settingsChanged(setting, value); }));
    }
    settingsChanged(nullptr, false);
}

AppExposeController::~AppExposeController()
{
    // The timer, the restoration and the loader are stopped first, while the members they work
    // with still exist.
    if (m_timer.isValid())
        m_system.scheduler.cancel(m_timer);
    m_restorationTask.stop();
    m_thumbnailLoader->stop();
    // The hit tester is only borrowed and can live on, so it must not keep callbacks into this
    // object.
    m_dockHitTester.missionControlOverlayHitTest = nullptr;
    m_dockHitTester.applicationExposePointerEvent = nullptr;
    // The presentation's callbacks hold this controller; it goes first.
    m_presentation.reset();
}

WindowListOverlayModel &AppExposeController::model() const { return m_presentation->model(); }

bool AppExposeController::isPanelVisible() const { return m_presentation->isVisible(); }

std::optional<std::uint32_t> AppExposeController::sessionDisplayID() const
{
    // Empty without a session screen and also when that screen has no display ID.
    return m_sessionScreen ? m_sessionScreen->displayID : std::nullopt;
}

// --- Lifecycle ---------------------------------------------------------------------------

void AppExposeController::start()
{
    // Calling this twice is harmless: reconcileMonitoring() leaves a timer that is already armed
    // alone.
    m_isStarted = true;
    reconcileMonitoring();
}

void AppExposeController::stop()
{
    // Clearing the flag first makes monitoringWanted() false, so the reconciliation cancels the
    // timer and hides the panel.
    m_isStarted = false;
    reconcileMonitoring();
}

void AppExposeController::setShortcutCaptureActive(bool active)
{
    // Suspension leaves m_isStarted untouched, so ending the capture resumes monitoring without
    // another start().
    m_isSuspended = active;
    reconcileMonitoring();
}

void AppExposeController::setFeatureAvailability(const ProductFeatureAvailability &availability)
{
    if (availability == m_monitoringPolicy.availability)
        return;
    m_monitoringPolicy.availability = availability;
    reconcileMonitoring();
}

// An unknown version counts as unsupported, whether the query function is absent or returns
// nothing.
bool AppExposeController::systemHasAppExpose() const
{
    if (!m_system.systemMajorVersion)
        return false;
    const std::optional<int> version = m_system.systemMajorVersion();
    return version && *version >= firstSystemMajorVersion;
}

bool AppExposeController::monitoringWanted() const
{
    return m_isStarted && m_monitoringPolicy.monitorsSurface() && !m_isSuspended && systemHasAppExpose();
}

bool AppExposeController::pollAllowed() const
{
    // A valid timer stands in for the version test, which reconcileMonitoring() makes before it
    // arms one.
    return m_timer.isValid() && m_isStarted && m_monitoringPolicy.monitorsSurface() && !m_isSuspended;
}

// Brings the timer and panel in line with the current flags. Each setter changes its flag and then
// calls this, so the rules for turning monitoring on or off live in one place.
void AppExposeController::reconcileMonitoring()
{
    if (monitoringWanted()) {
        // The surface may need watching while the panel feature is off. The timer then keeps
        // running so that poll() can inform the hit tester, and only the panel state is dropped.
        if (!featureEnabled())
            resetMissingWindowPresentation();
        // A running timer keeps its interval, so a settings change while the surface is up does
        // not slow polling to the idle rate.
        if (!m_timer.isValid())
            schedulePolling(idlePollingInterval);
        return;
    }
    if (m_timer.isValid()) {
        m_system.scheduler.cancel(m_timer);
        m_timer = {};
    }
    // No further poll will report the surface as gone, so the hit tester is told here.
    m_dockHitTester.setApplicationExposeActive(false);
    resetMissingWindowPresentation();
}

void AppExposeController::schedulePolling(double interval)
{
    // poll() calls this on each pass that gets that far; without the early return, it would
    // needlessly replace the timer that armTimer() has just set.
    if (m_timer.isValid() && interval == m_pollingInterval)
        return;
    if (m_timer.isValid())
        m_system.scheduler.cancel(m_timer);
    m_pollingInterval = interval;
    armTimer();
}

// A repeating timer: each firing arms the next one at the same interval, then polls.
void AppExposeController::armTimer()
{
    const Lifetime::Token alive = m_lifetime;
    m_timer = m_system.scheduler.after(m_pollingInterval, [this, alive] {
        if (alive.expired())
            return;
        // Arming comes before polling so that poll() can still replace or cancel the new timer. In
        // the reverse order, a change of interval inside poll() would leave two timer chains
        // running, with only the later one recorded in m_timer.
        armTimer();
        poll();
    });
}

// --- Polling -----------------------------------------------------------------------------

bool AppExposeController::eligible(const std::optional<Platform::RunningApplication> &application) const
{
    // Our own process is excluded, so the controller never picks itself as the application to
    // show.
    return application && !application->isTerminated
        && application->activationPolicy == Platform::ActivationPolicy::regular
        && application->processIdentifier != m_system.workspace.currentProcessIdentifier();
}

std::optional<Platform::RunningApplication>
AppExposeController::runningApplication(std::optional<std::int32_t> pid) const
{
    return pid ? m_system.workspace.application(*pid) : std::nullopt;
}

// Runs in stages: report the surface, keep or clear session state, give way to the Dock, choose an
// application and finally list its windows. An early return ends the pass, and the timer brings
// the next one.
void AppExposeController::poll()
{
    if (!pollAllowed())
        return;
    const QList<MissionControlWindowEntry> entries = surfaceWindows();
    const bool surfacePresent = MissionControlSurface::applicationExposeSurfacePresent(entries, displayFrames());
    // Must be read before the new state is stored, because the branch for a missing surface needs
    // to see the change from active to inactive.
    const bool wasActive = m_dockHitTester.isApplicationExposeActive();
    m_dockHitTester.setApplicationExposeActive(surfacePresent);
    schedulePolling(surfacePresent ? activePollingInterval : idlePollingInterval);
    // The hit tester and the polling rate are kept up to date even with the feature off; what
    // follows concerns only the panel.
    if (!featureEnabled())
        return;

    std::optional<Platform::RunningApplication> frontmost =
        runningApplication(m_system.workspace.frontmostApplication());
    if (!eligible(frontmost))
        frontmost.reset();
    const double now = m_system.scheduler.now();
    const bool menuShowing = m_dockHitTester.isShowingContextMenu();
    // While the menu is open, the expiry is pushed forward on each pass, so time spent choosing an
    // item does not use up the selection's lifetime.
    if (menuShowing && m_dockSelectionPID)
        m_dockSelectionExpiresAt = now + dockSelectionLifetime;

    if (!surfacePresent) {
        // Dropped only as the surface disappears. A Dock press made shortly before the surface
        // appears must survive the idle polls in between.
        if (wasActive)
            dropDockSelection();
        m_sessionApplicationPID.reset();
        // Outside a session, the last eligible frontmost application is remembered as a later
        // candidate for when none is frontmost.
        if (frontmost)
            m_lastApplication = frontmost;
        // A session suppressed by restore() ends here, so the panel can return only after a poll
        // has seen the surface gone.
        m_suppressedSession = false;
        m_enumeratedPID.reset();
        m_sessionScreen.reset();
        m_sessionPlacementArea.reset();
        m_yieldsToDockUntil = 0;
        hide();
        return;
    }
    if (m_suppressedSession || m_restorationTask.hasTask() || !m_system.permissions.isAccessibilityTrusted())
        return;
    // Counted again on each pass that sees the menu, so the panel stays away until menuClosedYield
    // has passed since the last such poll.
    if (menuShowing)
        m_yieldsToDockUntil = now + menuClosedYield;
    if (m_yieldsToDockUntil > now) {
        m_presentation->setTemporarilyHidden(true);
        return;
    }
    // A presented process without a visible panel means the panel was only hidden for the Dock; it
    // is shown again without being rebuilt.
    if (m_presentedPID && !isPanelVisible())
        m_presentation->setTemporarilyHidden(false);

    QList<MissionControlWindowEntry> thumbnails;
    // Only visible layer 0 windows of at least the minimum size count as thumbnails; they also
    // decide which windows are taken as already represented.
    for (const MissionControlWindowEntry &entry : entries)
        if (entry.layer == 0 && entry.alpha > 0 && entry.frame.width() >= MissionControlSurface::thumbnailMinimumWidth
            && entry.frame.height() >= MissionControlSurface::thumbnailMinimumHeight)
            thumbnails << entry;
    QSet<std::int32_t> thumbnailPIDs;
    // Testing the set first saves a second workspace lookup when one application owns several
    // thumbnails.
    for (const MissionControlWindowEntry &entry : thumbnails)
        if (!thumbnailPIDs.contains(entry.processIdentifier) && eligible(runningApplication(entry.processIdentifier)))
            thumbnailPIDs.insert(entry.processIdentifier);
    // A selected application that has quit or is no longer eligible is passed on as no selection
    // at all.
    const std::optional<std::int32_t> dockPID =
        eligible(runningApplication(m_dockSelectionPID)) ? m_dockSelectionPID : std::nullopt;
    // The expiry time goes in together with the current time, as it is not tested here.
    const std::optional<std::int32_t> target = AppExposeTargetPolicy::applicationPID(
        dockPID, m_dockSelectionExpiresAt, m_sessionApplicationPID, thumbnailPIDs,
        frontmost ? std::optional(frontmost->processIdentifier) : std::nullopt,
        m_lastApplication ? std::optional(m_lastApplication->processIdentifier) : std::nullopt, now);
    const std::optional<Platform::RunningApplication> application = runningApplication(target);
    if (!target || !eligible(application)) {
        hide();
        return;
    }
    // Stored so that later polls can offer the same application again as this session's choice.
    m_sessionApplicationPID = target;
    if (frontmost)
        m_lastApplication = frontmost;
    // The same application is listed at most once per refresh interval, while a different one is
    // listed at once. Clearing m_enumeratedPID, as close() does, forces a new listing on the next
    // full poll.
    if (m_enumeratedPID == target && now < m_nextWindowRefresh)
        return;
    m_enumeratedPID = target;
    m_nextWindowRefresh = now + windowRefreshInterval;

    ++m_enumerations;
    const QList<WindowDescriptor> windows = m_environment.windowsForProcess(*target);
    QSet<std::uint32_t> representedIDs;
    for (const MissionControlWindowEntry &entry : thumbnails)
        representedIDs.insert(entry.id);
    // Both the window IDs and the whole entries are passed, so the policy can compare more than
    // the ID.
    const QList<WindowDescriptor> missing =
        AppExposeWindowPolicy::missingWindows(windows, application->isHidden, representedIDs, thumbnails);
    if (!missing.isEmpty())
        present(missing, *target);
    else
        hide();
}

// Returns the on-screen windows, with a bundle identifier filled in only for those of the Dock and
// WindowManager processes. Those two applications are cached between calls.
QList<MissionControlWindowEntry> AppExposeController::surfaceWindows()
{
    // Both must have been found for the cache to count; with only one of them, the lookup is
    // repeated on each call.
    bool reusable = m_systemApplications.size() >= 2;
    for (const Platform::RunningApplication &application : std::as_const(m_systemApplications)) {
        const auto current = m_system.workspace.application(application.processIdentifier);
        // A system process that quits and starts again gets another process identifier, so one
        // dead entry discards the whole cache.
        if (!current || current->isTerminated)
            reusable = false;
    }
    if (!reusable) {
        m_systemApplications.clear();
        const QList<Platform::RunningApplication> running = m_system.workspace.runningApplications();
        for (const QString &bundleIdentifier :
             {appExposeDockBundleIdentifier, appExposeWindowManagerBundleIdentifier}) {
            const auto found = std::find_if(running.begin(), running.end(), [&](const Platform::RunningApplication &a) {
                return a.bundleIdentifier == bundleIdentifier && !a.isTerminated;
            });
            // An application that is not running is left out, and its windows then carry no bundle
            // identifier.
            if (found != running.end())
                m_systemApplications << *found;
        }
    }
    using namespace Platform::WindowListOption;
    QList<MissionControlWindowEntry> entries;
    for (const CGWindowListEntry &window :
         CGWindowListEntry::copy(m_system.windowServer, onScreenOnly | excludeDesktopElements, 0)) {
        std::optional<QString> bundleIdentifier;
        for (const Platform::RunningApplication &application : std::as_const(m_systemApplications))
            if (application.processIdentifier == window.processIdentifier)
                bundleIdentifier = application.bundleIdentifier;
        entries << MissionControlWindowEntry{window.id,         window.processIdentifier, window.title, window.frame,
                                             int(window.layer), bundleIdentifier,         window.alpha};
    }
    return entries;
}

QList<Rect> AppExposeController::displayFrames() const { return m_environment.displayFrames(); }

// --- The panel ---------------------------------------------------------------------------

DockPosition AppExposeController::dockPosition() const
{
    // Without a prefilter, the Dock is taken to be at the bottom.
    return m_system.dockPrefilter ? m_system.dockPrefilter->currentDockPosition() : DockPosition::bottom;
}

bool AppExposeController::isLikelyDockHit(Point point) const
{
    return m_system.dockPrefilter && m_system.dockPrefilter->isLikelyDockHit(point);
}

Rect AppExposeController::computePlacementArea(const Platform::Screen &screen) const
{
    bool magnification = false;
    double size = 0;
    if (m_system.dockDomains) {
        if (const auto dock = m_system.dockDomains->domain(appExposeDockBundleIdentifier)) {
            magnification = dock->boolForKey(QStringLiteral("magnification"));
            // Magnified icons grow up to the large size, so that is the space to leave free;
            // otherwise the plain tile size is enough.
            size = dock->doubleForKey(magnification ? QStringLiteral("largesize") : QStringLiteral("tilesize"));
        }
    }
    // A size that is not positive falls back to 128 with magnification and 64 without. With no
    // Dock domain at all, the result is 64.
    const double maximumIconSize = size > 0 ? size : (magnification ? 128 : 64);
    return AppExposeWindowPolicy::placementArea(screen.frame, screen.visibleFrame, dockPosition(), maximumIconSize);
}

// Shows the windows in the panel or updates it in place. It chooses the session's screen and area
// on first use and hides the panel if either is unusable.
void AppExposeController::present(const QList<WindowDescriptor> &windows, std::int32_t processIdentifier)
{
    // The pointer chooses the screen only once, so the panel does not follow it to another display
    // during the session.
    if (!m_sessionScreen) {
        if (const auto pointer = m_system.displays.pointerLocation())
            m_sessionScreen = m_environment.screenAt(*pointer);
    }
    const QList<Platform::Screen> screens = m_environment.screens();
    if (!m_sessionScreen || std::none_of(screens.begin(), screens.end(), [this](const Platform::Screen &screen) {
            return screen.displayID == m_sessionScreen->displayID;
        })) {
        // The session's display is gone. Forgetting both the screen and the area lets the next
        // call choose again from the pointer.
        m_sessionScreen.reset();
        m_sessionPlacementArea.reset();
        hide();
        return;
    }
    // Computed once per session, so changes to the Dock's size do not shift a panel already on
    // screen.
    if (!m_sessionPlacementArea)
        m_sessionPlacementArea = computePlacementArea(*m_sessionScreen);
    // The small area is kept, so later calls in the same session end here as well.
    if (m_sessionPlacementArea->width() < AppExposeWindowPolicy::minimumPlacementWidth
        || m_sessionPlacementArea->height() < AppExposeWindowPolicy::minimumPlacementHeight) {
        hide();
        return;
    }
    const QList<WindowDescriptor> current = model().windows.value();
    // The same application with an equal fingerprint needs no new layout or captures. Only the
    // descriptors are replaced, and a running loader carries on.
    if (m_presentedPID == processIdentifier
        && AppExposeThumbnailPolicy::fingerprint(current) == AppExposeThumbnailPolicy::fingerprint(windows)) {
        model().windows = windows;
        return;
    }
    // Old captures are stopped before the model gets its new windows.
    m_thumbnailLoader->stop();
    // Must be evaluated before m_presentedPID is overwritten. A change within one application is
    // animated; a switch to another is not.
    const bool animate = m_presentedPID == processIdentifier;
    m_presentedPID = processIdentifier;
    const QList<WindowDescriptor> requests = AppExposeThumbnailPolicy::captureRequests(windows);
    const Rect frame = AppExposeWindowPolicy::panelFrame(int(windows.size()), *m_sessionPlacementArea);
    const auto cached = m_environment.cachedThumbnails(requests);
    // Compares the list shown until now with the new one, which is why the old list was read
    // before present() replaces it.
    const QSet<QString> retained = AppExposeThumbnailPolicy::retainedThumbnailIDs(current, windows);
    m_presentation->present(windows, processIdentifier, frame, cached, animate, retained);
    // Without the capture permission no loading starts, so the loading marks are cleared;
    // otherwise cards would wait for images that never come.
    if (m_system.permissions.isScreenCaptureAllowed())
        m_thumbnailLoader->start(windows, m_presentation->modelReference(), m_presentation->scrollState());
    else
        model().thumbnailLoadingIDs = QSet<QString>();
}

void AppExposeController::hide()
{
    // A temporarily hidden panel is not visible but still has a presented process, so it goes on
    // to the full teardown.
    if (!m_presentedPID && !isPanelVisible())
        return;
    m_thumbnailLoader->stop();
    m_presentedPID.reset();
    m_presentation->hide(false, false);
}

void AppExposeController::dropDockSelection() { m_dockSelectionPID.reset(); }

// Forgets the restoration, session, selection and panel, but leaves the timer and the hit tester's
// state alone, since monitoring may go on.
void AppExposeController::resetMissingWindowPresentation()
{
    m_restorationTask.stop();
    // A new generation keeps a restoration still unwinding from clearing a later task or
    // activating its window.
    ++m_restorationGeneration;
    m_enumeratedPID.reset();
    m_suppressedSession = false;
    m_sessionScreen.reset();
    m_sessionPlacementArea.reset();
    dropDockSelection();
    m_sessionApplicationPID.reset();
    m_yieldsToDockUntil = 0;
    hide();
}

// --- Pointer -----------------------------------------------------------------------------

void AppExposeController::pointerEvent(const PointerEvent &event)
{
    // Comes first because a press on the Dock also matters before the surface is up, when the rest
    // of this method does nothing.
    captureDockSelection(event);
    const bool rightDown = event.type == Platform::PointerEventType::rightMouseDown;
    // A left click with Control held opens a context menu just as a right click does.
    const bool controlDown =
        event.type == Platform::PointerEventType::leftMouseDown && (event.modifierFlags & ModifierFlag::control) != 0;
    if (m_dockHitTester.isApplicationExposeActive() && (rightDown || controlDown) && isDockInteraction(event.point)) {
        // The panel is hidden at once instead of at the next poll. The time set here bridges the
        // gap until poll() can see the menu and extend the wait itself.
        m_yieldsToDockUntil = m_system.scheduler.now() + contextMenuYield;
        m_presentation->setTemporarilyHidden(true);
    }
}

void AppExposeController::captureDockSelection(const PointerEvent &event)
{
    const bool press = event.type == Platform::PointerEventType::leftMouseDown
        || event.type == Platform::PointerEventType::rightMouseDown;
    if (!m_timer.isValid() || !m_isStarted || !featureEnabled() || m_isSuspended || !press)
        return;
    // The prefilter decides whether the hit tester is asked for an application at all.
    if (isLikelyDockHit(event.point)) {
        const auto application = m_dockHitTester.application(event.point);
        if (eligible(application)) {
            m_dockSelectionPID = application->processIdentifier;
            m_dockSelectionExpiresAt = m_system.scheduler.now() + dockSelectionLifetime;
            return;
        }
    }
    // A press while the menu is open may be the choice of one of its items, so the selection is
    // kept; otherwise a press elsewhere drops it.
    if (m_dockHitTester.isShowingContextMenu())
        return;
    dropDockSelection();
}

bool AppExposeController::isDockInteraction(Point point) const
{
    // Before the session has a screen and an area, only the prefilter can judge the point.
    if (!m_sessionScreen || !m_sessionPlacementArea)
        return isLikelyDockHit(point);
    return AppExposeWindowPolicy::isDockInteraction(point, m_sessionScreen->frame, *m_sessionPlacementArea,
                                                    dockPosition());
}

// --- Card gestures -----------------------------------------------------------------------

void AppExposeController::restore(const WindowDescriptor &window, DockPreviewClick click)
{
    if (!m_isStarted || !featureEnabled() || m_isSuspended || !isPanelVisible())
        return;
    // The list may have changed since the card was drawn, so the window must still be in it.
    const QList<WindowDescriptor> listed = model().windows.value();
    if (std::none_of(listed.begin(), listed.end(), [&](const WindowDescriptor &w) { return w.id == window.id; }))
        return;
    Platform::KeyEventPoster *keys = m_system.keyEvents;
    // Both key events are made before any state changes. If either fails, the panel stays up, and
    // no key press is sent without its release.
    const auto down = keys ? keys->makeKeyEvent(Platform::KeyEventPoster::escapeKeyCode, true) : std::nullopt;
    const auto up = keys ? keys->makeKeyEvent(Platform::KeyEventPoster::escapeKeyCode, false) : std::nullopt;
    if (!down || !up)
        return;
    const WindowActivationSpace space = DockPreviewBehavior::activationSpace(window.isMinimized, click, false);
    const std::optional<Platform::Screen> screen = m_sessionScreen;
    // Set before the panel hides and Escape is posted, so that a poll during the closing animation
    // does not bring the panel back.
    m_suppressedSession = true;
    hide();
    keys->post(*down);
    keys->post(*up);

    m_restorationTask.stop();
    // Raised before the new task starts, so a predecessor that is still finishing finds an
    // outdated generation and leaves m_restorationTask alone.
    const int generation = ++m_restorationGeneration;
    runRestoration(m_lifetime, window, space, screen, generation, m_restorationTask.replace());
}

// Waits for the surface to close before activating the window. The parameters are copies, so they
// outlast the click that started the coroutine.
QCoro::Task<> AppExposeController::runRestoration(Lifetime::Token alive, WindowDescriptor window,
                                                  WindowActivationSpace space, std::optional<Platform::Screen> screen,
                                                  int generation, std::stop_token stop)
{
    const auto running = [&] {
        // The token is tested first; short-circuiting then keeps the members from being read once
        // the controller is gone.
        return !alive.expired() && !stop.stop_requested() && m_isStarted && featureEnabled() && !m_isSuspended;
    };
    const auto finish = [&] {
        if (!alive.expired() && generation == m_restorationGeneration)
            m_restorationTask.clear();
    };
    Scheduler &scheduler = m_system.scheduler;
    // Each pass sleeps for one interval and then looks. With restoreLooks at 3, for instance,
    // attempts would run 0, 1, 2 and the third look would be the last.
    for (int attempts = 0;; ++attempts) {
        const std::int64_t deadline =
            scheduler.continuousNanoseconds() + std::int64_t(restoreLookInterval * 1'000'000'000);
        // An interrupted sleep goes straight on to the checks.
        (void)co_await scheduler.sleepUntilContinuousNanoseconds(deadline, stop);
        if (!running()) {
            finish();
            co_return;
        }
        if (!MissionControlSurface::exposeSurfacePresent(surfaceWindows(), displayFrames()))
            break;
        if (attempts == restoreLooks - 1) {
            // Still up at the last look: nothing is activated; the session stays suppressed.
            finish();
            co_return;
        }
    }
    // Use is reported once the surface is gone, before the activation and whatever its result.
    if (m_onFeatureUsed)
        m_onFeatureUsed(ProductFeature::missionControl);
    // The callback can run arbitrary code, including stop() or a new restore(), so both conditions
    // are checked again before activating.
    if (running() && generation == m_restorationGeneration)
        (void)m_environment.activate(window, space, screen);
    finish();
}

void AppExposeController::close(const WindowDescriptor &target)
{
    if (!m_isStarted || !featureEnabled() || m_isSuspended || !isPanelVisible())
        return;
    const QList<WindowDescriptor> listed = model().windows.value();
    const auto found =
        std::find_if(listed.begin(), listed.end(), [&](const WindowDescriptor &w) { return w.id == target.id; });
    if (found == listed.end())
        return;
    // Copies the listed descriptor, which may be newer than the one the card passed in.
    const WindowDescriptor window = *found;
    // If the close request fails, the panel and its list stay as they are.
    if (!m_environment.closeWindow(window))
        return;
    QList<WindowDescriptor> remaining;
    for (const WindowDescriptor &w : listed)
        if (w.id != window.id)
            remaining << w;
    // Shows the shortened list straight away instead of waiting for a poll; closing one of three
    // cards leaves two, and closing the last hides the panel.
    if (!remaining.isEmpty())
        present(remaining, window.processIdentifier);
    else
        hide();
    // Makes the next full poll list the windows again without waiting for the refresh interval, so
    // a window that stayed open after all can reappear.
    m_enumeratedPID.reset();
}

} // namespace Vorazar
