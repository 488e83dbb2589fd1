/*
 * Builds the window service from the live system and its optional collaborators, starts and stops
 * it, and lets its tiling, proxy and activation coordinators call back into it. The constructor
 * wires the parts in order of need: executors, then the shared frame animation slot, then the
 * coordinators that are handed both. A coordinator never sees the service class; it calls its host
 * object, which forwards to the service and its private state. Between start() and stop() the
 * service's own executors run and the workspace signals are observed. Callbacks that may fire late
 * hold a weak handle and look the service up again, because destruction ends the lifetime before
 * anything else.
 */
#include "Core/Windows/WindowManagerService.h"

#include "Core/Accessibility/WindowAccessibilityExecutor.h"
#include "Core/Windows/FrameAnimationSlot.h"
#include "Core/Windows/NativeWindowTilingService.h"
#include "Core/Windows/Activation/WindowActivationCoordinator.h"
#include "Core/Windows/Activation/WindowActivationHost.h"
#include "Core/Windows/WindowDragRestoreDriverStandIn.h"
#include "Core/Windows/Proxy/WindowProxyTransitionCoordinator.h"
#include "Core/Windows/Proxy/WindowProxyTransitionHost.h"
#include "Core/Windows/Tiling/WindowTilingCoordinator.h"
#include "Core/Windows/Tiling/WindowTilingHost.h"
#include "Core/Windows/WindowThumbnailCaptureCache.h"
#include "Features/Animations/Proxy/WindowProxyAnimationController.h"
#include "Features/Animations/Proxy/WindowProxyControllerCommitGate.h"
#include "Features/Animations/WindowProxyPreparationTarget.h"
#include "Features/TilingAnimation/WindowTilingStaging.h"
#include "Platform/Accessibility.h"
#include "Shared/Scheduler.h"

#include <QDateTime>

namespace Vorazar {

namespace {

// Set on the system-wide element, it bounds every accessibility request of the process that
// sets no timeout of its own.
constexpr float accessibilityMessagingTimeout = 0.25f;

WindowInteractionBackend defaultInteractionBackend(Platform::Accessibility &accessibility)
{
    // Both predicates are constant, so a service built without a backend gets the same two answers
    // for as long as it lives, whatever the user changes meanwhile.
    return WindowInteractionBackend::live(
        accessibility, [] { return false; }, [] { return false; });
}

// An executor someone else owns: shared without being deleted.
std::shared_ptr<WindowAccessibilityExecutor> borrowed(WindowAccessibilityExecutor *executor)
{
    // The empty deleter lets borrowed and owned executors sit in members of one type. A copy of
    // this pointer does not keep the executor alive, so its owner must hold it until the service,
    // and each task that took a copy, is done with it.
    return std::shared_ptr<WindowAccessibilityExecutor>(executor, [](WindowAccessibilityExecutor *) {});
}

} // namespace

// The service as an owned part's host: what every part asks.
template <class Interface>
class WindowManagerService::PartHost : public Interface {
public:
    // Hosts are made with *this while the service is still being constructed, and members built
    // after them do not exist yet. Keep this to storing the reference, and call nothing on the
    // service from here.
    explicit PartHost(WindowManagerService &service)
        : m_service(service)
    {
    }

    void diagnose(const QString &name, QMap<QString, QString> details) override
    {
        m_service.diagnose(name, std::move(details));
    }
    void invalidateCachedRunningApplications() override { m_service.invalidateCachedRunningApplications(); }
    void invalidateCachedCGWindowMetadata() override { m_service.invalidateCachedCGWindowMetadata(); }

protected:
    WindowManagerService &m_service;
};

// The service as the host of a part that runs its frame animation: its reports.
template <class Interface>
class WindowManagerService::FrameAnimationPartHost : public PartHost<Interface> {
public:
    using PartHost<Interface>::PartHost;

