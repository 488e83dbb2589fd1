// A settled stage kept on screen for the window's next transition: keeping it, a run taking it
// over at admission, the run's ownership checks, the catalog confirmed against it, and ending it.
#include "Features/Animations/Proxy/WindowProxyAnimationController.h"

#include "Core/Overlays/Layer.h"
#include "Core/Overlays/WindowAnimationMotion.h"
#include "Features/Animations/WindowAnimationCommitFrames.h"
#include "Features/Animations/WindowProxyPreparationDeadline.h"
#include "Platform/ScreenCapture.h"
#include "Platform/Workspace.h"

#include <QStringList>

#include <utility>

namespace Vorazar {

namespace {

using Handoff = WindowProxyPreparationHandoff;
using Session = WindowProxyAnimationController::AnimationSession;

// Frames that come from the real window go through the commit policy rather than equality, unlike
// the exact check on the frozen pose.
bool withinCommitTolerance(const Rect &frame, const Rect &expected)
{
    return WindowAnimationCommitFrames::accepts(frame, expected, {});
}

bool hasProxyMotion(const Session &session)
{
    const Layer *proxy = session.proxyLayer();
    return proxy && proxy->animation(WindowAnimationMotion::proxyMotionKey);
}

QString displayList(Session &session)
{
    QStringList ids;
    for (const Session *surface : session.surfaces())
        ids << QString::number(surface->displayID);
    return ids.join(QLatin1Char(','));
}

// One listing straight from the platform, not through the cache, within the run's deadline.
QCoro::Task<std::optional<Platform::ShareableContent>> freshCatalog(Scheduler *scheduler,
                                                                    Platform::ScreenCapture *capture, double startedAt,
                                                                    double deadline, std::stop_token cancellation)
{
    auto load = runBeforePreparationDeadline(
        *scheduler, startedAt, deadline, [capture](std::stop_token stop) { return capture->shareableContent(stop); },
        std::move(cancellation));
    auto answer = co_await load;
    // Two layers can be empty: the deadline wrapper's answer and the listing inside it. Both
    // become nullopt, so the caller cannot tell a timeout from a failed listing.
    if (!answer || !*answer)
        co_return std::nullopt;
    co_return std::move(**answer);
}

} // namespace

// The range is checked before narrowing. Otherwise an identifier of 4294967301 would wrap to 5 and
// could match an unrelated process.
std::optional<std::int32_t> WindowProxyAnimationController::ownerProcess(const Platform::WindowServerWindow &entry)
{
    if (!entry.ownerProcessIdentifier || !std::in_range<std::int32_t>(*entry.ownerProcessIdentifier))
        return std::nullopt;
    return std::int32_t(*entry.ownerProcessIdentifier);
}

// Turns the stage of a finished run into a bridge for the next transition. It first checks the
// run, the real window and what the surfaces show, then freezes the stage, and stores the bridge
// only once a contract describing it has been made and accepted.
void WindowProxyAnimationController::retainPreparationBridge(const std::shared_ptr<AnimationSession> &session,
                                                             const WindowProxyAnimationRequest &request,
                                                             std::uint64_t ownerGeneration, const Rect &restoration)
{
    // The run still owns this very stage, and the window has a known owner.
    if (!session || !isCurrent(ownerGeneration) || m_activeSession != session || session->generation != ownerGeneration
        || !request.ownerProcessIdentifier || *request.ownerProcessIdentifier <= 0 || !session->geometry)
        return;
    const std::int32_t owner = *request.ownerProcessIdentifier;
    // The real window stands at the restoration frame.
    const auto entry = currentWindowEntry(request.windowID);
    // An entry without a usable owner gives nullopt, which compares unequal to the requested
    // process and is refused as well.
    if (!entry || ownerProcess(*entry) != owner || !entry->bounds
        || !withinCommitTolerance(*entry->bounds, restoration))
        return;
    const auto surfaces = session->surfaces();
    // One hidden surface, or one without published backdrop coverage, rules out the whole stage.
    for (const Session *surface : surfaces) {
        if (!surface->panel || !surface->panel->isVisible() || surface->publishedBackdropCoverage.isEmpty())
            return;
    }
    // The proxy shows the window where it stands.
    const WindowProxyAnimationGeometry &geometry = *session->geometry;
    // Sampled before the freeze and then passed to it, so the contract's presentation frame and
    // the frozen pose come from the same frame.
    const Rect visible = visibleProxyLayerFrame(*session);
    const auto presentation = geometry.accessibilityFrame(session->contentFrame(visible));
    if (!presentation || !withinCommitTolerance(*presentation, restoration))
        return;
    const auto covered = geometry.coveredShadowStageLocalFrame(*presentation);
    if (!covered)
        return;

    // Still from here on, and input over the kept proxy goes to the shield.
    freezeProxy(*session, visible, false, std::nullopt);
    if (session->renderCapture)
        session->renderCapture->stop();
    session->renderCaptureIsConfigured = false;
    shieldInput(*session, {*covered});

    // The stage's own windows a capture catalog can list.
    QSet<std::uint32_t> overlayWindowIDs;
    for (const Session *surface : surfaces) {
        for (const auto &panel : {surface->panel, surface->shieldPanel}) {
            if (!panel || !panel->isVisible() || panel->sharingType() == OverlaySharingType::none)
                continue;
            // A window number of 0 gives no identifier to look for in a catalog, so the stage is
            // not kept at all rather than kept with an incomplete set.
            if (panel->windowNumber() == 0)
                return;
            overlayWindowIDs.insert(panel->windowNumber());
        }
    }
    Handoff::DisplayFrames panelFrames;
    for (const Session *surface : surfaces)
        panelFrames.insert(surface->displayID, surface->panel->frame());
    const auto contract =
        Handoff::make(ownerGeneration, request.transition.id, request.windowID, owner, restoration, *presentation,
                      panelFrames, currentDisplayFrames(), geometry.primaryDisplayHeight(), overlayWindowIDs,
                      m_workspace.currentProcessIdentifier());
    // The contract is made with the session geometry's primary height but tested against the
    // current one, by the same test ownsPreparationBridge applies later. A bridge that would fail
    // that test at once is never stored.
    if (!contract
        || !contract->accepts(ownerGeneration, request.windowID, owner, *entry->bounds, currentDisplayFrames(),
                              primaryDisplayHeight()))
        return;

    // A replaced bridge gives up its session, unless the same session is being kept again; closing
    // it then would end the stage just frozen.
    if (m_preparationBridge && m_preparationBridge->session != session)
        closeSession(*m_preparationBridge->session);
    m_preparationBridge.emplace(PreparationBridge{session, *contract, request});
    reportEvent(QStringLiteral("proxy_preparation_handoff_retained"), request, ownerGeneration, std::nullopt,
                std::nullopt,
                {{QStringLiteral("source_frame"), IssueDemoEvent::describe(restoration)},
                 {QStringLiteral("presentation_frame"), IssueDemoEvent::describe(*presentation)},
                 {QStringLiteral("stage_display_ids"), displayList(*session)}},
                std::nullopt);
}

// Hands the kept stage to a new run. All checks and the contract and pose changes are made on
// local copies, so each false return leaves the bridge and its session as they were; the members
// are written together at the end.
bool WindowProxyAnimationController::transferPreparationBridge(std::uint64_t ownerGeneration,
                                                               const WindowProxyAnimationRequest &request)
{
    // The operation on record must still be the one the contract was made for; otherwise another
    // operation has come in between.
    if (!m_preparationBridge || !m_operationGeneration
        || *m_operationGeneration != m_preparationBridge->contract.generation())
        return false;
    PreparationBridge &bridge = *m_preparationBridge;
    if (!request.ownerProcessIdentifier || *request.ownerProcessIdentifier != bridge.contract.processIdentifier())
        return false;
    const std::shared_ptr<AnimationSession> session = bridge.session;
    const WindowProxyMotionPose::Owner kept{session->windowID, session->generation};
    // The kept proxy stands still where the contract says.
    const auto frozen = certifiedFrozenPreparationPose(*session, kept, bridge.contract.presentationFrame());
    if (!frozen)
        return false;
    const auto entry = currentWindowEntry(request.windowID);
    // The new run has to start where the real window was published, which is the contract's
    // published frame and not the proxy's presentation frame.
    if (!entry || !withinCommitTolerance(request.startFrameAccessibility, bridge.contract.publishedFrame()))
        return false;
    Handoff contract = bridge.contract;
    // Missing bounds are passed as a null rect, leaving the refusal to the contract.
    if (!contract.transfer(*m_operationGeneration, ownerGeneration, request.transition.id, request.windowID,
                           ownerProcess(*entry), entry->bounds.value_or(Rect::null()), currentDisplayFrames(),
                           primaryDisplayHeight()))
        return false;
    WindowProxyMotionPoseState pose = session->motionPose;
    // The frozen frame is stored under the old generation. If that was 4 and the new run is 5, a
    // lookup by the new owner needs this rebinding to find it.
    if (!pose.rebindFrozenFrame(kept, {session->windowID, ownerGeneration}, *frozen, hasProxyMotion(*session)))
        return false;

    // Another active session is closed before the kept one takes its place; if the kept one is
    // already active it stays open.
    if (m_activeSession && m_activeSession != session)
        closeSession(*m_activeSession);
    // Generation and pose have to change together, because ownerOf builds the lookup key from the
    // generation.
    session->generation = ownerGeneration;
    session->motionPose = pose;
    bridge.request = request;
    bridge.contract = contract;
    m_activeSession = session;
    return true;
}

// Reads the window entry and the displays afresh on each call, so an earlier true says nothing
// about the state after a suspension. confirmBridgeCatalog passes it as a check for that reason.
bool WindowProxyAnimationController::ownsPreparationBridge(std::uint64_t ownerGeneration,
                                                           const WindowProxyAnimationRequest &request) const
{
    if (!isCurrent(ownerGeneration) || !m_preparationBridge)
        return false;
    const auto entry = currentWindowEntry(request.windowID);
    if (!entry)
        return false;
    const auto owner = ownerProcess(*entry);
    if (!m_preparationBridge->contract.accepts(ownerGeneration, request.windowID, owner,
                                               entry->bounds.value_or(Rect::null()), currentDisplayFrames(),
                                               primaryDisplayHeight()))
        return false;
    // Besides the contract's own test, the process named in the request must be the one that owns
    // the window now. An unknown owner on either side means no.
    return request.ownerProcessIdentifier && owner && *request.ownerProcessIdentifier == *owner;
}

// Ends the kept stage on behalf of a transition, if the contract allows it for that transition and
// the operation on record. With no bridge or no operation, nothing happens.
void WindowProxyAnimationController::abandonPreparationHandoff(const QUuid &transition)
{
    if (!m_preparationBridge || !m_operationGeneration)
        return;
    const bool predecessorIsActive = m_activeSession && m_activeSession == m_preparationBridge->session;
    if (!m_preparationBridge->contract.canAbandon(transition, *m_operationGeneration, predecessorIsActive))
        return;
    // Cleared before the teardown, which therefore runs with no operation on record.
    m_operationGeneration.reset();
    teardownActiveSession();
}

// Supplies the contract's catalog routine with an ownership check, a content check, a refresh and
// a way to store content. The run is shared into the closures, so its request and deadline stay
// valid across suspensions.
QCoro::Task<std::optional<WindowProxyCaptureCatalog::Content>>
WindowProxyAnimationController::confirmBridgeCatalog(std::shared_ptr<Run> run,
                                                     WindowProxyCaptureCatalog::Content cached)
{
    using Content = WindowProxyCaptureCatalog::Content;
    // Copied into the closures so that it can be tested without touching the controller, which may
    // be gone by then.
    const Lifetime::Token alive = m_alive;
    const double primaryHeight = run->request.primaryDisplayHeight;
    // Taken as plain pointers so that the refresh closure does not go through the controller.
    Scheduler *scheduler = &m_scheduler;
    Platform::ScreenCapture *capture = &m_capture;
    // Every closure looks at the controller only while it is alive: the refresh suspends.
    auto confirmed = Handoff::catalog<Content>(
        std::move(cached),
        [this, alive, run] { return !alive.expired() && ownsPreparationBridge(run->owner, run->request); },
        [this, alive, primaryHeight](const Content &content) {
            // The bridge is tested too, since it can be ended while the refresh is suspended even
            // though the controller lives on.
            if (alive.expired() || !m_preparationBridge)
                return false;
            QList<Handoff::CatalogWindow> windows;
            for (const auto &window : content.windows) {
                // Identifiers of 0 or below become nullopt, so an unknown owner is not compared as
                // if it were a process.
                windows.append(
                    {window.windowID,
                     window.ownerProcessIdentifier > 0 ? std::optional(window.ownerProcessIdentifier) : std::nullopt});
            }
            Handoff::DisplayFrames displays;
            // Display frames are converted with the run's primary height before the contract
            // compares them.
            for (const auto &display : content.displays)
                displays.insert(display.displayID,
                                WindowProxyAnimationGeometry::accessibilityRect(display.frame, primaryHeight));
            // Looked up on each call instead of being captured, because the stored contract can be
            // replaced between two checks.
            const Handoff &contract = m_preparationBridge->contract;
            return contract.hasExactOverlayOwners(windows) && contract.hasCaptureDisplays(displays);
        },
        [scheduler, capture, run] {
            return freshCatalog(scheduler, capture, run->startedAt, run->initialDeadline, run->cancellation);
        },
        [this, alive](const Content &content) {
            if (!alive.expired())
                m_catalog.storeShareableContent(content);
        });
    co_return co_await confirmed;
}

} // namespace Vorazar
