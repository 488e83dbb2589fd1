/*
 * Builds the controller, ties it to workspace notifications and ends its operations; the animation
 * steps themselves are only declared in the class. Ending rests on shared state: `m_generation`
 * makes older runs stale, while the active session and the preparation bridge hold the stages to
 * close. Screen and Space changes come in through start(), lead to cancel() and then reset the
 * catalog's content. A run that ends normally goes through finishOperation(), which closes the
 * stage only if the hand-off contract says so. The remaining methods record timings, send events
 * to the log and the handler, or pass calls on to the catalog and the warm-up.
 */
#include "Features/Animations/Proxy/WindowProxyAnimationController.h"

#include "Core/Capture/ScreenRecordingAccess.h"
#include "Features/Animations/WindowProxyWarmupPolicies.h"
#include "Features/Diagnostics/AnimationDiagnostics.h"
#include "Platform/ScreenCapture.h"
#include "Platform/Workspace.h"
#include "Shared/Format.h"
#include "Shared/Scheduler.h"

#include <QObject>

namespace Vorazar {

// Members are built in the order the class declares them, and the list depends on it:
// `m_reduceMotion` takes the closure out of `system` first, so the warm-up must be given the
// member, and `m_catalog` must exist before the warm-up refers to it. The warm-up also receives
// `*this` before `m_captureSlot` is built, so its constructor must not ask the host about an
// in-flight capture.
WindowProxyAnimationController::WindowProxyAnimationController(System system, bool automaticallyPrewarm)
    : m_capture(system.capture)
    , m_access(system.access)
    , m_coordinator(system.coordinator)
    , m_workspace(system.workspace)
    , m_windowServer(system.windowServer)
    , m_displays(system.displays)
    , m_scheduler(system.scheduler)
    , m_reduceMotion(std::move(system.reduceMotion))
    , m_animationDiagnostics(system.animationDiagnostics)
    , m_recordAdoptedApplicationSize(std::move(system.recordAdoptedApplicationSize))
    , m_placementFrame(std::move(system.placementFrame))
    , m_renderCaptureBudget(system.renderCaptureBudget)
    , m_renderCaptureDiagnostics(renderCaptureMonitor(system.renderCaptureDiagnostics))
    , m_preparationDeadline(system.preparationDeadline)
    , m_presentationDeadline(system.presentationDeadline)
    , m_stagePanels(system.overlays, system.displays, system.scheduler, automaticallyPrewarm)
    , m_catalog(system.capture, system.access, system.coordinator, system.windowServer, system.workspace,
                system.displays, system.scheduler)
    , m_warmup(m_catalog, *this, system.capture, system.access, system.coordinator, system.scheduler, m_reduceMotion,
               automaticallyPrewarm)
    , m_captureSlot(system.capture, system.coordinator)
{
}

WindowProxyAnimationController::~WindowProxyAnimationController()
{
    // The connections are made without a context object, so Qt does not drop them when the
    // controller dies. Left in place, the lambdas would run with a dangling `this`.
    for (const auto &connection : std::as_const(m_notificationObservers))
        QObject::disconnect(connection);
    // Expired first: runs and tasks resuming later touch nothing of ours.
    m_alive.end();
    m_catalog.stop();
    m_captureSlot.abandon();
    m_warmup.stop();
    // Both members are emptied before anything closes, so code reached from closeSession() finds
    // no active stage. The local pointers keep the sessions alive until the end.
    const auto session = std::exchange(m_activeSession, nullptr);
    const auto bridge = std::exchange(m_preparationBridge, std::nullopt);
    if (session)
        closeSession(*session);
    // The bridge may hold the very session that was active; only a different one still needs
    // closing.
    if (bridge && bridge->session && bridge->session != session)
        closeSession(*bridge->session);
}

void WindowProxyAnimationController::start()
{
    // A second start() must not connect again, or each notification would run its handler twice.
    // The catalog's start lies outside this guard and is called every time.
    if (m_notificationObservers.isEmpty()) {
        m_notificationObservers << QObject::connect(&m_workspace, &Platform::Workspace::screensChanged,
                                                    [this] { screenParametersChanged(); })
                                << QObject::connect(&m_workspace, &Platform::Workspace::activeSpaceChanged,
                                                    [this] { activeSpaceChanged(); })
                                << QObject::connect(&m_workspace, &Platform::Workspace::applicationTerminated,
                                                    [this](std::int32_t pid) { applicationTerminated(pid); });
    }
    m_catalog.start();
}

void WindowProxyAnimationController::stop()
{
    for (const auto &connection : std::as_const(m_notificationObservers))
        QObject::disconnect(connection);
    // The empty list is what lets a later start() connect again.
    m_notificationObservers.clear();
    cancel(std::nullopt);
    m_warmup.stop();
    m_catalog.stop();
}

void WindowProxyAnimationController::screenParametersChanged()
{
    // An operation survives only if the closure is set and answers true. With no operation the
    // closure is not asked, yet cancel() still runs, because a capture or warm-up may be under way
    // without one.
    if (!hasOperation() || !m_screenChangeSpares || !m_screenChangeSpares())
        cancel(std::nullopt);
    // From here on the steps apply to a spared operation too.
    m_stagePanels.removeAll();
    m_catalog.resetShareableContentCache(WindowProxyCaptureCatalog::displayChangeResetDelayNanoseconds, true);
}

void WindowProxyAnimationController::applicationTerminated(std::int32_t processIdentifier)
{
    // Its window numbers may be handed to new windows: nothing of its windows may answer for them.
    m_catalog.forgetWindowsOf(processIdentifier);
    // This handler does not call cancel() itself; it only clears what is remembered about the
    // process.
    m_warmup.forgetWindowsOf(processIdentifier);
}

void WindowProxyAnimationController::activeSpaceChanged()
{
    // Unlike a screen change, a Space change has no closure that could spare the operation.
    cancel(std::nullopt);
    m_catalog.resetShareableContentCache(WindowProxyCaptureCatalog::spaceChangeResetDelayNanoseconds, true);
}

// Ownership

bool WindowProxyAnimationController::hasOperation() const
{
    // Broader than isActive(): a stage kept for the window's next transition counts even when no
    // operation generation is set.
    return m_operationGeneration.has_value() || m_preparationBridge.has_value();
}

bool WindowProxyAnimationController::isCurrent(std::uint64_t generation, const std::stop_token &cancellation) const
{
    // A run started as generation 5 is current while `m_generation` is 5; once cancel() raises it
    // to 6, the run's next check fails even if its own stop token was never triggered.
    return generation == m_generation && !cancellation.stop_requested();
}

void WindowProxyAnimationController::finishOperation(std::uint64_t generation, bool retainingSettledSource)
{
    // True when the kept stage is also the active one, so the policy can tell a predecessor still
    // on screen from a stage that belongs to this run.
    const bool predecessorIsActive =
        m_activeSession && m_preparationBridge && m_preparationBridge->session == m_activeSession;
    // The policy compares the ending run's generation with those of the operation, the session and
    // the bridge. A late call from a replaced run must not tear down its successor's stage, so any
    // answer but `finish` leaves everything as it is.
    const auto answer = WindowProxyPreparationHandoff::completion(
        generation, m_operationGeneration, m_activeSession ? std::optional(m_activeSession->generation) : std::nullopt,
        m_preparationBridge ? std::optional(m_preparationBridge->contract.generation()) : std::nullopt,
        predecessorIsActive, retainingSettledSource);
    // Replaced already, or the settled stage stays on screen as the kept one.
    if (answer != WindowProxyPreparationHandoff::Completion::finish)
        return;
    m_operationGeneration.reset();
    teardownActiveSession();
}

void WindowProxyAnimationController::teardownActiveSession()
{
    // Taking the pointers out first makes a repeated call harmless: it finds both members empty
    // and closes nothing.
    const auto session = std::exchange(m_activeSession, nullptr);
    const auto bridge = std::exchange(m_preparationBridge, std::nullopt);
    // A reservation refers to the frozen stage, so it cannot outlive it.
    m_retargetReservationGeneration.reset();
    if (session)
        closeSession(*session);
    if (bridge && bridge->session && bridge->session != session)
        closeSession(*bridge->session);
}

std::optional<Rect> WindowProxyAnimationController::shownContentFrame(const AnimationSession &session)
{
    if (!session.geometry)
        return std::nullopt;
    // The shadow comes off in stage space before the conversion: with insets of 10 on every side,
    // a 220 by 170 layer frame yields a 200 by 150 content frame, which is then expressed in
    // accessibility space.
    return session.geometry->accessibilityFrame(session.contentFrame(visibleProxyLayerFrame(session)));
}

std::optional<Rect> WindowProxyAnimationController::cancel(std::optional<std::uint32_t> preservingPromotedWarmupFor)
{
    // Raised even when nothing is running, so that work begun under the old number cannot pass
    // isCurrent() later.
    ++m_generation;
    m_operationGeneration.reset();
    m_retargetReservationGeneration.reset();
    m_captureSlot.cancel();
    // With nullopt the caller names no window whose promoted capture should go on.
    if (!WindowProxyWarmupCancellationPolicy::shouldPreservePromotedCapture(
            m_warmup.warmupIsPromotedCapture(), m_warmup.warmupWindowID(), preservingPromotedWarmupFor))
        m_warmup.cancelWarmup();
    // Must be read before the teardown, since closing the session clears the layers the frame is
    // taken from.
    std::optional<Rect> shown;
    if (m_activeSession)
        shown = shownContentFrame(*m_activeSession);
    teardownActiveSession();
    return shown;
}

std::optional<Rect> WindowProxyAnimationController::interrupt(const std::function<bool(Rect)> &commitPresentationFrame)
{
    ++m_generation;
    m_operationGeneration.reset();
    m_retargetReservationGeneration.reset();
    m_captureSlot.cancel();
    // A copy, not a reference: the session stays alive even if the commit closure leads to a
    // teardown.
    const auto session = m_activeSession;
    const auto shown = session ? shownContentFrame(*session) : std::nullopt;
    if (!shown) {
        teardownActiveSession();
        return std::nullopt;
    }
    // Pinned before the closure runs, so the proxy stands still at the reported frame while the
    // real window is moved beneath it.
    freezeProxy(*session, visibleProxyLayerFrame(*session), false, std::nullopt);
    // An empty closure counts as a refusal. The stage comes down either way; only the answer
    // differs.
    const bool committed = commitPresentationFrame && commitPresentationFrame(*shown);
    teardownActiveSession();
    return committed ? shown : std::nullopt;
}

// Timings and events

std::optional<WindowProxyAnimationTimings>
WindowProxyAnimationController::timings(const WindowTransitionIdentifier &transition) const
{
    return m_runHistory.timings(transition.id);
}

void WindowProxyAnimationController::recordTimings(const WindowProxyAnimationRequest &request,
                                                   const std::function<void(WindowProxyAnimationTimings &)> &change)
{
    m_runHistory.recordTimings(request.transition.id, change);
}

void WindowProxyAnimationController::reportEvent(const QString &name, const WindowProxyAnimationRequest &request,
                                                 std::uint64_t ownerGeneration,
                                                 std::optional<WindowAnimationFailureReason> reason,
                                                 std::optional<QString> detail, QMap<QString, QString> extraDetails,
                                                 std::optional<Platform::CaptureError> error,
                                                 const std::stop_token &cancellation)
{
    // A run that has been replaced stays silent, so its late failures are not mistaken for those
    // of the current one.
    if (!isCurrent(ownerGeneration, cancellation))
        return;
    // The standard keys come after the extras, so they win.
    QMap<QString, QString> details = std::move(extraDetails);
    if (error) {
        details[QStringLiteral("error_domain")] = QStringLiteral("app.vorazar.ScreenCapture");
        // The code is the enum's numeric value, so reordering the enumerators changes what is
        // reported.
        details[QStringLiteral("error_code")] = QString::number(int(*error));
    }
    details[QStringLiteral("transition_id")] = uuidText(request.transition.id);
    details[QStringLiteral("window_id")] = QString::number(request.windowID);
    details[QStringLiteral("display_id")] = QString::number(request.displayID);
    // With a known owner but no bundle identifier, a value from the extras is removed rather than
    // left to contradict the lookup. Without an owner, such a value stays.
    if (request.ownerProcessIdentifier) {
        const auto application = m_workspace.application(*request.ownerProcessIdentifier);
        if (application && application->bundleIdentifier)
            details[QStringLiteral("application_bundle_id")] = *application->bundleIdentifier;
        else
            details.remove(QStringLiteral("application_bundle_id"));
    }
    details[QStringLiteral("start_frame")] = IssueDemoEvent::describe(request.startFrameAccessibility);
    details[QStringLiteral("target_frame")] = IssueDemoEvent::describe(request.targetFrameAccessibility);
    if (request.requestedAt)
        details[QStringLiteral("since_request_ms")] = Format::milliseconds(m_scheduler.now() - *request.requestedAt);
    if (reason) {
        details[QStringLiteral("reason")] = rawValue(*reason);
        details[QStringLiteral("reason_phase")] = rawValue(phase(*reason));
    }
    if (detail)
        details[QStringLiteral("detail")] = *detail;
    const IssueDemoEvent event{QStringLiteral("windowing"), name, details};
    // The log and the handler are independent and get the same event; either may be absent.
    if (m_animationDiagnostics)
        m_animationDiagnostics->record(event);
    if (m_diagnosticEventHandler)
        m_diagnosticEventHandler(event);
}

// Catalog and warm-up

QCoro::Task<Platform::CaptureResult<WindowDragRestoreStill>>
WindowProxyAnimationController::captureStill(std::uint32_t windowID, Size pointSize)
{
    // The catalog's task is returned as it is, with no generation check, so starting or cancelling
    // a run does not by itself make the still stale.
    return m_catalog.captureStill(windowID, pointSize);
}

QCoro::Task<WindowProxyCaptureCatalog::ContentResult>
WindowProxyAnimationController::captureCatalog(QSet<std::uint32_t> windowIDs, std::uint32_t displayID)
{
    return m_catalog.captureCatalog(std::move(windowIDs), displayID);
}

void WindowProxyAnimationController::refreshCaptureCatalog(std::uint64_t afterDelayNanoseconds)
{
    m_catalog.refreshCaptureCatalog(afterDelayNanoseconds);
}

void WindowProxyAnimationController::loadCatalogUnlessListed(std::uint32_t windowID, std::optional<std::int32_t> owner)
{
    m_catalog.loadUnlessListed(windowID, owner);
}

void WindowProxyAnimationController::prepareForInteractiveTransition(std::uint32_t windowID)
{
    m_warmup.prepareForInteractiveTransition(windowID);
}

void WindowProxyAnimationController::startWindowCaptureWarmupIfNeeded(std::optional<std::uint32_t> windowID,
                                                                      bool interrupting)
{
    m_warmup.startWindowCaptureWarmupIfNeeded(windowID, interrupting);
}

void WindowProxyAnimationController::prewarmCapture(std::uint32_t windowID) { m_warmup.prewarmCapture(windowID); }

void WindowProxyAnimationController::setAutomaticWarmupEnabled(bool enabled)
{
    // The panel pool is not switched here; the warm-up can reach it through the
    // WindowProxyWarmupHost methods.
    m_warmup.setAutomaticWarmupEnabled(enabled);
}

bool WindowProxyAnimationController::canStartWarmCompositor(std::optional<std::uint32_t> windowID) const
{
    return m_warmup.canStartWarmCompositor(windowID);
}

} // namespace Vorazar