    // The base class depends on Interface, so m_service is found only through this->. The hosts
    // further down derive from a concrete instance and can name it directly.
    bool masterEnabled() const override { return this->m_service.masterEnabled(); }
    bool standsAt(Platform::AXElement window, const Rect &frame, const Rect &target) const override
    {
        return this->m_service.standsAt(window, frame, target);
    }
    void logWindowing(LogLevel level, const QString &message) const override
    {
        this->m_service.logWindowing(level, message);
    }
    void reportTransitionFinished(const WindowTransitionIdentifier &transition, double requestedAt,
                                  const WindowTransitionAnimationOutcome &animation,
                                  const WindowFinishedTransition &finished) override
    {
        this->m_service.reportTransitionFinished(transition, requestedAt, animation, finished);
    }
    void reportTransitionEnded(const WindowTransitionIdentifier &transition, double requestedAt,
                               std::optional<Rect> targetFrame,
                               std::optional<WindowTransitionAnimationOutcome> sampledAnimation,
                               std::optional<WindowProxyAnimationTimings> timingsOverride,
                               std::optional<WindowObservedFrame> observed,
                               const QList<WindowReportedFrame> &windows) override
    {
        this->m_service.reportTransitionEnded(transition, requestedAt, targetFrame, std::move(sampledAnimation),
                                              std::move(timingsOverride), observed, windows);
    }
    void invalidateSnapshotCache(std::optional<std::uint32_t> windowID) override
    {
        this->m_service.invalidateSnapshotCache(windowID);
    }
};

// The service as the tiling coordinator's host.
class WindowManagerService::TilingHost final : public FrameAnimationPartHost<WindowTilingHost> {
public:
    using FrameAnimationPartHost::FrameAnimationPartHost;

    void cancelFrameAnimation(bool preservingTilingStage) override
    {
        m_service.cancelFrameAnimation(preservingTilingStage);
    }

    WindowTransitionIdentifier beginTransition(const std::optional<WindowTransitionIdentifier> &previous) override
    {
        return m_service.beginTransition(previous);
    }
    // reportTransitionEnded tells superseded from cancelled by this set, so the mark has to be
    // made before the old run's report is built. After that the id would stay behind and the
    // report would already say otherwise.
    void markSuperseded(const QUuid &transitionID) override
    {
        m_service.m_supersededTransitionIDs.insert(transitionID);
    }
    // There is room for one successor: a second call replaces the first, and passing nothing
    // clears it. beginTransition hands the queued identity out once instead of making a fresh one.
    void queueSuccessorTransition(std::optional<WindowTransitionIdentifier> transition) override
    {
        m_service.m_queuedTilingSuccessorTransition = std::move(transition);
    }
    // Keeps the latest failure only, overwriting an earlier one. The next report takes it if its
    // transition failed, and beginTransition clears it, so a failure noted before the transition
    // begins is lost.
    void noteFrameWriteFailure(WindowAccessibilityWriteErrors errors) override
    {
        m_service.m_lastFrameWriteFailure = std::move(errors);
    }
    void describeAction(const QString &text) override { m_service.m_lastActionDescription = text; }
    // Sends the signal and leaves the status text alone. Listeners of placementRefused expect
    // lastActionDescription to hold the text already, so describeAction has to be called first.
    void tellRefusal(const PlacementRefusal &refusal) override { m_service.placementRefused.send(refusal); }

    std::optional<Platform::AXElement> focusedWindow() override { return m_service.focusedWindow(); }
    std::optional<Rect> windowFrame(Platform::AXElement window) override { return m_service.windowFrame(window); }
    std::optional<std::uint32_t> windowIdentifier(Platform::AXElement element, const Rect &frame) override
    {
        return m_service.windowIdentifier(element, frame);
    }
    QList<CGWindowListEntry> cachedCGWindowMetadata() override { return m_service.cachedCGWindowMetadata(); }
    QList<Platform::RunningApplication> regularRunningApplications() override
    {
        return m_service.regularRunningApplications();
    }
    QList<WindowDescriptor> visibleWindowDescriptors(const QList<Platform::RunningApplication> &applications) override
    {
        // Minimized windows and those of other Spaces are both left out. The temporary shared
        // pointer lives until the call returns, so the buckets stay valid even if the cache is
        // dropped while the descriptors are being built.
        return m_service.windowDescriptors(applications, false, false, *m_service.cachedWindowMetadataBuckets());
    }

