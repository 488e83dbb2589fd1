// Keeping a running proxy for the window's next transition: the reservation, its consumption,
// release and cancellation, the frame the proxy is frozen at, and the frame of a finished hand-off.
#include "Features/Animations/Proxy/WindowProxyAnimationController.h"
#include "Features/Animations/WindowProxyBackdropCoverage.h"

#include "Core/Overlays/Layer.h"
#include "Core/Overlays/WindowAnimationMotion.h"
#include "Features/Animations/WindowAnimationContinuityPolicy.h"
#include "Features/Animations/WindowProxyRetargetFreezePreparation.h"
#include "Features/Animations/WindowProxyRetargetReservationPolicy.h"

namespace Vorazar {

namespace {

using Session = WindowProxyAnimationController::AnimationSession;

// Lets the reservation policies tell a missing session from one with a generation.
std::optional<std::uint64_t> generationOf(const std::shared_ptr<Session> &session)
{
    return session ? std::optional(session->generation) : std::nullopt;
}

// Tests for an animation under the motion key; a session without a proxy layer has none.
bool hasProxyMotion(const Session &session)
{
    const Layer *proxy = session.proxyLayer();
    return proxy && proxy->animation(WindowAnimationMotion::proxyMotionKey);
}

} // namespace

// Finds the frame at which the proxy can be stopped without a jump, changing nothing itself. It
// computes the frame from the motion's pose when that pose is proven for this session and its
// replicas, and otherwise returns the visible layer frame.
Rect WindowProxyAnimationController::freezeProxyLayerFrame(const AnimationSession &session) const
{
    const Rect visible = visibleProxyLayerFrame(session);
    // The pose is used only for the active session while its generation is the operation's;
    // another session gets its visible frame.
    if (m_activeSession.get() != &session || m_operationGeneration != session.generation
        || !isCurrent(session.generation))
        return visible;
    // The pose is looked up by window and generation, so a caller has to ask before it gives the
    // session a new generation.
    const WindowProxyMotionPose::Owner owner{session.windowID, session.generation};
    const Layer *proxy = session.proxyLayer();
    const LayerAnimation *group = proxy ? proxy->animation(WindowAnimationMotion::proxyMotionKey) : nullptr;
    const auto pose = group ? WindowAnimationMotion::pose(*group, owner) : std::nullopt;
    if (!pose)
        return visible;
    // Every surface must run the very same motion, or the frame of one would not be the others'.
    QList<const Session *> surfaces{&session};
    for (const auto &replica : session.replicas)
        surfaces << replica.get();
    // One surface without a proxy layer, a supported clock or an equal pose is enough to fall back
    // to the visible frame.
    for (const Session *surface : surfaces) {
        const Layer *layer = surface->proxyLayer();
        if (!layer || !WindowAnimationMotion::supportsClock(*layer, WindowAnimationMotion::proxyMotionKey))
            return visible;
        const LayerAnimation *surfaceGroup = layer->animation(WindowAnimationMotion::proxyMotionKey);
        if (!surfaceGroup || WindowAnimationMotion::pose(*surfaceGroup, owner) != pose)
            return visible;
    }
    // The stage is painted on this thread at refreshes, so the media time can run ahead of the
    // frame on screen: the pose is read at the time of the frame last painted, where the proxy
    // shows. Before the motion's first frame that is its start.
    const double mediaTime = !session.host ? m_scheduler.mediaTime()
        : session.host->lastFrameTime()    ? *session.host->lastFrameTime()
                                           : session.host->mediaTime();
    return session.motionPose.activeFrame(mediaTime, owner, pose, isCurrent(session.generation)).value_or(visible);
}

// Prepares the reservation on local values and copies, so each refusal comes before the first
// lasting change. After that the session, the controller and a kept bridge session take the same
// new generation, and the proxy is frozen where it stood.
std::optional<WindowProxyRetargetReservation> WindowProxyAnimationController::reserveForRetarget()
{
    const std::shared_ptr<AnimationSession> session = m_activeSession;
    if (!session || m_operationGeneration != session->generation || !session->geometry)
        return std::nullopt;
    // Opacity of the stage and freshness of the render decide whether the proxy can be used again;
    // without an answer there is no reservation.
    const auto reuse =
        WindowAnimationContinuityPolicy::proxyReuse(stageOpacity(*session), session->renderFreshness.isFresh());
    if (!reuse)
        return std::nullopt;
    const bool restoringOpacity = *reuse == WindowAnimationContinuityPolicy::ProxyReuse::restoreOpacity;

    std::optional<std::int32_t> processIdentifier;
    // The process is needed only for transferring the bridge's contract, so the window is not
    // looked up without a bridge.
    if (m_preparationBridge) {
        if (const auto entry = currentWindowEntry(session->windowID))
            processIdentifier = ownerProcess(*entry);
    }
    const WindowProxyAnimationGeometry &geometry = *session->geometry;
    // Read once and used for both the reported content frame and the freeze, so the two describe
    // the same instant.
    const Rect layerFrame = freezeProxyLayerFrame(*session);
    const auto prepared = WindowProxyRetargetFreezePreparation::prepare(
        [&] { return currentWindowFrame(session->windowID); },
        [&]() -> std::optional<WindowProxyRetargetFreezePreparation::Presentation> {
            const auto content = geometry.accessibilityFrame(session->contentFrame(layerFrame));
            if (!content)
                return std::nullopt;
            return WindowProxyRetargetFreezePreparation::Presentation{layerFrame, *content};
        },
        [&](const Rect &presentation, const Rect &underlying) {
            return geometry.retargetReservationBackdropFrames(presentation, underlying);
        });
    if (!prepared)
        return std::nullopt;

    // Only calculated here: with a current generation of 7 this is 8, but the controller keeps 7
    // until the checks have passed.
    const std::uint64_t next = m_generation + 1;
    // The contract is transferred on a copy, so a refusal leaves the member alone. The session
    // inside is shared, however, and may be written only after the last check.
    std::optional<PreparationBridge> bridge = m_preparationBridge;
    if (bridge) {
        const std::shared_ptr<AnimationSession> kept = bridge->session;
        std::optional<Rect> certified;
        if (kept != session) {
            // A bridge that holds another session must prove that its proxy stands at the
            // contract's presentation frame. The active session needs no such proof, since it is
            // frozen below.
            certified = certifiedFrozenPreparationPose(*kept, {kept->windowID, kept->generation},
                                                       bridge->contract.presentationFrame());
            if (!certified)
                return std::nullopt;
        }
        if (!bridge->contract.transfer(session->generation, next, bridge->contract.transitionID(), session->windowID,
                                       processIdentifier, prepared->underlyingFrame, currentDisplayFrames(),
                                       primaryDisplayHeight()))
            return std::nullopt;
        // The active session carries itself over, so a bridge to it is dropped.
        if (kept == session) {
            bridge.reset();
        } else {
            // A kept session must already be at rest; a running proxy motion refuses the
            // reservation.
            if (hasProxyMotion(*kept))
                return std::nullopt;
            // Rebound on a copy from the old generation to the next, say from 7 to 8, and stored
            // only when that succeeds.
            WindowProxyMotionPoseState pose = kept->motionPose;
            if (!pose.rebindFrozenFrame({kept->windowID, kept->generation}, {kept->windowID, next}, *certified, false))
                return std::nullopt;
            kept->generation = next;
            kept->motionPose = pose;
        }
    }

    // Nothing was changed up to here.
    m_preparationBridge = std::move(bridge);
    session->preparationCommitSourceProof.reset();
    // These four numbers change together. Work still holding the earlier generation then fails
    // comparisons such as the one at the start of recoverRetargetFallback.
    m_generation = next;
    m_operationGeneration = next;
    m_retargetReservationGeneration = next;
    session->generation = next;
    // The prepared backdrop goes into both coverage lists; completedHandoffFrame takes a non-empty
    // pending list as a commit still outstanding.
    session->pendingCommitCoverage =
        WindowProxyBackdropCoverage::retaining(session->pendingCommitCoverage, prepared->backdropFrames);
    session->retainedCommitCoverage =
        WindowProxyBackdropCoverage::retaining(session->retainedCommitCoverage, prepared->backdropFrames);
    // Comes after the new generation is set, but uses the layer frame read before it, when the
    // pose still belonged to the old owner.
    freezeProxy(*session, prepared->presentation.layerFrame, restoringOpacity, prepared->backdropFrames);
    return WindowProxyRetargetReservation{prepared->presentation.contentFrame, prepared->underlyingFrame, next};
}

// Clears only the pending mark. The generation and the frozen proxy stay for the transition that
// takes over.
bool WindowProxyAnimationController::consumeRetargetReservation(const WindowProxyRetargetReservation &reservation)
{
    if (!WindowProxyRetargetReservationPolicy::canConsume(reservation.generation, m_retargetReservationGeneration,
                                                          m_operationGeneration, generationOf(m_activeSession)))
        return false;
    m_retargetReservationGeneration.reset();
    return true;
}

// For a reservation that was consumed without a proxy transition following: ends the operation
// under the reservation's generation, or does nothing when the policy no longer matches it to the
// present state.
void WindowProxyAnimationController::finishImmediateRetargetReservation(
    const WindowProxyRetargetReservation &reservation)
{
    if (WindowProxyRetargetReservationPolicy::canReleaseConsumed(reservation.generation,
                                                                 m_retargetReservationGeneration, m_operationGeneration,
                                                                 generationOf(m_activeSession)))
        finishOperation(reservation.generation, false);
}

void WindowProxyAnimationController::cancelRetargetReservation(const WindowProxyRetargetReservation &reservation)
{
    // Compares only the reservation's generation with the pending one; the active session plays no
    // part.
    if (WindowProxyRetargetReservationPolicy::canCancelPending(reservation.generation, m_retargetReservationGeneration))
        cancel(std::nullopt);
}

std::optional<Rect> WindowProxyAnimationController::completedHandoffFrame() const
{
    const std::shared_ptr<AnimationSession> &session = m_activeSession;
    // A hidden or missing panel gives no frame, nor does a session whose generation is no longer
    // the operation's.
    if (!session || m_operationGeneration != session->generation || !session->panel || !session->panel->isVisible())
        return std::nullopt;
    if (!WindowAnimationContinuityPolicy::hasCompletedHandoff(stageOpacity(*session),
                                                              !session->pendingCommitCoverage.isEmpty()))
        return std::nullopt;
    // Returns where the window itself stands now, not the proxy's frame.
    return currentWindowFrame(session->windowID);
}

} // namespace Vorazar
