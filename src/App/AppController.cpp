/*
 * Builds the application's services in the order they depend on each other, then wires them
 * together. Both public constructors run makeServices(), whose build steps serve the platform
 * origin and whose default steps fill what is still empty for either origin; a private constructor
 * moves the result into the members. installHooks() then sets the callbacks through which services
 * reach each other, and subscribe() adds the reactions to settings, permissions, workspace and
 * notifications. Reactions that must not run inside the notification itself go through
 * onLaterTurn(). The destructor cuts the subscriptions first, because many of them capture the
 * bare controller.
 */
#include "App/AppController.h"
#include "App/WindowManagerPresenceNotice.h"

#include "App/AnalyticsService.h"
#include "App/AppVariant.h"
#include "Shared/ApplicationNotifications.h"
#include "Shared/SettingsFileNotice.h"
#include "Shared/UserDefaults.h"
#include "App/ControllerChangeRefresh.h"
#include "App/HotKeyLifecycleService.h"
#include "App/LaunchAtLoginService.h"
#include "App/MenuTargetApplication.h"
#include "Preferences/PermissionService.h"
#include "App/ThumbnailCaptureCacheFactory.h"
#include "App/TilingStagingFactory.h"
#include "Core/Capture/ScreenCaptureActivityCoordinator.h"
#include "Core/Capture/ScreenRecordingAccess.h"
#include "App/VirtualDisplayProbeFactory.h"
#include "Features/Diagnostics/Probe/VirtualDisplayPreviewProbe.h"
#include "Core/Input/KeyboardEventTapService.h"
#include "Core/Previews/WindowFullPreviewCapture.h"
#include "Core/Previews/WindowFullPreviewController.h"
#include "Core/Previews/WindowFullPreviewPlacement.h"
#include "Core/Input/MouseInteractionService.h"
#include "Core/Input/MouseInteractionServiceStandIn.h"
#include "Core/Windows/WindowInteractionBackend.h"
#include "Core/Windows/WindowManagerService.h"
#include "Features/Analytics/AnalyticsFeatureFlagServiceInterface.h"
#include "Features/Animations/Proxy/WindowDragRestoreAnimator.h"
#include "Features/Animations/Proxy/WindowProxyAnimationController.h"
#include "Features/Animations/Proxy/WindowProxyRenderCaptureBudget.h"
#include "Features/Analytics/AnalyticsConfiguration.h"
#include "Features/Analytics/ProductAnalyticsSdkStandIn.h"
#include "Features/AppExpose/AppExposeController.h"
#include "Features/AppExpose/AppExposeControllerStandIn.h"
#include "Features/Diagnostics/IssueDemoRecorderStandIn.h"
#include "Features/Diagnostics/Recorder/IssueDemoRecorder.h"
#include "App/IssueDemoRecorderFactory.h"
#include "App/PracticeDesktopFactory.h"
#include "Features/Diagnostics/AnimationLogLaunchSink.h"
#include "Features/Diagnostics/Monitors/DiagnosticsMonitors.h"
#include "Features/DockPreviews/DockHitTestPrefilter.h"
#include "Features/DockPreviews/DockHitTester.h"
#include "Features/DockPreviews/Controller/DockPreviewController.h"
#include "Platform/DisplayLink.h"
#include "Platform/OverlayWindows.h"
#include "Features/DockPreviews/Controller/DockPreviewPresentation.h"
#include "Features/DockPreviews/DockPreviewControllerStandIn.h"
#include "Features/DockPreviews/FinderDiskController.h"
#include "Features/EdgeSnap/EdgePreviewControllerStandIn.h"
#include "Features/EdgeSnap/Preview/EdgePreviewController.h"
#include "Features/EdgeSnap/SystemOptionDragTiling.h"
#include "Features/Onboarding/OnboardingStageControllerStandIn.h"
#include "Features/Shortcuts/HotKeyService.h"
#include "Features/Shortcuts/KeyboardLayoutMonitor.h"
#include "Features/SnapIsland/SnapIslandControllerStandIn.h"
#include "Features/SnapIsland/Views/SnapIslandController.h"
#include "Features/Updates/AppUpdateService.h"
#include "Features/Updates/AppVariantCoordinatorStandIn.h"
#include "Features/WindowSwitcher/Controller/WindowSwitcherController.h"
#include "Features/WindowSwitcher/WindowSwitcherControllerStandIn.h"
#include "Platform/Permissions.h"
#include "Platform/Volumes.h"
#include "Platform/Workspace.h"
#include "Preferences/PreferencesStore.h"
#include "Shared/AppVersion.h"
#include "Shared/NotificationCenter.h"
#include "Shared/Scheduler.h"
#include "Shared/UserNotice.h"

