#include "Core/Windows/WindowManagerService.h"

#include "Core/Accessibility/WindowAccessibilityExecutor.h"
#include "Core/Windows/NativeWindowTilingService.h"
#include "Core/Windows/WindowDragRestoreDriverStandIn.h"
#include "Core/Windows/WindowThumbnailCaptureCache.h"
#include "Features/Animations/Proxy/WindowProxyAnimationController.h"
#include "Features/Animations/Proxy/WindowProxyControllerCommitGate.h"
#include "Features/Animations/WindowProxyPreparationTarget.h"
#include "Features/TilingAnimation/WindowTilingAnimationController.h"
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
    return WindowInteractionBackend::live(accessibility, [] { return false; }, [] { return false; });
}

// An executor someone else owns: shared without being deleted.
std::shared_ptr<WindowAccessibilityExecutor> borrowed(WindowAccessibilityExecutor *executor)
{
    return std::shared_ptr<WindowAccessibilityExecutor>(executor, [](WindowAccessibilityExecutor *) {});
}

} // namespace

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
    , m_nativeWindowTiling(std::make_unique<NativeWindowTilingService>(system.accessibility, system.workspace))
    , m_thumbnailCaptureCache(collaborators.thumbnailCaptureCache
                                  ? std::move(collaborators.thumbnailCaptureCache)
                                  : WindowManagerService::uncapturedThumbnailCache(system.scheduler))
    , m_animationDiagnostics(collaborators.animationDiagnostics)
    , m_placementEnvironment(std::move(collaborators.placementEnvironment))
    , m_tilingAnimation(std::make_shared<WindowTilingAnimationController>(std::move(collaborators.tilingStaging)))
{
    m_dragRestoreDriver = collaborators.dragRestoreDriver ? std::move(collaborators.dragRestoreDriver)
                                                          : std::make_shared<WindowDragRestoreDriverStandIn>();
    const std::int32_t ownProcess = system.workspace.currentProcessIdentifier();
    auto ownExecutor = [&] {
        auto executor = std::make_shared<WindowAccessibilityExecutor>(system.accessibility, ownProcess);
        m_ownExecutors << executor;
        return executor;
    };
    m_compositorAccessibility = collaborators.compositorAccessibility ? borrowed(collaborators.compositorAccessibility)
                                                                      : ownExecutor();
    m_frameTransactions = collaborators.frameTransactions ? borrowed(collaborators.frameTransactions)
                                                          : m_compositorAccessibility;
    m_menuScanAccessibility = ownExecutor();

    m_screenCaptureAvailable = std::move(collaborators.screenCaptureAvailable);
    if (collaborators.proxyAnimation) {
        WindowProxyAnimationSetup setup;
        setup.automaticallyPrewarm = !collaborators.proxyDriver && m_preferences.masterEnabled.value()
            && m_preferences.windowAnimationsEnabled.value();
        // The journal the service has when the size is adopted, which the application sets later.
        setup.recordAdoptedApplicationSize = [handle = weakHandle()](const QUuid &transitionID,
                                                                     const std::optional<QString> &bundleIdentifier,
                                                                     Rect requested, Rect observed, Rect adopted) {
            const WindowManagerService *self = handle.get();
            if (self && self->m_placementEnvironment.recordAdoptedApplicationSize)
                self->m_placementEnvironment.recordAdoptedApplicationSize(transitionID, bundleIdentifier, requested,
                                                                          observed, adopted);
        };
        m_windowProxyAnimation = collaborators.proxyAnimation(std::move(setup));
    }
    m_proxyDriver = collaborators.proxyDriver ? std::move(collaborators.proxyDriver)
                                              : std::shared_ptr<WindowProxyAnimationDriving>(m_windowProxyAnimation);
    if (collaborators.proxyCommitGate)
        m_proxyCommitGate = std::move(collaborators.proxyCommitGate);
    else if (m_windowProxyAnimation)
        m_proxyCommitGate = std::make_shared<WindowProxyControllerCommitGate>(m_windowProxyAnimation);
    if (collaborators.log) {
        m_windowingLog.emplace(*collaborators.log, AppIdentity::bundleIdentifierString(),
                               QString::fromLatin1(LogCategory::windowing), &QDateTime::currentDateTimeUtc);
    }
}

WindowManagerService::~WindowManagerService()
{
    // Tasks resumed from here on find no service: they close what they opened and stop.
    m_lifetime.reset();
    // Snapshot requests keep the cache, but not the scheduler it reads.
    if (m_thumbnailCaptureCache)
        m_thumbnailCaptureCache->close();
    for (const auto &executor : std::as_const(m_ownExecutors))
        executor->stop();
}

void WindowManagerService::start()
{
    if (m_started)
        return;
    m_started = true;
    m_accessibility.setMessagingTimeout(m_accessibility.systemWideElement(), accessibilityMessagingTimeout);
    for (const auto &executor : std::as_const(m_ownExecutors))
        executor->start();
    m_nativeWindowTiling->start();
    if (m_windowProxyAnimation)
        m_windowProxyAnimation->start();

    // A Space switch or a display change ends a tiling run, whose stage no longer matches the
    // screen; a single-window animation carries on.
    auto cancelTiling = [this] {
        m_scheduler.after(0, [handle = weakHandle()] {
            WindowManagerService *self = handle.get();
            if (self && self->m_started && self->m_isTilingAnimation)
                self->cancelFrameAnimation(false);
        });
    };
    m_observers << connect(&m_workspace, &Platform::Workspace::activeSpaceChanged, this, cancelTiling);
    m_observers << connect(&m_workspace, &Platform::Workspace::activeSpaceChanged, this,
                           [this] { ++m_activeSpaceSwitches; });
    m_observers << connect(&m_workspace, &Platform::Workspace::screensChanged, this, cancelTiling);
}

void WindowManagerService::stop()
{
    if (!m_started)
        return;
    m_started = false;
    for (const QMetaObject::Connection &observer : std::as_const(m_observers))
        disconnect(observer);
    m_observers.clear();
    cancelFrameAnimation(false);
    cancelWindowActivation();
    m_nativeWindowTiling->stop();
    if (m_windowProxyAnimation)
        m_windowProxyAnimation->stop();
    for (const auto &executor : std::as_const(m_ownExecutors))
        executor->stop();
}

void WindowManagerService::setAnimationPreparationEnabled(bool enabled)
{
    m_animationPreparationEnabled = enabled;
    if (m_windowProxyAnimation)
        m_windowProxyAnimation->setAutomaticWarmupEnabled(enabled);
}

void WindowManagerService::setDiagnosticEventHandler(IssueDemoEventHandler handler)
{
    m_diagnosticEventHandler = std::move(handler);
    if (m_windowProxyAnimation)
        m_windowProxyAnimation->setDiagnosticEventHandler(m_diagnosticEventHandler);
}

bool WindowManagerService::isScreenCaptureAvailable() const
{
    return m_proxyDriver && m_screenCaptureAvailable && m_screenCaptureAvailable();
}

void WindowManagerService::prewarmCapture(std::uint32_t windowID)
{
    if (m_windowProxyAnimation)
        m_windowProxyAnimation->prewarmCapture(windowID);
}

std::optional<std::int32_t> WindowManagerService::excludedProcessIdentifier() const
{
    if (!m_excludesOwnProcess)
        return std::nullopt;
    return m_workspace.currentProcessIdentifier();
}

} // namespace Vorazar
