// The proxy's motion: submitting it, freezing it, and reading back where the proxy shows.
#include "Features/Animations/Proxy/WindowProxyAnimationController.h"
#include "Features/Animations/WindowProxyBackdropCoverage.h"

#include "Core/Overlays/Layer.h"
#include "Core/Overlays/WindowAnimationMotion.h"
#include "Features/Animations/Proxy/WindowProxySessionTransaction.h"
#include "Features/Animations/WindowAnimationContinuityPolicy.h"
#include "Features/Animations/WindowDragMomentumPolicy.h"
#include "Features/Animations/WindowProxyRetargetTiming.h"

#include <utility>

namespace Vorazar {

namespace {

using Session = WindowProxyAnimationController::AnimationSession;

// stageOpacity looks for an animation under this key on the root layer of each surface.
const QString handoffKey = QStringLiteral("VorazarWindowProxyHandoff");

// Pose state is submitted, frozen and looked up under this pair. When a session changes
// generation, its frozen pose has to be rebound to the new pair, as transferPreparationBridge
// does.
WindowProxyMotionPose::Owner ownerOf(const Session &session) { return {session.windowID, session.generation}; }

// The main session comes first, then its replicas. The pointers are borrowed and hold only while
// the session keeps its replicas.
QList<const Session *> surfacesOf(const Session &session)
{
    QList<const Session *> list{&session};
    for (const auto &replica : session.replicas)
        list << replica.get();
    return list;
}

// Bounds carry the size only; the place is carried by the layer's position. A frame at 100, 50 of
// size 400 by 300 becomes 0, 0, 400, 300.
Rect sizeAtOrigin(const Rect &frame) { return {0, 0, frame.width(), frame.height()}; }

// The backdrop shows the frames and the session's retained coverage on one surface.
QList<Rect> withRetained(const Session &session, const QList<Rect> &frames)
{
    return WindowProxyBackdropCoverage::retaining(
        WindowProxyBackdropCoverage::retaining(frames, session.retainedCommitCoverage),
        session.retainedInterpolationCoverage);
}

} // namespace

// Builds one animation group from the main session's layer frames and attaches a copy to each
// surface, so that the main stage and its replicas share the same start, target, curve and begin
// time. The pose record is derived from the same group.
void WindowProxyAnimationController::startAnimation(AnimationSession &session, const Rect &from, const Rect &to,
                                                    double duration, std::optional<MotionVector> velocity,
                                                    std::optional<MotionVector> assistingDirection,
                                                    const std::optional<QList<Rect>> &backdropFrames,
                                                    const std::shared_ptr<WindowAnimationCompletion> &completion)
{
    if (!session.geometry)
        return;
    const auto surfaces = session.surfaces();
    const Rect globalStart = session.geometry->globalCocoaFrame(from);
    const Rect globalTarget = session.geometry->globalCocoaFrame(to);
    QList<Rect> displayFrames;
    // A surface without a panel is represented by its screen's frame, which keeps one entry per
    // surface.
    for (const Session *surface : surfaces)
        displayFrames << (surface->panel ? surface->panel->frame() : surface->screen.frame);
    // Compares the new target with the previous one, so it has to run before the next statement
    // overwrites that frame. The result feeds both the handoff choice and the timing curve.
    const bool reversesDisplay = WindowProxyRetargetTiming::changesDestinationDisplay(session.previousDestinationFrame,
                                                                                      globalTarget, displayFrames);
    session.previousDestinationFrame = globalTarget;
    session.usesDeferredHandoff =
        WindowProxyRetargetTiming::requiresSettledHandoff(globalStart, globalTarget, displayFrames, reversesDisplay);

    const Rect startLayer = session.layerFrame(from);
    const Rect targetLayer = session.layerFrame(to);
    const double now = m_scheduler.mediaTime();
    const auto curve = WindowDragMomentumPolicy::timingFunction(reversesDisplay, velocity, startLayer, targetLayer,
                                                                assistingDirection);
    const LayerAnimation group = WindowAnimationMotion::group(startLayer, targetLayer, duration, now, curve);
    session.motionPose.submit(WindowAnimationMotion::pose(group, ownerOf(session)));

    WindowProxySessionTransaction::run(surfaces, [&] {
        for (Session *surface : surfaces) {
            surface->animationStartLayerFrame = startLayer;
            Layer *proxy = surface->proxyLayer();
            if (!proxy)
                continue;
            // The model stands at the target before the motion is attached.
            proxy->update([&](LayerProperties &p) {
                // Position is the centre and bounds the size: a target at 100, 50 of size 400 by
                // 300 gives position 300, 200. With the model already at the target, the proxy
                // stays there when the animation is removed.
                p.position = targetLayer.center();
                p.bounds = sizeAtOrigin(targetLayer);
            });
            // The retained coverage is read from the main session for replicas too, so all
            // surfaces are masked for the same frames.
            if (backdropFrames)
                setBackdropMask(*surface, withRetained(session, *backdropFrames));
            LayerAnimation attached = group;
            // Only the main surface resolves the completion.
            attached.delegate = surface == &session ? completionDelegate(completion) : LayerAnimation::Delegate{};
            proxy->addAnimation(std::move(attached), WindowAnimationMotion::proxyMotionKey);
            surface->renderPresentation->animateBounds(sizeAtOrigin(startLayer), sizeAtOrigin(targetLayer), group);
        }
    });
}

// The completion and its generation are stored on the session before the motion starts.
// freezeProxy can then cancel it, and waitForAnimation can tell whether the session still holds
// the same one.
std::shared_ptr<WindowAnimationCompletion> WindowProxyAnimationController::beginAnimation(
    AnimationSession &session, std::uint64_t ownerGeneration, const Rect &from, const Rect &to, double duration,
    std::optional<MotionVector> velocity, std::optional<MotionVector> assistingDirection,
    const std::optional<QList<Rect>> &backdropFrames)
{
    auto completion = std::make_shared<WindowAnimationCompletion>(m_scheduler);
    session.animationCompletion = completion;
    session.animationCompletionGeneration = ownerGeneration;
    startAnimation(session, from, to, duration, velocity, assistingDirection, backdropFrames, completion);
    return completion;
}

// Stops the proxy at the given layer frame on all surfaces. What is shown is sampled first, then
// the animations are removed and the sampled values written to the models, so that nothing jumps
// to an animation's end value.
void WindowProxyAnimationController::freezeProxy(AnimationSession &session, const Rect &layerFrame,
                                                 bool restoringOpacity,
                                                 const std::optional<QList<Rect>> &backdropFrames)
{
    // The slot is emptied before the cancel, so a waiter resumed by it no longer finds its
    // completion on the session and leaves the session's fields alone.
    if (auto completion = std::exchange(session.animationCompletion, nullptr))
        completion->cancel();
    session.animationCompletionGeneration.reset();
    // Unless opacity is being restored to 1, the shown value is kept. If the root layer is at 0.4
    // on its way to a model value of 0, then 0.4 is written to each surface. Without a host or a
    // presentation, the model value is used.
    double opacity = 1.0;
    if (!restoringOpacity && session.rootLayer) {
        const auto shown = session.host ? session.rootLayer->presentation(session.host->mediaTime()) : std::nullopt;
        opacity = shown ? shown->opacity : session.rootLayer->model().opacity;
    }
    session.renderHandoff.reset();

    const auto surfaces = session.surfaces();
    WindowProxySessionTransaction::run(surfaces, [&] {
        for (Session *surface : surfaces) {
            if (surface->rootLayer) {
                surface->rootLayer->removeAllAnimations();
                surface->rootLayer->update([&](LayerProperties &p) { p.opacity = opacity; });
            }
            if (Layer *proxy = surface->proxyLayer()) {
                proxy->removeAnimation(WindowAnimationMotion::proxyMotionKey);
                proxy->update([&](LayerProperties &p) { p.setFrame(layerFrame); });
                surface->renderPresentation->freezeBounds(proxy->model().bounds);
            }
            // The start frame has a meaning only while a motion runs; visibleProxyLayerFrame falls
            // back on it then.
            surface->animationStartLayerFrame.reset();
            if (backdropFrames)
                setBackdropMask(*surface, withRetained(session, *backdropFrames));
        }
        // Recorded under the current owner, so later reads get exactly this frame instead of
        // sampling the layer again.
        session.motionPose.freeze(layerFrame, ownerOf(session));
    });
    WindowProxySessionTransaction::flush(surfaces);
}

// Prefers a frozen pose, then lets the continuity policy choose among the presented frame, the
// motion's start frame and the model. The answer is a null rect when there is neither a frozen
// pose nor a proxy layer.
Rect WindowProxyAnimationController::visibleProxyLayerFrame(const AnimationSession &session)
{
    const Layer *proxy = session.proxyLayer();
    const bool active = proxy && proxy->animation(WindowAnimationMotion::proxyMotionKey);
    if (const auto frozen = session.motionPose.frozenFrame(ownerOf(session), active))
        return *frozen;
    if (!proxy)
        return Rect::null();
    std::optional<Rect> presentation;
    if (session.host) {
        // Where the screen shows it: the media time can be a refresh ahead of the painted frame.
        if (const auto shown = proxy->presentation(session.host->shownFrameTime()))
            presentation = shown->frame();
    }
    // During a motion the model already stands at the target, so the start frame is offered as
    // well. With no motion it is withheld and the model frame is the resting place.
    return WindowAnimationContinuityPolicy::visibleProxyFrame(
        presentation, active ? session.animationStartLayerFrame : std::nullopt, proxy->model().frame());
}

std::optional<float> WindowProxyAnimationController::stageOpacity(const AnimationSession &session)
{
    std::optional<float> presentationOpacity;
    std::optional<float> modelOpacity;
    if (session.rootLayer) {
        if (session.host) {
            if (const auto shown = session.rootLayer->presentation(session.host->mediaTime()))
                presentationOpacity = float(shown->opacity);
        }
        // The model value is offered only for a visible panel; for a hidden one the policy
        // receives no model opacity.
        if (session.panel && session.panel->isVisible())
            modelOpacity = float(session.rootLayer->model().opacity);
    }
    // The opacity values come from the main surface, but a handoff on any replica counts too.
    bool handoffActive = false;
    for (const Session *surface : surfacesOf(session))
        handoffActive = handoffActive || (surface->rootLayer && surface->rootLayer->animation(handoffKey));
    return WindowAnimationContinuityPolicy::stageOpacity(presentationOpacity, modelOpacity, handoffActive);
}

// Returns the frozen layer frame only if the owner matches, no proxy motion is attached, and the
// frame still maps to the frame in the contract. It changes nothing, so a refusal leaves the
// session as it was.
std::optional<Rect> WindowProxyAnimationController::certifiedFrozenPreparationPose(
    const AnimationSession &session, WindowProxyMotionPose::Owner contractOwner, const Rect &contractPresentationFrame)
{
    if (!(contractOwner == ownerOf(session)) || !session.geometry)
        return std::nullopt;
    const Layer *proxy = session.proxyLayer();
    if (proxy && proxy->animation(WindowAnimationMotion::proxyMotionKey))
        return std::nullopt;
    const auto frozen = session.motionPose.frozenFrame(ownerOf(session), false);
    if (!frozen)
        return std::nullopt;
    const auto shown = session.geometry->accessibilityFrame(session.contentFrame(*frozen));
    // Exact equality works here because retainPreparationBridge derives the contract's frame from
    // the same frozen layer frame by the same conversion. A different frame or changed geometry is
    // refused.
    if (!shown || *shown != contractPresentationFrame)
        return std::nullopt;
    return frozen;
}

// Holds the session weakly, so waiting does not keep a closed session alive; the completion is
// held strongly until it has answered.
QCoro::Task<bool>
WindowProxyAnimationController::waitForAnimation(std::shared_ptr<WindowAnimationCompletion> completion,
                                                 std::weak_ptr<AnimationSession> session, std::uint64_t ownerGeneration)
{
    auto value = completion->value();
    const bool finished = co_await value;
    // A newer motion's completion is left alone.
    if (const auto held = session.lock();
        held && held->animationCompletionGeneration == ownerGeneration && held->animationCompletion == completion) {
        // The generation alone is not enough: one generation can begin a second motion, and then
        // only the completion pointer tells the two apart.
        held->animationCompletion.reset();
        held->animationCompletionGeneration.reset();
    }
    co_return finished;
}

} // namespace Vorazar