namespace Vorazar {

namespace {

// Each service is logged as it is created, so the order can be checked.
template <typename Service, typename... Arguments>
std::unique_ptr<Service> create(QStringList &log, const char *name, Arguments &&...arguments)
{
    auto service = std::make_unique<Service>(std::forward<Arguments>(arguments)...);
    // Appended after the constructor has returned, so a service whose constructor throws is not
    // logged.
    log.append(QString::fromLatin1(name));
    return service;
}

// A terminated application as its termination names it: only its process is known.
class TerminatedApplication final : public MenuTargetApplication {
public:
    explicit TerminatedApplication(std::int32_t processIdentifier)
        : m_processIdentifier(processIdentifier)
    {
    }
    std::int32_t processIdentifier() const override { return m_processIdentifier; }
    // A fixed answer, since the ended process can no longer be asked.
    Platform::ActivationPolicy activationPolicy() const override { return Platform::ActivationPolicy::regular; }
    bool isTerminated() const override { return true; }
    std::optional<QString> localizedName() const override { return std::nullopt; }
    std::optional<QImage> icon() const override { return std::nullopt; }

private:
    std::int32_t m_processIdentifier;
};

// Null when the workspace does not know the process, so callers must check. The shared pointer
// lets a queued reaction keep the application until it runs.
std::shared_ptr<MenuTargetApplication> workspaceApplication(const Platform::Workspace &workspace,
                                                            std::int32_t processIdentifier)
{
    auto application = workspace.application(processIdentifier);
    if (!application)
        return nullptr;
    return std::make_shared<WorkspaceMenuTargetApplication>(std::move(*application));
}

// The one cached screen-capture answer of the process; the window service asks it before it
// picks a captured animation.
std::shared_ptr<ScreenRecordingAccess> screenRecordingAccess(Platform::Permissions &permissions, Scheduler &scheduler)
{
    // Both lambdas hold references, so the platform's permissions and the scheduler must outlive
    // every holder of this object, among them the animation factory and the window service's
    // callbacks.
    return std::make_shared<ScreenRecordingAccess>([&permissions] { return permissions.isScreenCaptureAllowed(); },
                                                   [&scheduler] { return scheduler.now(); },
                                                   ScreenRecordingAccess::threadPoolRunner());
}

} // namespace

// These four are defaulted here, where the included headers make the service types complete; a
// std::unique_ptr cannot destroy an object of incomplete type.
AppControllerServices::AppControllerServices() = default;
AppControllerServices::~AppControllerServices() = default;
AppControllerServices::AppControllerServices(AppControllerServices &&) noexcept = default;
AppControllerServices &AppControllerServices::operator=(AppControllerServices &&) noexcept = default;

// --- Construction ----------------------------------------------------------------------------

namespace {

// The proxy animation controller the window service builds, once it has built it.
using ProxyControllerSlot = std::shared_ptr<std::weak_ptr<WindowProxyAnimationController>>;

// The drag-away restore's still, captured by the proxy controller; nothing once it is gone.
QCoro::Task<std::optional<WindowDragRestoreStill>> controllerStill(ProxyControllerSlot slot, std::uint32_t windowID,
                                                                   Size pointSize)
{
    // The strong reference lives in the coroutine frame, so the controller cannot go away while
    // the capture is awaited. The slot is taken by value for a like reason: a reference parameter
    // could dangle after the first suspension.
    const std::shared_ptr<WindowProxyAnimationController> controller = slot->lock();
    if (!controller)
        co_return std::nullopt;
    auto capturing = controller->captureStill(windowID, pointSize);
    Platform::CaptureResult<WindowDragRestoreStill> still = co_await capturing;
    // The capture's error is dropped here; the caller sees the same empty result as when the
    // controller is gone.
    if (!still)
        co_return std::nullopt;
    co_return std::move(*still);
}

// The proxy controller's listing for a tiling stage; cancelled once the controller is gone.
QCoro::Task<Platform::CaptureResult<Platform::ShareableContent>>
controllerCatalog(ProxyControllerSlot slot, QSet<std::uint32_t> windowIDs, std::uint32_t displayID)
{
    // Held across the co_await below, as in controllerStill(). Here the caller gets a
    // CaptureResult, so an absent controller is reported as an error and a failed listing keeps
    // its own.
    const std::shared_ptr<WindowProxyAnimationController> controller = slot->lock();
    if (!controller)
        co_return std::unexpected(Platform::CaptureError::cancelled);
    auto loading = controller->captureCatalog(std::move(windowIDs), displayID);
    co_return co_await loading;
}

// The Dock preview on the platform's overlay panels: the window service's lists and
// thumbnails, the file manager's disks where the platform has volumes, the side of the Dock from
// the shared prefilter, and a full-size preview where captures can place one.
std::unique_ptr<DockPreviewControllerInterface> makeDockPreviewController(QStringList &log,
                                                                          const AppControllerEnvironment &environment,
                                                                          AppControllerServices &services,
                                                                          std::function<bool()> reduceMotion)
{
    // Overlay windows and the window service are dereferenced without a test here.
    // buildDockServices() therefore calls this when the platform has overlay windows, and after
    // buildWindowService().
    const auto &platform = environment.platform;
    Scheduler &scheduler = environment.scheduler;
    PreferencesStore *preferences = services.preferences.get();
    auto presentation = std::make_unique<DockPreviewPresentation>(
        preferences,
        DockPreviewPresentation::System{scheduler, Platform::DisplayLink::fallbackFramesPerSecond, reduceMotion,
                                        [overlays = platform.overlayWindows] { return overlays->blursBehind(); }},
        DockPreviewPresentation::defaultPanelFactory(*platform.overlayWindows));
    // The lambdas below outlive this call and the environment, which is a by-value argument of the
    // controller's constructor. They capture the address of the workspace itself, not `platform`
    // or `environment`.
    Platform::Workspace *workspace = &platform.workspace;
    Platform::Volumes *volumes = platform.volumes;
    if (volumes)
        presentation->setFileManagerName(volumes->fileManagerName());
    std::function<bool(std::int32_t)> isFileManager = [workspace, volumes](std::int32_t pid) {
        // Without volumes no process counts as the file manager, and the null pointer is not
        // dereferenced.
        return volumes && isFinderProcess(*workspace, *volumes, pid);
    };
    // A plain pointer to an object the services own. Moving that ownership into the controller
    // later does not move the object, so the pointer stays good. The prefilter must already be
    // built when this runs; otherwise the lambda keeps null and answers bottom for good.
    DockHitTestPrefilter *prefilter = services.dockPrefilter.get();
    std::function<DockPosition()> dockPosition = [prefilter] {
        return prefilter ? prefilter->currentDockPosition() : DockPosition::bottom;
    };
    auto controllerEnvironment = DockPreviewController::Environment::live(
        *services.windowManager, preferences, scheduler, std::move(isFileManager), std::move(dockPosition));
    // Null without volumes; the preview controller is then handed no disks.
    std::shared_ptr<FinderDiskController> disks =
        volumes ? FinderDiskController::create(*volumes, scheduler) : std::shared_ptr<FinderDiskController>();
    // The full preview's environment refers to *placement, so the two are made together and handed
    // on together. Declared first, the placement is also destroyed last if this function is left
    // early.
    std::unique_ptr<WindowFullPreviewDefaultPlacement> placement;
    std::unique_ptr<WindowFullPreviewController> fullPreview;
    // The capture exists only if buildWindowService() found screen capture. Without it both
    // pointers stay null and the Dock preview is created without a full-size preview.
    if (services.fullPreviewCapture) {
        placement = std::make_unique<WindowFullPreviewDefaultPlacement>(platform.windowServer, platform.accessibility,
                                                                        services.windowManager->screenGeometry());
        const Platform::Displays *displays = &platform.displays;
        fullPreview = std::make_unique<WindowFullPreviewController>(
            DockPreviewPresentation::panelLevel, *platform.overlayWindows,
            WindowFullPreviewController::Environment::standard(*services.fullPreviewCapture, *placement, scheduler),
            [displays](std::uint32_t displayID) { return ScreenGeometry(*displays).screen(displayID); });
    }
    return create<DockPreviewController>(log, "DockPreviewController", preferences, std::move(presentation),
                                         std::move(controllerEnvironment), std::move(disks), std::move(fullPreview),
                                         std::move(placement));
}

// Under a test harness the diagnostics monitors do nothing.
bool monitorsEnabled(const AppControllerEnvironment &environment)
{
    // An environment without a variable reader counts as no harness, so the monitors are enabled
    // then.
    return !(environment.environmentVariable
             && environment.environmentVariable(QStringLiteral("XCTestConfigurationFilePath")));
}

// The monitors log where the animation event log goes: on to the system log.
std::shared_ptr<SystemPerformanceDiagnostics> makePerformanceMonitor(const AppControllerEnvironment &environment)
{
    // The heartbeat runs on its own scheduler when the environment names one, otherwise on the
    // application's. A bundle without a source commit is recorded as "unknown".
    return makeSystemPerformanceDiagnostics(PerformanceMonitorSystem{
        .heartbeat = environment.performanceHeartbeat ? *environment.performanceHeartbeat : environment.scheduler,
        .log = environment.animationLog,
        .isEnabled = monitorsEnabled(environment),
        .commit = AppBundleInfo::current().sourceCommit.value_or(QStringLiteral("unknown")),
        .waits = environment.platform.mainThreadWaits,
    });
}

std::unique_ptr<PlacementEnvironmentDiagnostics> makePlacementJournal(const AppControllerEnvironment &environment,
                                                                      const ScreenGeometry &geometry)
{
    return makePlacementEnvironmentDiagnostics(PlacementJournalSystem{
        .workspace = environment.platform.workspace,
        .geometry = geometry,
        .dockDomains = environment.platform.dockDomains,
        .log = environment.animationLog,
        .journalDirectory = environment.placementJournalDirectory,
        .isEnabled = monitorsEnabled(environment),
    });
}

} // namespace

// Where the services come from, and what it decides. From the platform, every service is built
// and the practice desktop is presented where the platform can stage it. From the caller of the
// full constructor, its services stand, only those it may leave out are built, and the practice
// desktop is presented as it says.
enum class AppController::ServiceOrigin { platform, caller };

namespace {

// What the steps share while they build.
struct ServiceBuild {
    AppControllerEnvironment &environment;
    // This and `log` refer into the same object, as the log is services.constructionLog. Both
    // point into a local of makeServices(), so callbacks that outlive the build must not capture
    // the build or these references.
    AppControllerServices &services;
    QStringList &log;
    // Where the platform gives no Reduce Motion setting, motion is never reduced.
    std::function<bool()> reduceMotion;
    // The switcher's, shared with the practice switcher.
    SwitcherIconColorCache *iconColors = nullptr;
};

// Runs first of the build steps: the later ones dereference the preferences, and the issue demo
// recorder also the permissions.
void buildSettingsStores(ServiceBuild &build)
{
    const auto &platform = build.environment.platform;
    auto &services = build.services;
    services.preferences = create<PreferencesStore>(build.log, "PreferencesStore", build.environment.defaults,
                                                    build.environment.notifications);
    services.permissions = create<PermissionService>(build.log, "PermissionService", platform.permissions,
                                                     build.environment.scheduler, build.environment.notifications);
    // Made without create(), so the keyboard layout monitor does not appear in the construction
    // log.
    services.keyboardLayout = std::make_unique<KeyboardLayoutMonitor>(platform.keyboardLayout);
}

// The window service with what it captures through: the proxy animations, the tiling stages, the
// thumbnails and full previews; and the diagnostics its captures report to.
void buildWindowService(ServiceBuild &build)
{
    const AppControllerEnvironment &environment = build.environment;
    const auto &platform = environment.platform;
    auto &services = build.services;
    auto &log = build.log;
    const auto &reduceMotion = build.reduceMotion;
    // One object shared by the proxy animations, the still captures, the tiling stages and the
    // interaction backend, so they work from the same answer about screen capture.
    const auto access = screenRecordingAccess(platform.permissions, environment.scheduler);
    // Made before the window service because the animation factory, the tiling stages and the
    // capture caches below each take a copy of this pointer.
    services.captureActivity = std::make_shared<ScreenCaptureActivityCoordinator>(environment.scheduler);
    // The process's one pixel budget for live render captures, and the monitor they report to.
    const auto renderCaptureBudget = std::make_shared<WindowProxyRenderCaptureBudget>();
    // Must come before the window service too: the animation factory captures the monitor and the
    // tiling stages take a reference to it.
    services.performanceDiagnostics = makePerformanceMonitor(environment);
    // The controller keeps references to the access, the coordinator, the budget and the
    // monitor: its deleter holds them.
    std::function<std::shared_ptr<WindowProxyAnimationController>(WindowProxyAnimationSetup)> proxyAnimation;
    // Proxy animations need both screen capture and overlay windows. With one of them absent the
    // function stays empty, and the window service receives an empty factory.
    if (platform.screenCapture && platform.overlayWindows) {
        // Called by the window service with a setup of its own, possibly long after this function
        // has returned. Everything is therefore captured as a pointer to a platform object or as a
        // shared pointer, and nothing refers to the locals here.
        proxyAnimation = [capture = platform.screenCapture, overlays = platform.overlayWindows,
                          windowServer = &platform.windowServer, workspace = &platform.workspace,
                          displays = &platform.displays, scheduler = &environment.scheduler,
                          diagnostics = environment.animationDiagnostics, access,
                          coordinator = services.captureActivity, reduceMotion, renderCaptureBudget,
                          monitor = services.performanceDiagnostics,
                          deadline = environment.proxyAnimationDeadline](WindowProxyAnimationSetup setup) {
            WindowProxyAnimationController::System system{*capture,     *access,    *coordinator, *windowServer,
                                                          *workspace,   *displays,  *overlays,    *scheduler,
                                                          reduceMotion, diagnostics};
            system.recordAdoptedApplicationSize = std::move(setup.recordAdoptedApplicationSize);
            // Plain pointers, as are the references in `system`; the shared pointers in the
            // deleter below are what keeps the budget and the monitor alive for the controller.
            system.renderCaptureBudget = renderCaptureBudget.get();
            system.renderCaptureDiagnostics = monitor.get();
            // One value from the environment replaces both limits: a deadline of 5 would apply to
            // the preparation and to the presentation alike. Without it the defaults of System
            // stand.
            if (deadline) {
                system.preparationDeadline = *deadline;
                system.presentationDeadline = *deadline;
            }
            return std::shared_ptr<WindowProxyAnimationController>(
                new WindowProxyAnimationController(system, setup.automaticallyPrewarm),
                [access, coordinator, renderCaptureBudget, monitor](WindowProxyAnimationController *controller) {
                    // The captured shared pointers are released after this delete, so the
                    // controller can still use the access, the coordinator, the budget and the
                    // monitor while it is being destroyed.
                    delete controller;
                });
        };
    }
    // Breaks a circle: the tiling stages and the drag restore are handed to the window service's
    // constructor, yet they need the controller that this service builds. They get this empty
    // slot, which is filled right after the service exists. The slot holds the controller weakly,
    // so it does not prolong its life; a call that comes too early or too late finds nothing and
    // reports that.
    const auto proxyController = std::make_shared<std::weak_ptr<WindowProxyAnimationController>>();
    // One catalog of capturable windows for the thumbnails and the full previews.
    const std::shared_ptr<WindowThumbnailSystemCapture> stillCapture = platform.screenCapture
        ? makeWindowThumbnailSystemCapture(*platform.screenCapture, platform.windowServer,
                                           platform.windowBackingCapture, access, environment.scheduler)
        : nullptr;
    // Tiling stages draw from the proxy animations' panel pool and listing.
    TilingStagingShared tilingShared{
        .stagePanels = [proxyController]() -> WindowProxyStagePanels * {
            // The strong reference ends with this call. The returned pointer is therefore good
            // only while something else keeps the controller alive.
            const std::shared_ptr<WindowProxyAnimationController> controller = proxyController->lock();
            return controller ? &controller->stagePanels() : nullptr;
        },
        .loadCatalog =
            [proxyController](QSet<std::uint32_t> windowIDs, std::uint32_t displayID, std::stop_token) {
                return controllerCatalog(proxyController, std::move(windowIDs), displayID);
            }};
    // What the platform lacks decides which collaborators are null. Tiling stages need screen
    // capture and overlay windows, the thumbnail cache needs screen capture alone, and the drag
    // restore needs overlay windows alone. On a platform with overlays but no capture, the drag
    // restore is built and the other two are not.
    services.windowManager = create<WindowManagerService>(
        log, "WindowManagerService", *services.preferences,
        WindowManagerService::System{platform.accessibility, platform.workspace, platform.windowServer,
                                     platform.displays, environment.scheduler},
        WindowManagerService::Collaborators{
            .interactionBackend = WindowInteractionBackend::live(
                platform.accessibility, [access] { return access->isGranted(); }, reduceMotion),
            .compositorWorkerAccessibility = platform.makeAccessibility,
            .animationDiagnostics = environment.animationDiagnostics,
            .pointerLocation = [&displays = platform.displays] { return displays.pointerLocation(); },
            .tilingStaging = platform.screenCapture && platform.overlayWindows
                ? makeTilingStaging(*platform.screenCapture, *platform.overlayWindows, platform.windowServer,
                                    platform.displays, environment.scheduler, services.captureActivity, access,
                                    platform.overlaysComposite, renderCaptureBudget, *services.performanceDiagnostics,
                                    std::move(tilingShared))
                : nullptr,
            .thumbnailCaptureCache = stillCapture
                ? makeThumbnailCaptureCache(stillCapture, services.captureActivity, environment.scheduler)
                : nullptr,
            .dragRestoreDriver = platform.overlayWindows ? std::make_shared<WindowDragRestoreAnimator>(
                                     *platform.overlayWindows, platform.displays, environment.scheduler,
                                     [proxyController](std::uint32_t windowID, Size pointSize) {
                                         // Goes through the slot at the time of the drag, so the
                                         // controller may be created or replaced by nothing after
                                         // this lambda was made.
                                         return controllerStill(proxyController, windowID, pointSize);
                                     })
                                                         : nullptr,
            .proxyAnimation = std::move(proxyAnimation),
            .screenCaptureAvailable = platform.proxyStageAvailable});
    *proxyController = services.windowManager->windowProxyAnimationHandle();
    // Left null without screen capture. makeDockPreviewController() and the window switcher read
    // this pointer later, so this step must run before theirs.
    if (stillCapture)
        services.fullPreviewCapture =
            makeFullPreviewCapture(stillCapture, services.captureActivity, environment.scheduler);
    // Needs the screen geometry of the window service, so it cannot move above its creation.
    services.placementDiagnostics = makePlacementJournal(environment, services.windowManager->screenGeometry());
}

void buildIssueDemoRecorder(ServiceBuild &build)
{
    const AppControllerEnvironment &environment = build.environment;
    const auto &platform = environment.platform;
    auto &services = build.services;
    auto &log = build.log;
    const auto &reduceMotion = build.reduceMotion;
    if (platform.screenCapture && platform.screenStreams && environment.systemLog) {
        services.issueDemo = makeIssueDemoRecorder(IssueDemoRecorderSystem{
            .preferences = *services.preferences,
            .permissions = *services.permissions,
            .screenCaptureIsAPermission = platform.permissions.userGrantsPermissions(),
            .windowManager = *services.windowManager,
            .workspace = platform.workspace,
            .displays = platform.displays,
            .screenCapture = *platform.screenCapture,
            .screenStreams = *platform.screenStreams,
            .scheduler = environment.scheduler,
            .log = *environment.systemLog,
            .applicationSupportName = AppVariant{environment.isDevelopment}.applicationSupportName(),
            .rootDirectory = environment.issueDemoDirectory,
            .keyboardLayout = &platform.keyboardLayout,
            .reduceMotion = reduceMotion,
            .makeWindowServer = platform.makeWindowServer});
        log.append(QStringLiteral("IssueDemoRecorder"));
    } else {
        services.issueDemo = create<IssueDemoRecorderStandIn>(log, "IssueDemoRecorder");
    }
}

void buildEdgePreviewAndSnapIsland(ServiceBuild &build)
{
    const AppControllerEnvironment &environment = build.environment;
    const auto &platform = environment.platform;
    auto &services = build.services;
    auto &log = build.log;
    const auto &reduceMotion = build.reduceMotion;
    // Both branches set both services, because buildInteractionServices() dereferences them
    // whenever the platform delivers pointer events.
    if (platform.overlayWindows) {
        services.edgePreview = create<EdgePreviewController>(log, "EdgePreviewController", *platform.overlayWindows,
                                                             platform.displays, environment.scheduler, reduceMotion);
        services.snapIsland = create<SnapIslandController>(log, "SnapIslandController", *platform.overlayWindows,
                                                           platform.displays, environment.scheduler, reduceMotion);
    } else {
        services.edgePreview = create<EdgePreviewControllerStandIn>(log, "EdgePreviewController");
        services.snapIsland = create<SnapIslandControllerStandIn>(log, "SnapIslandController");
    }
}

void buildWindowSwitcher(ServiceBuild &build)
{
    const AppControllerEnvironment &environment = build.environment;
    const auto &platform = environment.platform;
    auto &services = build.services;
    auto &log = build.log;
    const auto &reduceMotion = build.reduceMotion;
    if (platform.overlayWindows) {
        // Kept under its concrete type until the icon cache has been read from it; after the move
        // below just the interface is at hand.
        auto switcher = create<WindowSwitcherController>(
            log, "WindowSwitcherController",
            WindowSwitcherController::Environment::live(*services.windowManager, environment.scheduler, reduceMotion),
            *services.preferences,
            WindowSwitcherController::System{.overlays = *platform.overlayWindows,
                                             .displays = platform.displays,
                                             .scheduler = environment.scheduler,
                                             .keyboardLayout = platform.keyboardLayout,
                                             .reduceMotion = reduceMotion,
                                             .fullPreviewCapture = services.fullPreviewCapture.get(),
                                             .windowServer = &platform.windowServer,
                                             .accessibility = &platform.accessibility});
        build.iconColors = &switcher->iconColors();
        services.switcher = std::move(switcher);
    } else {
        services.switcher = create<WindowSwitcherControllerStandIn>(log, "WindowSwitcherController");
    }
}

// The Dock's band test, its preview and its hit tester.
void buildDockServices(ServiceBuild &build)
{
    AppControllerEnvironment &environment = build.environment;
    const auto &platform = environment.platform;
    auto &services = build.services;
    auto &log = build.log;
    // First in this step: the Dock preview below, and later the mouse interactions and App Exposé,
    // take a plain pointer to the prefilter. Without Dock domains it stays null, and those users
    // each test for that or accept null.
    if (platform.dockDomains)
        services.dockPrefilter = std::make_unique<DockHitTestPrefilter>(
            *platform.dockDomains, services.windowManager->screenGeometry(), environment.scheduler);
    if (platform.overlayWindows)
        services.dockPreview = makeDockPreviewController(log, environment, services, build.reduceMotion);
    else
        services.dockPreview = create<DockPreviewControllerStandIn>(log, "DockPreviewController");
    // Built for every platform, with or without overlays, since the mouse and keyboard services
    // and App Exposé take it by reference.
    services.dockHitTester = create<DockHitTester>(
        log, "DockHitTester", DockHitTester::Environment::live(*services.windowManager),
        DockHitTester::System{platform.accessibility, platform.workspace, platform.windowServer, environment.scheduler},
        platform.bundleIdentifierAt);
}

void buildHotKeys(ServiceBuild &build)
{
    const AppControllerEnvironment &environment = build.environment;
    const auto &platform = environment.platform;
    auto &services = build.services;
    auto &log = build.log;
    // The one hook that holds its target strongly: a hot key keeps the window service alive.
    auto presence = std::make_shared<WindowManagerPresenceNotice>(platform.desktopWindowManager, environment.scheduler,
                                                                  environment.notifications);
    // Shared by the controller, which asks it for refusals to tell, and by the hot-key handler
    // below.
    services.windowManagerPresence = presence;
    // A key or a placement that placed nothing looks at the window manager, and so does a key
    // still waiting for its placement; one carried out soon costs nothing.
    presence->followPlacements(services.windowManager->placementRefused, services.windowManager->placementCarriedOut,
                               services.windowManager->placementLandedLate);
    // Moves whose writes the old window manager held ask them again of the new one.
    presence->followWindowManagerChanges([windowManager = std::weak_ptr(services.windowManager)] {
        // Held weakly, unlike in the handler below, so this callback does not keep the window
        // service alive; once the service is gone a change of window manager is ignored.
        if (const auto service = windowManager.lock())
            service->windowManagerTookCharge();
    });
    HotKeyService::ActionHandler performAction = [windowManager = services.windowManager,
                                                  presence](WindowAction action) {
        // Told before the action starts, so the notice knows of the key even if the placement
        // takes long or finishes at once.
        presence->keyPressed();
        // The completion holds the notice strongly, so a failure that arrives late can still be
        // reported. A success needs no call from here.
        windowManager->perform(action, WindowTransitionFallbackMode::sampledAX, [presence](bool succeeded) {
            if (!succeeded)
                presence->notCarriedOut();
        });
    };
    services.hotKeyService =
        create<HotKeyService>(log, "HotKeyService", *services.preferences, environment.notifications, platform.hotKeys,
                              environment.scheduler, std::move(performAction));
    // Wraps the hot-key service by reference, so the service made above must outlive it.
    services.hotKeys = std::make_unique<HotKeyLifecycleService>(*services.hotKeyService);
}

// The pointer's and the keyboard's interaction services.
void buildInteractionServices(ServiceBuild &build)
{
    const AppControllerEnvironment &environment = build.environment;
    const auto &platform = environment.platform;
    auto &services = build.services;
    auto &log = build.log;
    if (platform.pointerEvents && platform.modifierState) {
        // Options without a platform source stay as they are by default. Each one set below
        // captures a pointer to a platform object or to the prefilter, not a reference to this
        // build.
        MouseInteractionService::Options options;
        if (const auto *optionDragTiling = platform.optionDragTiling)
            options.systemTilesOptionDrags = [optionDragTiling] { return optionDragTiling->isEnabled(); };
        if (auto *desktopWindowManager = platform.desktopWindowManager)
            options.windowManagerEdgeTiling = [desktopWindowManager] { return desktopWindowManager->edgeTiling(); };
        if (auto *prefilter = services.dockPrefilter.get())
            options.isDockHit = [prefilter](Point point) { return prefilter->isLikelyDockHit(point); };
        // Dereferences five services built before: window manager, hit tester, edge preview, Snap
        // Island and Dock preview. This is why the interaction step runs after theirs.
        services.mouseInteractions = create<MouseInteractionService>(
            log, "MouseInteractionService", *services.preferences, *services.windowManager, *services.dockHitTester,
            *services.edgePreview, *services.snapIsland, *services.dockPreview,
            MouseInteractionService::System{*platform.pointerEvents, platform.displays, *platform.modifierState,
                                            environment.scheduler},
            std::move(options));
    } else {
        services.mouseInteractions = create<MouseInteractionServiceStandIn>(log, "MouseInteractionService");
    }
    // Takes the switcher by reference, while the switcher's hook set in installHooks() points back
    // here. That hook is weak, so the two do not keep each other alive.
    services.keyboardEventTap = create<KeyboardEventTapService>(
        log, "KeyboardEventTapService", *services.preferences, *services.switcher,
        MissionControlWindowCommands::of(services.windowManager), *services.dockHitTester,
        KeyboardEventTapService::System{platform.keyboardTap, platform.permissions, platform.workspace,
                                        platform.displays, environment.scheduler, environment.notifications});
}

// Without a stage presentation the practice desktop is a stand-in that shows nothing: it takes
// no part in the window policies and a request for settings opens the settings window.
void buildPracticeDesktop(ServiceBuild &build)
{
    auto &services = build.services;
    services.makeOnboardingStage =
        practiceDesktopFactory(build.environment, *services.keyboardLayout, build.iconColors);
    services.presentsOnboardingStage = bool(services.makeOnboardingStage);
}

// The application's one keyboard layout monitor and capture arbiter, when the caller gave none.
void defaultSharedMonitors(ServiceBuild &build)
{
    // For the platform origin both pointers are set already and this changes nothing. For the
    // caller origin it must run before the virtual display probe factory is made, which is given
    // the capture arbiter.
    auto &services = build.services;
    if (!services.keyboardLayout)
        services.keyboardLayout = std::make_unique<KeyboardLayoutMonitor>(build.environment.platform.keyboardLayout);
    if (!services.captureActivity)
        services.captureActivity = std::make_shared<ScreenCaptureActivityCoordinator>(build.environment.scheduler);
}

// The workspace's frontmost application and the window service's scan by default.
void defaultMenuTargets(ServiceBuild &build)
{
    auto &services = build.services;
    if (!services.frontmostApplication) {
        // The address of the workspace itself is captured, because the build and the environment
        // are gone when the function is called.
        Platform::Workspace *workspace = &build.environment.platform.workspace;
        services.frontmostApplication = [workspace]() -> std::shared_ptr<MenuTargetApplication> {
            // Read at each call, so the answer follows the focus. Null results either from no
            // frontmost process or from one the workspace cannot describe.
            const auto processIdentifier = workspace->frontmostApplication();
            return processIdentifier ? workspaceApplication(*workspace, *processIdentifier) : nullptr;
        };
    }
    if (!services.scanMenuTarget) {
        // Weak, so that keeping this function does not keep the window service alive.
        std::weak_ptr<WindowManagerService> windowManager = services.windowManager;
        services.scanMenuTarget = [windowManager](std::optional<std::int32_t> processIdentifier, double snapGap,
                                                  std::stop_token token) -> QCoro::Task<MenuTargetScanResult> {
            // Locked before the first co_await. The captures of a lambda coroutine live in the
            // lambda object and not in its frame, while this local does live in the frame and
            // holds the service until the scan has ended.
            const auto service = windowManager.lock();
            // Without the window service the scan succeeds with an empty result; the caller gets
            // no separate failure.
            if (!service)
                co_return MenuTargetScanResult{};
            auto scan = service->scanMenuTargetState(processIdentifier, snapGap, std::move(token));
            MenuTargetScanResult result = co_await scan;
            co_return result;
        };
    }
}

// The application hands in the client that sends; over the stand-in, analytics has no
// configuration, stays unavailable and accepts nothing.
void defaultAnalytics(ServiceBuild &build, std::unique_ptr<ProductAnalyticsSdk> &ownProductAnalytics)
{
    const AppControllerEnvironment &environment = build.environment;
    auto &services = build.services;
    if (services.analytics)
        return;
    ProductAnalyticsSdk *sdk = environment.productAnalytics;
    // Asked for only if there is a client that sends. Otherwise the service gets no configuration,
    // and isAvailable() answers false.
    std::optional<AnalyticsConfiguration> configuration =
        sdk ? AnalyticsConfiguration::current(AppVariant{environment.isDevelopment}.bundleIdentifier()) : std::nullopt;
    if (!sdk) {
        ownProductAnalytics = std::make_unique<ProductAnalyticsSdkStandIn>();
        sdk = ownProductAnalytics.get();
    }
    services.analytics = create<AnalyticsService>(build.log, "AnalyticsService", std::move(configuration), *sdk,
                                                  environment.scheduler, services.preferences.get());
}

void defaultAppExpose(ServiceBuild &build)
{
    const AppControllerEnvironment &environment = build.environment;
    auto &services = build.services;
    if (services.appExpose)
        return;
    // The overlays decide between the two, as for the other overlay services. The null test
    // happens here, so the reference in `system` below is valid.
    if (Platform::OverlayWindows *overlays = environment.platform.overlayWindows) {
        const AppControllerPlatform &platform = environment.platform;
        AppExposeController::System system{platform.workspace, platform.windowServer,
                                           platform.displays,  platform.permissions,
                                           *overlays,          environment.scheduler};
        system.keyEvents = platform.keyEvents;
        system.systemMajorVersion = platform.systemMajorVersion;
        system.dockDomains = platform.dockDomains;
        // A plain pointer that may be null; the prefilter stays owned by the services.
        system.dockPrefilter = services.dockPrefilter.get();
        system.reduceMotion = platform.reduceMotion;
        services.appExpose = create<AppExposeController>(
            build.log, "AppExposeController", AppExposeController::Environment::live(*services.windowManager),
            *services.preferences, *services.dockHitTester, std::move(system));
    } else {
        services.appExpose = create<AppExposeControllerStandIn>(build.log, "AppExposeController");
    }
}

void defaultDiagnostics(ServiceBuild &build)
{
    auto &services = build.services;
    // Each of the two is tested by itself, so a caller may give one and leave out the other. For
    // the platform origin buildWindowService() has made both.
    if (!services.performanceDiagnostics)
        services.performanceDiagnostics = makePerformanceMonitor(build.environment);
    if (!services.placementDiagnostics)
        services.placementDiagnostics =
            makePlacementJournal(build.environment, services.windowManager->screenGeometry());
}

void defaultVariantCoordinator(ServiceBuild &build)
{
    auto &services = build.services;
    if (services.variantCoordinator)
        return;
    // Moves the coordinator out of the environment, which is empty there afterwards. Code that
    // runs later must take it from the services.
    if (build.environment.variantCoordinator)
        services.variantCoordinator = std::move(build.environment.variantCoordinator);
    else
        services.variantCoordinator = std::make_unique<AppVariantCoordinatorStandIn>();
}

void defaultOnboardingStage(ServiceBuild &build)
{
    auto &services = build.services;
    if (!services.makeOnboardingStage) {
        services.makeOnboardingStage = [](PreferencesStore &, PermissionService &, OnboardingStageHooks hooks) {
            return std::make_unique<OnboardingStageControllerStandIn>(std::move(hooks));
        };
    }
}

void defaultUpdateService(ServiceBuild &build)
{
    const AppControllerEnvironment &environment = build.environment;
    auto &services = build.services;
    if (services.updates)
        return;
    const AppBundleInfo bundle = environment.bundle.value_or(AppBundleInfo{});
    // Either sign is enough: a copy counts as a development one if the environment says so or if
    // its bundle identifier does, even when the other disagrees. Without bundle information the
    // identifier is that of a default AppBundleInfo.
    const bool isDevelopmentCopy =
        environment.isDevelopment || AppVariant::isDevelopmentIdentifier(bundle.bundleIdentifier);
    services.updates = create<AppUpdateService>(build.log, "AppUpdateService", environment.defaults, bundle,
                                                isDevelopmentCopy, environment.makeUpdater);
}

} // namespace

// Fills one set of services in two rounds. The build steps run for the platform origin and start
// from an empty set; the default steps run for both and leave alone what is already there. The
// order is fixed by use: each step dereferences services from earlier ones without a test, so a
// step moved up would read null pointers.
AppController::BuiltServices AppController::makeServices(AppControllerEnvironment &environment,
                                                         AppControllerServices given, ServiceOrigin origin)
{
    const auto &platform = environment.platform;
    // The given services are moved in before `build` is made, as its references point into this
    // object.
    BuiltServices built{.services = std::move(given)};
    ServiceBuild build{
        .environment = environment,
        .services = built.services,
        .log = built.services.constructionLog,
        .reduceMotion = platform.reduceMotion ? platform.reduceMotion : std::function<bool()>([] { return false; }),
    };
    if (origin == ServiceOrigin::platform) {
        buildSettingsStores(build);
        buildWindowService(build);
        buildIssueDemoRecorder(build);
        buildEdgePreviewAndSnapIsland(build);
        buildWindowSwitcher(build);
        buildDockServices(build);
        buildHotKeys(build);
        buildInteractionServices(build);
        buildPracticeDesktop(build);
    }
    // Must precede the next line, which hands the capture arbiter to the probe factory.
    defaultSharedMonitors(build);
    built.makeVirtualDisplayProbe = makeVirtualDisplayProbeFactory(environment, built.services.captureActivity);
    // The login item is the service created after the keyboard event tap.
    built.launchAtLogin =
        create<LaunchAtLoginService>(build.log, "LaunchAtLoginService", platform.loginItems, environment.isDevelopment);
    defaultMenuTargets(build);
    // Analytics, then App Exposé: the last two services before the update service.
    defaultAnalytics(build, built.ownProductAnalytics);
    defaultAppExpose(build);
    defaultDiagnostics(build);
    defaultVariantCoordinator(build);
    defaultOnboardingStage(build);
    // Last: the first hook reads it.
    defaultUpdateService(build);
    // `build` still refers into this object but is not used again.
    return built;
}

// The environment is a by-value parameter that lives until the delegated constructor has returned.
// makeServices() and that constructor both take it by reference and move parts out of it, so a
// part moved by the first is empty for the second.
AppController::AppController(AppControllerEnvironment environment, QObject *parent)
    : AppController(environment, makeServices(environment, {}, ServiceOrigin::platform), parent)
{
}

// Like the constructor above, but with ServiceOrigin::caller: the build steps are skipped, so
// services without a default step must be given. The window service is one of them, as the
// constructor uses it without a test.
AppController::AppController(AppControllerEnvironment environment, AppControllerServices services, QObject *parent)
    : AppController(environment, makeServices(environment, std::move(services), ServiceOrigin::caller), parent)
{
}

// Both public constructors end here. The services are complete at this point, and the initialisers
// just move them into members or copy their flags.
AppController::AppController(AppControllerEnvironment &environment, BuiltServices built, QObject *parent)
    : QObject(parent)
    , m_shell(environment.shell)
    , m_scheduler(environment.scheduler)
    , m_notifications(environment.notifications)
    , m_defaults(environment.defaults)
    , m_animationLog(environment.animationLog)
    , m_workspace(environment.platform.workspace)
    , m_hasMissionControl(environment.platform.windowServer.hasMissionControl())
    , m_displaysCanHaveNotch(environment.platform.displays.displaysCanHaveNotch())
    , m_applicationFiles(environment.platform.applicationFiles)
    , m_accessibility(environment.platform.accessibility)
    , m_arguments(std::move(environment.arguments))
    , m_environmentVariable(std::move(environment.environmentVariable))
    , m_optionDragTiling(environment.platform.optionDragTiling)
    , m_desktopWindowManager(environment.platform.desktopWindowManager)
    , m_shortcutCaptureEnvironment{.keyboardTap = environment.platform.shortcutRecordingTap,
                                   .localKeys = environment.platform.localKeyMonitor,
                                   .alertSound = environment.platform.alertSound,
                                   .keyboardLayout = environment.platform.keyboardLayout}
    , m_constructionLog(std::move(built.services.constructionLog))
    , m_performanceDiagnostics(std::move(built.services.performanceDiagnostics))
    , m_updates(std::move(built.services.updates))
    , m_preferences(std::move(built.services.preferences))
    , m_permissions(std::move(built.services.permissions))
    , m_keyboardLayout(std::move(built.services.keyboardLayout))
    , m_windowManager(std::move(built.services.windowManager))
    , m_captureActivity(std::move(built.services.captureActivity))
    , m_fullPreviewCapture(std::move(built.services.fullPreviewCapture))
    , m_issueDemo(std::move(built.services.issueDemo))
    , m_ownProductAnalytics(std::move(built.ownProductAnalytics))
    , m_analytics(std::move(built.services.analytics))
    , m_edgePreview(std::move(built.services.edgePreview))
    , m_snapIsland(std::move(built.services.snapIsland))
    , m_switcher(std::move(built.services.switcher))
    , m_dockPreview(std::move(built.services.dockPreview))
    , m_dockHitTester(std::move(built.services.dockHitTester))
    , m_dockPrefilter(std::move(built.services.dockPrefilter))
    , m_appExpose(std::move(built.services.appExpose))
    , m_hotKeyService(std::move(built.services.hotKeyService))
    , m_windowManagerPresence(std::move(built.services.windowManagerPresence))
    , m_hotKeys(std::move(built.services.hotKeys))
    , m_mouseInteractions(std::move(built.services.mouseInteractions))
    , m_keyboardEventTap(std::move(built.services.keyboardEventTap))
    , m_launchAtLogin(std::move(built.launchAtLogin))
    , m_placementDiagnostics(std::move(built.services.placementDiagnostics))
    , m_variantCoordinator(std::move(built.services.variantCoordinator))
    , m_makeOnboardingStage(std::move(built.services.makeOnboardingStage))
    , m_featureFlagRefreshNotificationCenter(built.services.featureFlagRefreshNotificationCenter)
    , m_frontmostApplication(std::move(built.services.frontmostApplication))
    , m_scanMenuTarget(std::move(built.services.scanMenuTarget))
    , m_startsUpdater(built.services.startsUpdater)
    , m_presentsOnboardingStage(built.services.presentsOnboardingStage)
    , m_shouldRequestAccessibilityOnLaunch(built.services.shouldRequestAccessibilityOnLaunch)
{
    m_isDevelopmentCopy = environment.isDevelopment;
    m_makeVirtualDisplayProbe = std::move(built.makeVirtualDisplayProbe);
    // Runs before the settings below are touched and before subscribe(), so the services can
    // already report when the first subscriptions set them in motion.
    installHooks();

    // The setting starts from the system's real login-item state, whatever was stored.
    m_preferences->launchAtLogin = m_launchAtLogin->isEnabled();

    const bool settingsRead = m_preferences->defaults().storedValuesRead();
    isShowingOnboarding = m_preferences->onboardingDueAtLaunch();
    // The mark is cleared when the stored values were read and no onboarding is due. If the
    // settings could not be read it stays untouched, because the answer above then does not rest
    // on what is stored.
    if (settingsRead && !isShowingOnboarding.value())
        m_preferences->onboardingReturnsToSettings = false;

    // Needs isShowingOnboarding from above, and runs before the subscriptions can change anything.
    syncOnboardingInteractions();
    subscribe();
}

AppController::~AppController()
{
    // Removed first: nothing the services or the workspace send later may reach the controller.
    QObject::disconnect(m_workspaceObserver);
    QObject::disconnect(m_terminationObserver);
    // These subscriptions include lambdas that capture the bare controller, so they must go before
    // the members they use.
    m_cancellables.clear();
    // A scan in flight ends without publishing anything.
    ++m_currentMenuScanID;
    cancelMenuScanTask();
    // The window service may outlive the controller through the hot-key handler.
    m_windowManager->setOnActionRequested({});
    m_windowManager->setOnLayoutApplied({});
    m_windowManager->setOnTransitionCompleted({});
    // The diagnostic event handler and the recording query stay installed. They hold the recorder
    // weakly and do nothing, or answer false, once it is gone.
    m_windowManager->setPlacementEnvironment({});
}

// Queues the work with a delay of 0, so it runs after the current notification has been delivered
// to everyone. The guarded pointer drops work that is still queued when the controller is
// destroyed; the work gets the controller as an argument and should not capture it.
void AppController::onLaterTurn(std::function<void(AppController &)> work)
{
    QPointer<AppController> controller(this);
    m_scheduler.after(0, [controller, work = std::move(work)] {
        if (controller)
            work(*controller);
    });
}

// Null when the caller gave an update service of another type.
AppUpdateService *AppController::updateService() const { return dynamic_cast<AppUpdateService *>(m_updates.get()); }

Signal<PlacementRefusal> &AppController::placementRefusalsToTell()
{
    // Where a presence notice exists, it follows the window service's refusals (see
    // buildHotKeys()) and has a signal of its own for those to tell. Without one, which a caller's
    // services may leave out, listeners hear the window service directly. The result is a
    // reference into either object.
    return m_windowManagerPresence ? m_windowManagerPresence->unexplainedRefusals : m_windowManager->placementRefused;
}

Signal<PlacementRefusal> &AppController::lateLandingsToTell()
{
    // Chosen by the same test as the refusals above, so the two signals come from the same source.
    return m_windowManagerPresence ? m_windowManagerPresence->refusalsLandedLate : m_windowManager->placementLandedLate;
}

// --- Hooks -----------------------------------------------------------------------------------

void AppController::installHooks()
{
    // The handlers below are stored in services that may outlive the recorder, so they hold it
    // weakly and lock it for each event.
    std::weak_ptr<IssueDemoRecorderInterface> recorder = m_issueDemo;
    QPointer<AppController> controller(this);

    // 1.
    m_updates->canInstallAutomatically = [controller] {
        // With the controller gone nobody can say whether a recording is running, so the answer is
        // no.
        if (!controller)
            return false;
        // Both states are asked: a recorder that no longer records but is still busy holds back an
        // automatic install too.
        const auto &issueDemo = *controller->m_issueDemo;
        return !issueDemo.isBusy() && !issueDemo.isRecording();
    };

    // 2-4.
    const IssueDemoEventHandler recordEvent = [recorder](const IssueDemoEvent &event) {
        if (const auto issueDemo = recorder.lock())
            issueDemo->record(event);
    };
    // One handler is copied into five places: the window service, the two diagnostics here, and
    // the mouse and keyboard services further down. All their events thus end in the same
    // recorder.
    m_windowManager->setDiagnosticEventHandler(recordEvent);
    m_performanceDiagnostics->eventHandler = recordEvent;
    m_placementDiagnostics->eventHandler = recordEvent;
    // The window service's reports, adopted sizes and late landings go to the journal.
    m_windowManager->setPlacementEnvironment(
        {.recordPlacement =
             [controller](const WindowTransitionReport &report) {
                 // Reached through the controller and not by a pointer to the journal. The one
                 // guard is enough, since the journal belongs to the controller.
                 if (controller)
                     controller->m_placementDiagnostics->recordPlacement(report);
             },
         .recordAdoptedApplicationSize =
             [controller](const QUuid &transitionID, const std::optional<QString> &bundleIdentifier, Rect requested,
                          Rect observed, Rect adopted) {
                 if (controller)
                     controller->m_placementDiagnostics->recordAdoptedApplicationSize(transitionID, bundleIdentifier,
                                                                                      requested, observed, adopted);
             },
         .recordLateLanding =
             [controller](const QUuid &transitionID, Rect observed) {
                 if (controller)
                     controller->m_placementDiagnostics->recordLateLanding(transitionID, observed);
             }});

    // 5.
    m_windowManager->setIsDiagnosticRecordingActive([recorder] {
        const auto issueDemo = recorder.lock();
        // A recorder that is gone counts as not recording.
        return issueDemo && issueDemo->isRecording();
    });

    // 6-7.
    m_mouseInteractions->diagnosticEventHandler = recordEvent;
    m_keyboardEventTap->diagnosticEventHandler = recordEvent;

    // 8.
    m_windowManager->setOnActionRequested([controller](WindowAction action) {
        if (!controller)
            return;
        // Each requested action counts for exactly one feature. This happens whatever the
        // analytics consent says; the capture after it is dropped by the analytics service when
        // consent is off.
        controller->recordFeatureUse(isWindowTiling(action) ? ProductFeature::tiling : ProductFeature::layouts);
        controller->m_analytics->capture(AnalyticsEvent::windowActionRequested, action);
    });

    // 9.
    std::weak_ptr<AppControllerKeyboardLifecycleService> keyboard = m_keyboardEventTap;
    // The keyboard service is held weakly because it uses the switcher in turn. If it is gone when
    // a session ends, there is no session state left to close.
    m_switcher->sessionDidEndBeforeModifierRelease = [keyboard] {
        if (const auto keyboardEventTap = keyboard.lock())
            keyboardEventTap->endSwitcherSessionBeforeModifierRelease();
    };
}

// --- Subscriptions ---------------------------------------------------------------------------

void AppController::subscribe()
{
    // 1-2. The workspace's did-activate and did-terminate; each reaction runs on a later turn.
    m_workspaceObserver =
        connect(&m_workspace, &Platform::Workspace::applicationActivated, this, [this](std::int32_t processIdentifier) {
            // Looked up at once and not on the later turn, when the process may already have
            // ended. The shared pointer carries the application over to that turn; a process the
            // workspace cannot describe is ignored.
            auto application = workspaceApplication(m_workspace, processIdentifier);
            if (!application)
                return;
            onLaterTurn(
                [application](AppController &controller) { controller.rememberForegroundApplication(application); });
        });
    m_terminationObserver = connect(&m_workspace, &Platform::Workspace::applicationTerminated, this,
                                    [this](std::int32_t processIdentifier) {
                                        // Made from the process number alone, without a lookup:
                                        // the workspace may no longer know a process that has
                                        // ended.
                                        auto application = std::make_shared<TerminatedApplication>(processIdentifier);
                                        onLaterTurn([application](AppController &controller) {
                                            controller.noteForegroundApplicationTerminated(*application);
                                        });
                                    });

    // 10.
    if (const auto frontmost = m_frontmostApplication())
        rememberForegroundApplication(frontmost);

    // 3.
    m_cancellables.push_back(
        m_preferences->analyticsEnabled.publisher().removeDuplicates().subscribe([this](bool enabled) {
            // The order matters: the service must know the new consent before a completion event
            // that is still pending can be sent. The first value is not dropped, unlike for the
            // switches below.
            m_analytics->setEnabled(enabled);
            capturePendingOnboardingCompletion();
        }));
    // 4.
    std::weak_ptr<AnalyticsServiceInterface> analytics = m_analytics;
    m_cancellables.push_back(
        m_preferences->analyticsDiagnosticsEnabled.publisher().removeDuplicates().subscribe([analytics](bool enabled) {
            // A service that is gone needs no news of the setting, so the weak pointer simply ends
            // the reaction.
            if (const auto service = analytics.lock())
                service->setDiagnosticsEnabled(enabled);
        }));
    // 5. Only when a flag service exists now.
    if (auto *flags = m_analytics->featureFlags()) {
        m_cancellables.push_back(
            flags->snapshotRevision.subscribe([this](std::uint64_t) { reconcileFeatureAvailability(); }));
    }

    // 6.
    const AppControllerLifecycleService::FeatureUsageHandler recordUse = [this](ProductFeature feature) {
        recordFeatureUse(feature);
    };
    // The same handler goes to four services, so their reports end in recordFeatureUse(), as the
    // window actions of hook 8 do.
    m_hotKeys->setFeatureUsageHandler(recordUse);
    m_mouseInteractions->setFeatureUsageHandler(recordUse);
    m_keyboardEventTap->setFeatureUsageHandler(recordUse);
    m_appExpose->setFeatureUsageHandler(recordUse);

    // 7. Becoming active or waking refreshes the flags.
    const auto refreshFlags = [this](const Notification &) {
        // Put off to a later turn, so the refresh does not run inside the notification that caused
        // it. Both sources below use this handler.
        onLaterTurn([](AppController &controller) { controller.refreshFeatureFlags(); });
    };
    // A centre given by the caller delivers both events itself. Otherwise activation comes from
    // the application's notifications and waking from the workspace's signal.
    if (m_featureFlagRefreshNotificationCenter) {
        m_cancellables.push_back(
            m_featureFlagRefreshNotificationCenter->observe(ApplicationNotifications::didBecomeActive, refreshFlags));
        m_cancellables.push_back(
            m_featureFlagRefreshNotificationCenter->observe(ApplicationNotifications::didWake, refreshFlags));
    } else {
        m_cancellables.push_back(m_notifications.observe(ApplicationNotifications::didBecomeActive, refreshFlags));
        const auto wake = connect(&m_workspace, &Platform::Workspace::didWake, this,
                                  [refreshFlags] { refreshFlags(Notification{}); });
        // Wraps the Qt connection in a Subscription, so clearing m_cancellables ends it together
        // with the others.
        m_cancellables.push_back(Subscription([wake] { QObject::disconnect(wake); }));
    }

    // 8. Each time the recorder's error message goes from none to some.
    m_cancellables.push_back(m_issueDemo->errorMessage.publisher()
                                 .map([](const std::optional<QString> &message) { return message.has_value(); })
                                 .removeDuplicates()
                                 .filter([](bool hasMessage) { return hasMessage; })
                                 .subscribe([analytics](bool) {
                                     // The message is reduced to present or not, repeats are
                                     // dropped and just the presence passes. For none, "A", "B",
                                     // none, "C" this reports twice, at "A" and at "C"; the change
                                     // from "A" to "B" is not a new failure.
                                     if (const auto service = analytics.lock())
                                         service->captureError(AnalyticsFailure::supportDiagnostics);
                                 }));

    // A recording that stopped itself is told where the user is.
    m_cancellables.push_back(m_issueDemo->recordingInterrupted.connect([this](const QString &message) {
        postUserNotice(m_notifications, this, QStringLiteral("Issue demo stopped"), message);
    }));

    // 9-10. The switches, after their first value.
    m_cancellables.push_back(m_preferences->masterEnabled.publisher().dropFirst().subscribe(
        [this](bool enabled) { masterSwitchChanged(enabled); }));
    m_cancellables.push_back(m_preferences->windowAnimationsEnabled.publisher().dropFirst().subscribe(
        [this](bool enabled) { animationSwitchChanged(enabled); }));

    // 11-13. The controller republishes the changes of the services its views read through it.
    m_cancellables.push_back(m_permissions->objectWillChange.connect([this] { objectWillChange.send(); }));
    // Sent before the value changes, like the objectWillChange signals next to it, so views hear
    // of the service's change as if it were the controller's own.
    m_cancellables.push_back(
        m_windowManager->lastActionDescription().onWillChange([this] { objectWillChange.send(); }));
    m_cancellables.push_back(m_issueDemo->objectWillChange.connect([this] { objectWillChange.send(); }));

    // 14. A layout placed while the menu is open is the target's active action.
    m_windowManager->setOnLayoutApplied([controller = QPointer<AppController>(this)](WindowAction action) {
        if (!controller || !controller->isMenuOpen())
            return;
        // Counted before the target is looked at, so a layout placed while there is no target yet
        // is counted as well.
        ++controller->m_menuLayoutGeneration;
        const auto &target = controller->menuTarget.value();
        if (target) {
            // Works on a changed copy and assigns it only if it differs, so that placing the
            // layout that is already active does not notify the observers of menuTarget.
            auto updated = target->withActiveAction(action);
            if (updated != *target)
                controller->menuTarget = std::move(updated);
        }
    });
    // 15. A finished transition rescans the target, unless it was cancelled, superseded or not
    // the active one.
    m_windowManager->setOnTransitionCompleted(
        [controller = QPointer<AppController>(this)](const WindowTransitionReport &report) {
            if (!controller || !controller->isMenuOpen())
                return;
            if (report.placement == WindowPlacementOutcome::cancelled
                || report.placement == WindowPlacementOutcome::superseded)
                return;
            // If transition B is active when A reports its end, A does not rescan; B's own report
            // will do that. With no active transition, or when the finished one is still the
            // active one, the rescan starts now.
            const auto active = controller->m_windowManager->activeTransitionID();
            if (!active || *active == report.transition.id)
                controller->requestMenuTargetRefresh();
        });

    // 16. The detected layout depends on the gap.
    m_cancellables.push_back(m_preferences->snapGap.publisher().dropFirst().subscribe([this](double) {
        // A closed menu has no layout to show, so the change of the gap costs no scan then.
        if (isMenuOpen())
            requestMenuTargetRefresh();
    }));

    // 17.
    m_cancellables.push_back(m_permissions->accessibilityGranted.publisher().removeDuplicates().subscribe(
        [this](bool granted) { accessibilityPermissionChanged(granted); }));

    // A hot key another program held at start is tried again each time we become active.
    m_cancellables.push_back(
        m_notifications.observe(ApplicationNotifications::didBecomeActive, [this](const Notification &) {
            // The hot-key service is null when a caller's services leave it out. Without refused
            // shortcuts nothing is registered anew, so a normal activation leaves the working hot
            // keys alone.
            if (m_hotKeyService && !m_hotKeyService->refusedShortcuts().empty())
                m_hotKeyService->registerAgain();
        }));

    // 18-19. The activation policy follows the windows.
    const auto syncPolicy = [this](const Notification &) {
        // The notice of a closing window comes before the window is gone. On a later turn the
        // closing is done, and the policy is worked out from the windows that remain.
        onLaterTurn([](AppController &controller) { controller.syncActivationPolicy(); });
    };
    m_cancellables.push_back(m_notifications.observe(ApplicationNotifications::windowWillClose, syncPolicy));
    m_cancellables.push_back(m_notifications.observe(ApplicationNotifications::windowDidBecomeKey, syncPolicy));

    // What became of the settings file shows in the settings window and the tray; a
    // failure the user has not dismissed goes once the settings are saved.
    m_cancellables.push_back(m_notifications.observe(
        ApplicationNotifications::settingsFileNotice, [this, failure = QString()](const Notification &n) mutable {
            // Empty when the notification does not carry such a notice; it is then ignored.
            const auto notice = SettingsFileNotice::from(n);
            if (!notice)
                return;
            postUserNotice(m_notifications, this, notice->title, notice->text);
            // `failure` lives in the lambda from one notice to the next. A notSaved notice "X"
            // sets both it and userFacingError to "X", and a later saved notice then clears the
            // error. Notices of the other kinds are shown as errors too but are not remembered, so
            // a save does not clear their text.
            if (notice->kind != SettingsFileNotice::Kind::saved) {
                if (notice->kind == SettingsFileNotice::Kind::notSaved)
                    failure = notice->text;
                // Just the one current error is kept: a newer notice replaces the text of an older
                // one.
                userFacingError = notice->text;
            } else if (userFacingError.value() == failure) {
                // Reached only while the remembered text is still the one shown. An error that
                // replaced it stays, and one the user dismissed is already empty and compares
                // unequal.
                userFacingError = std::nullopt;
            }
        }));

    // 20. The launch hand-off, on the first did-finish-launching only.
    m_cancellables.push_back(m_notifications.observe(ApplicationNotifications::didFinishLaunching,
                                                     [this, handled = false](const Notification &) mutable {
                                                         if (handled)
                                                             return;
                                                         // Set before the call, so a second notification is
                                                         // ignored even if it arrives while the hand-off is
                                                         // still running.
                                                         handled = true;
                                                         launchHandOff();
                                                     }));
}

std::unique_ptr<VirtualDisplayPreviewProbe> AppController::makeVirtualDisplayProbe(QObject *parent)
{
    // The factory was made in makeServices() with the shared capture arbiter, so a probe opened
    // late still takes part in the same arbitration as the other captures.
    return m_makeVirtualDisplayProbe(parent);
}

} // namespace Vorazar