    WindowRestoreSizeMemory &restoreSizes() override { return m_service.m_restoreSizes; }
    QList<std::pair<std::uint32_t, Size>> dragRestoreSizesInFlight() const override
    {
        // Lists every restore still in the table, including those whose window another operation
        // has taken, because owned is not looked at. The order is the hash's and means nothing,
        // and two restores of one window give two pairs with the same number.
        QList<std::pair<std::uint32_t, Size>> sizes;
        for (const DragRestoreInFlight &restore : std::as_const(m_service.m_dragRestoresInFlight))
            sizes.append({restore.windowID, restore.size});
        return sizes;
    }
    void takeDragRestore(std::optional<Platform::AXElement> element, std::optional<std::uint32_t> windowID) override
    {
        m_service.takeDragRestore(element, windowID);
    }
};

// The service as the proxy transition coordinator's host.
class WindowManagerService::ProxyTransitionHost final : public FrameAnimationPartHost<WindowProxyTransitionHost> {
public:
    using FrameAnimationPartHost::FrameAnimationPartHost;

    void finishNativePlacement(const WindowTransitionIdentifier &transition) override
    {
        m_service.finishNativePlacement(transition);
    }
    bool isScreenCaptureAvailable() const override { return m_service.isScreenCaptureAvailable(); }
    std::uint64_t activeSpaceSwitches() const override { return m_service.activeSpaceSwitches(); }

    WindowAccessibilityTarget animationTarget(Platform::AXElement element) const override
    {
        return m_service.animationTarget(element);
    }
    // Not a coroutine itself: it returns the service's task as it is. The arguments go straight on
    // to the service's coroutine, and nothing in this host has to survive its suspensions.
    QCoro::Task<bool> setAnimationFrame(Rect frame, Platform::AXElement element, std::optional<Rect> previous,
                                        QUuid animationIdentifier, bool retryCannotComplete,
                                        std::optional<bool> positionSettable, bool recoverSize,
                                        std::stop_token token) override
    {
        return m_service.setAnimationFrame(frame, element, previous, animationIdentifier, retryCannotComplete,
                                           positionSettable, recoverSize, std::move(token));
    }
    QCoro::Task<bool> runSampledAccessibilityTimeline(Rect start, Rect target, Platform::AXElement element,
                                                      double duration, std::optional<std::uint32_t> displayID,
                                                      double requestedFramesPerSecond, QUuid animationIdentifier,
                                                      std::stop_token token) override
    {
        return m_service.runSampledAccessibilityTimeline(start, target, element, duration, displayID,
                                                         requestedFramesPerSecond, animationIdentifier,
                                                         std::move(token));
    }
};

// The service as the activation coordinator's host.
class WindowManagerService::ActivationHost final : public PartHost<WindowActivationHost> {
public:
    using PartHost::PartHost;

    std::optional<WindowDescriptor> currentDescriptor(const WindowDescriptor &descriptor) override
    {
        return m_service.currentDescriptor(descriptor);
    }
    Platform::AXError raise(Platform::AXElement window) override { return m_service.raise(window); }
    bool activateWindowThroughMenu(const WindowDescriptor &descriptor, Platform::AXElement applicationElement) override
    {
        return m_service.activateWindowThroughMenu(descriptor, applicationElement);
    }
    // A reference to the service's own history, so a change made through it is at once what
    // switcherHistory() shows and what the switcher orders by.
    WindowSwitcherHistory &switcherHistory() override { return m_service.m_switcherHistory; }
    void prewarmCapture(std::uint32_t windowID) override { m_service.prewarmCapture(windowID); }
    void prepareNativeTiling(std::int32_t processIdentifier) override
    {
        m_service.m_nativeWindowTiling->prepare(processIdentifier);
    }
    void logWindowing(LogLevel level, const QString &message) override { m_service.logWindowing(level, message); }
};

// The initialisers read the system references from the parameter, not from members, so they do not
// lean on the declaration order in the header. Collaborators are moved out as they are used; from
// then on the member must be used, since the moved-from field may be empty.
WindowManagerService::WindowManagerService(WindowServiceSettings preferences, System system,
                                           Collaborators collaborators, QObject *parent)
    : QObject(parent)
    , m_preferences(preferences)
    , m_accessibility(system.accessibility)
    , m_workspace(system.workspace)
    , m_windowServer(system.windowServer)
    , m_displays(system.displays)
    , m_scheduler(system.scheduler)
    , m_screenGeometry(system.displays, &system.windowServer)
    , m_spaceMembership(system.windowServer, system.displays)
    , m_windowServerOrdering(system.windowServer)
    , m_interactionBackend(collaborators.interactionBackend ? std::move(*collaborators.interactionBackend)
                                                            : defaultInteractionBackend(system.accessibility))
    , m_pointerLocation(std::move(collaborators.pointerLocation))
    , m_inventoryCaches(WindowInventoryCaches::Source::live(system.workspace, system.windowServer, system.scheduler))
    , m_nativeWindowTiling(std::make_unique<NativeWindowTilingService>(system.accessibility, system.workspace))
    , m_thumbnailCaptureCache(collaborators.thumbnailCaptureCache
                                  ? std::move(collaborators.thumbnailCaptureCache)
                                  : WindowManagerService::uncapturedThumbnailCache(system.scheduler))
    , m_animationDiagnostics(collaborators.animationDiagnostics)
    , m_placementEnvironment(std::move(collaborators.placementEnvironment))
{
    // Ends up set either way when the collaborator is absent, which matters because
    // dragRestoreDriver() dereferences the pointer without a check.
    m_dragRestoreDriver = collaborators.dragRestoreDriver ? std::move(collaborators.dragRestoreDriver)
                                                          : std::make_shared<WindowDragRestoreDriverStandIn>();
    const std::int32_t ownProcess = system.workspace.currentProcessIdentifier();
    // Makes an executor whose running time belongs to the service. Its place in m_ownExecutors is
    // what lets start(), stop() and the destructor reach it; a borrowed executor is not put there,
    // so the service neither starts nor stops it.
    auto ownExecutor = [&](WindowAccessibilityExecutor::AccessibilityFactory workerAccessibility) {
        auto executor = std::make_shared<WindowAccessibilityExecutor>(
            system.accessibility, ownProcess,
            WindowAccessibilityExecutor::Options{.workerAccessibility = std::move(workerAccessibility)});
        m_ownExecutors << executor;
        return executor;
    };
    // A compositor executor given by the caller wins, and the worker factory is then left unused.
    // The factory counts only for an executor built here.
    m_compositorAccessibility = collaborators.compositorAccessibility
        ? borrowed(collaborators.compositorAccessibility)
        : ownExecutor(std::move(collaborators.compositorWorkerAccessibility));
    // Without a separate one, sessions and frame writes go through the very same executor object.
    // That is why the compositor executor has to be settled before this line.
    m_frameTransactions =
        collaborators.frameTransactions ? borrowed(collaborators.frameTransactions) : m_compositorAccessibility;
    // Made with an empty factory, so it has no worker of its own, and kept apart from the executor
    // that writes frames.
    m_menuScanAccessibility = ownExecutor({});

    // The tiling and proxy coordinators both get a reference to this one slot, which is how a new
    // run of either kind displaces the current one. It must therefore exist before them and
    // outlive them.
    m_frameAnimation = std::make_unique<FrameAnimationSlot>();
    // The host is made before its coordinator and is also declared before it in the header, so it
    // is destroyed after it. Keep that order for the other two pairs as well, since a coordinator
    // holds a reference to its host.
    m_tilingHost = std::make_unique<TilingHost>(*this);
    m_tiling = std::make_unique<WindowTilingCoordinator>(
        *m_tilingHost, *m_frameAnimation,
        WindowTilingCoordinator::System{system.accessibility, system.workspace, system.windowServer, system.scheduler,
                                        m_screenGeometry, m_preferences, m_interactionBackend,
                                        m_compositorAccessibility, m_frameTransactions, m_pointerLocation},
        m_lifetime, std::move(collaborators.tilingStaging));
    m_activationHost = std::make_unique<ActivationHost>(*this);
    m_activation = std::make_unique<WindowActivationCoordinator>(
        *m_activationHost,
        WindowActivationCoordinator::System{system.accessibility, system.workspace, system.windowServer,
                                            system.displays, system.scheduler, m_spaceMembership, m_preferences},
        m_lifetime);

    m_screenCaptureAvailable = std::move(collaborators.screenCaptureAvailable);
    if (collaborators.proxyAnimation) {
        WindowProxyAnimationSetup setup;
        // Read proxyDriver here, before it is moved into the proxy struct below: a moved-from
        // shared pointer is null and would look as if no driver had been given. With a driver this
        // is false whatever the settings say; without one it is true only when both settings are
        // on. The settings are sampled once, at construction.
        setup.automaticallyPrewarm = !collaborators.proxyDriver && m_preferences.masterEnabled.value()
            && m_preferences.windowAnimationsEnabled.value();
        // The journal the service has when the size is adopted, which the application sets later.
        setup.recordAdoptedApplicationSize = [handle = weakHandle()](const QUuid &transitionID,
                                                                     const std::optional<QString> &bundleIdentifier,
                                                                     Rect requested, Rect observed, Rect adopted) {
            // The controller is shared and can outlive the service, so the service is looked up on
            // each call instead of being captured. When it is gone, or the journal has no such
            // entry, the size is dropped quietly.
            const WindowManagerService *self = handle.get();
            if (self && self->m_placementEnvironment.recordAdoptedApplicationSize)
                self->m_placementEnvironment.recordAdoptedApplicationSize(transitionID, bundleIdentifier, requested,
                                                                          observed, adopted);
        };
        m_windowProxyAnimation = collaborators.proxyAnimation(std::move(setup));
    }
    // A glide goes on through a display added, or one changed or removed elsewhere.
    if (m_windowProxyAnimation)
        m_windowProxyAnimation->setScreenChangeSparesOperation([handle = weakHandle()] {
            // Four things must hold for the operation to go on: the service exists, the slot holds
            // a window, the run is not a tiling, and no display of the run was lost. Unplugging a
            // display the glide does not touch gives true; unplugging the one under its target
            // gives false.
            const WindowManagerService *self = handle.get();
            return self && self->m_frameAnimation->element() && !self->m_tiling->isTilingAnimation()
                && !self->m_frameAnimation->lostADisplay(self->m_screenGeometry);
        });
    // A driver or gate given by the caller is kept, and the controller fills whichever is absent.
    // With a driver but no controller and no gate, the gate stays null; with neither driver nor
    // controller, the coordinator gets no driver at all.
    WindowProxyTransitionCoordinator::Proxy proxy{m_windowProxyAnimation, std::move(collaborators.proxyDriver),
                                                  std::move(collaborators.proxyCommitGate)};
    if (!proxy.driver)
        proxy.driver = m_windowProxyAnimation;
    if (!proxy.commitGate && m_windowProxyAnimation)
        proxy.commitGate = std::make_shared<WindowProxyControllerCommitGate>(m_windowProxyAnimation);
    m_proxyTransitionHost = std::make_unique<ProxyTransitionHost>(*this);
    m_proxyTransition = std::make_unique<WindowProxyTransitionCoordinator>(
        *m_proxyTransitionHost, *m_frameAnimation,
        WindowProxyTransitionCoordinator::System{system.accessibility, system.windowServer, system.scheduler,
                                                 m_screenGeometry, m_preferences, m_compositorAccessibility,
                                                 m_frameTransactions},
        m_lifetime, std::move(proxy));
    if (collaborators.log) {
        m_windowingLog.emplace(*collaborators.log, AppIdentity::bundleIdentifierString(),
                               QString::fromLatin1(LogCategory::windowing), &QDateTime::currentDateTimeUtc);
    }
}

WindowManagerService::~WindowManagerService()
{
    // Tasks resumed from here on find no service: they close what they opened and stop.
    m_lifetime.end();
    // Snapshot requests keep the cache, but not the scheduler it reads.
    if (m_thumbnailCaptureCache)
        m_thumbnailCaptureCache->close();
    // Tasks may hold a share of these executors beyond the service's life, so letting go of the
    // list would not be enough to stop them. After an earlier stop() they are asked to stop a
    // second time here.
    for (const auto &executor : std::as_const(m_ownExecutors))
        executor->stop();
}

void WindowManagerService::start()
{
    // A second pass would connect the observers again, and each Space switch would then be counted
    // twice.
    if (m_started)
        return;
    m_started = true;
    m_accessibility.setMessagingTimeout(m_accessibility.systemWideElement(), accessibilityMessagingTimeout);
    for (const auto &executor : std::as_const(m_ownExecutors))
        executor->start();
    m_nativeWindowTiling->start();
    if (m_windowProxyAnimation)
        m_windowProxyAnimation->start();

    // A Space switch ends a tiling run, whose stage no longer matches the screen. A display it
    // moves windows on that goes away or changes its frame ends it too, the run leaving every
    // window whole (answerScreenChange); where only its display's work area moved (a panel
    // leaving and coming back) the tiling starts anew on the screen as it is; any other display
    // change leaves it be. A single-window animation carries on.
    const auto endTiling = [this](bool screensChanged) {
        // Queued with the scheduler instead of running inside the signal. By the time it runs the
        // service may be gone or stopped, or the tiling may be over, so all three are asked then
        // and not when the signal arrived.
        m_scheduler.after(0, [handle = weakHandle(), screensChanged] {
            WindowManagerService *self = handle.get();
            if (!self || !self->m_started || !self->m_tiling->isTilingAnimation())
                return;
            // The order of this test matters: a Space switch ends the tiling without asking, and
            // answerScreenChange() is reached only for a display change, since it may act on the
            // tiling itself. Passing false lets the stage go together with the run.
            if (!screensChanged
                || self->m_tiling->answerScreenChange() == WindowTilingCoordinator::ScreenChangeAnswer::end)
                self->cancelFrameAnimation(false);
        });
    };
    m_observers << connect(&m_workspace, &Platform::Workspace::activeSpaceChanged, this,
                           [endTiling] { endTiling(false); });
    // Counted within the signal, not queued, so the number is right as soon as the switch is
    // heard. A drag that noted 4 at its start and reads 5 later has changed Spaces. stop() leaves
    // the count as it is, so it keeps rising across restarts.
    m_observers << connect(&m_workspace, &Platform::Workspace::activeSpaceChanged, this, [this] {
        ++m_activeSpaceSwitches;
        m_lastActiveSpaceSwitchTime = m_scheduler.uptime();
    });
    m_observers << connect(&m_workspace, &Platform::Workspace::screensChanged, this, [endTiling] { endTiling(true); });
    // A move followed after its report whose target's display went is written back onto one.
    m_observers << connect(&m_workspace, &Platform::Workspace::screensChanged, this, [this] {
        // Queued like the tiling check. stop() disconnects the signal but does not recall a call
        // already queued, hence the look at m_started.
        m_scheduler.after(0, [handle = weakHandle()] {
            if (WindowManagerService *self = handle.get(); self && self->m_started)
                self->writeFollowedMovesAgain(WriteAgain::displayGone);
        });
    });
}

void WindowManagerService::stop()
{
    if (!m_started)
        return;
    // Cleared before anything is taken down, so that callbacks still queued with the scheduler
    // find the service stopped and do nothing.
    m_started = false;
    // A followed move keeps the run number it was reported in. One reported in run 3 no longer
    // matches once this makes it 4, and it stays ended even if start() is called again, which
    // m_started alone could not tell.
    ++m_serviceRun;
    // The connections would otherwise last as long as the service itself, and the next start()
    // would add a second set beside them.
    for (const QMetaObject::Connection &observer : std::as_const(m_observers))
        disconnect(observer);
    m_observers.clear();
    // Comes while native tiling, the proxy controller and the executors are still running; they
    // are stopped only further down.
    cancelFrameAnimation(false);
    m_activation->cancelWindowActivation();
    m_nativeWindowTiling->stop();
    if (m_windowProxyAnimation)
        m_windowProxyAnimation->stop();
    for (const auto &executor : std::as_const(m_ownExecutors))
        executor->stop();
}

void WindowManagerService::setAnimationPreparationEnabled(bool enabled)
{
    // Kept even without a controller, so animationPreparationEnabled() answers what was last set.
    m_animationPreparationEnabled = enabled;
    if (m_windowProxyAnimation)
        m_windowProxyAnimation->setAutomaticWarmupEnabled(enabled);
}

void WindowManagerService::setDiagnosticEventHandler(IssueDemoEventHandler handler)
{
    m_diagnosticEventHandler = std::move(handler);
    // Hands on the member and not the parameter, which has just been moved from and may be empty.
    if (m_windowProxyAnimation)
        m_windowProxyAnimation->setDiagnosticEventHandler(m_diagnosticEventHandler);
}

bool WindowManagerService::isScreenCaptureAvailable() const
{
    // The middle test guards the call, since calling an empty std::function throws. The platform
    // is asked anew each time and nothing is remembered, so an answer that changes while the
    // service runs is picked up by the next transition.
    return m_proxyTransition->hasDriver() && m_screenCaptureAvailable && m_screenCaptureAvailable();
}

void WindowManagerService::prewarmCapture(std::uint32_t windowID)
{
    if (m_windowProxyAnimation)
        m_windowProxyAnimation->prewarmCapture(windowID);
}

std::optional<std::int32_t> WindowManagerService::excludedProcessIdentifier() const
{
    // Nothing here means that no process is skipped, so the focused-window lookups may then settle
    // on one of this application's own windows.
    if (!m_excludesOwnProcess)
        return std::nullopt;
    return m_workspace.currentProcessIdentifier();
}

} // namespace Vorazar
