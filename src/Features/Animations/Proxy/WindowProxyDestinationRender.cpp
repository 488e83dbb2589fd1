// Live renders of the window at its destination and the hand-off from the proxy stage to the
// real window: the render capture feeds the session's presentations, and the stage fades out
// either overlapping the end of the motion or, for a deferred hand-off, once it has settled.
#include "Features/Animations/Proxy/WindowProxyAnimationController.h"

#include "Core/Overlays/Layer.h"
#include "Core/Overlays/LayerTimingCurve.h"
#include "Features/Animations/Proxy/WindowProxyRenderCapturePolicy.h"
#include "Features/Animations/Proxy/WindowProxySessionTransaction.h"
#include "Features/Animations/WindowProxyTimingPolicies.h"
#include "Shared/Format.h"
#include "Shared/Scheduler.h"

#include <QRect>

#include <algorithm>
#include <cmath>

namespace Vorazar {

namespace {

using Session = WindowProxyAnimationController::AnimationSession;

// Counts captures in and out and drops their events: the monitor of a controller given none.
class CountingRenderCaptureMonitor final : public RenderCaptureDiagnosticsInterface {
public:
    void record(const QString &, const QMap<QString, QString> &) override {}
};

QString flag(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

// The pixel rectangle of an image the frame's content covers; none unless it is whole pixels
// inside the image.
std::optional<QRect> pixelRect(const QImage &image, const Rect &rect)
{
    // Tested before rounding, since lround has no defined result for infinite or undefined
    // numbers.
    if (image.isNull() || !rect.isFinite() || rect.isEmpty())
        return std::nullopt;
    // Origin and size are each rounded to the nearest pixel: x 10.4 with width 99.6 becomes x 10
    // with width 100.
    const QRect whole(int(std::lround(rect.minX())), int(std::lround(rect.minY())), int(std::lround(rect.width())),
                      int(std::lround(rect.height())));
    // Rounding can make a thin rectangle empty, as a width of 0.4 becomes 0. It can also end
    // outside the image: x 150 with width 60 does not fit into 200 pixels and gives none.
    if (whole.isEmpty() || !image.rect().contains(whole))
        return std::nullopt;
    return whole;
}

// The current opacity of a root layer: what is shown, else its model.
double shownOpacity(const Session &surface)
{
    // The surface must have a root layer; fadeRoots tests that before it asks. A surface without a
    // host has no media time to look up a presentation with, so its model value is used.
    if (surface.host) {
        if (const auto shown = surface.rootLayer->presentation(surface.host->mediaTime()))
            return shown->opacity;
    }
    return surface.rootLayer->model().opacity;
}

// Fades every open surface's root layer to 0 from what it shows now, in one transaction
// without actions, and paints it.
void fadeRoots(const QList<Session *> &surfaces, double delay, double duration)
{
    WindowProxySessionTransaction::run(surfaces, [&] {
        for (Session *surface : surfaces) {
            if (!surface->rootLayer || !surface->host || surface->isClosed)
                continue;
            // Starting from the shown opacity avoids a jump when the layer is already partly
            // faded: at 0.6 the fade runs from 0.6 to 0.
            auto fade = LayerAnimation::basic(QStringLiteral("opacity"), shownOpacity(*surface), 0.0, duration);
            // Begin times are on the media clock of each surface's own host. With media time 50,
            // delay 0.1 and duration 0.2, the layer keeps its opacity until 50.1 and reaches 0 at
            // 50.3.
            fade.timing.beginTime = surface->host->mediaTime() + delay;
            // Filling both ways holds the start value during the delay and 0 after the end.
            // Together with not removing the animation, this keeps the stage from showing its
            // model opacity again when the fade is over.
            fade.timing.fillMode = LayerFillMode::both;
            fade.isRemovedOnCompletion = false;
            fade.timingFunction = LayerTimingCurve::easeInOut;
            surface->rootLayer->addAnimation(std::move(fade), WindowProxyAnimationController::handoffAnimationKey);
        }
    });
    WindowProxySessionTransaction::flush(surfaces);
}

// One render on the given surfaces: a render with the still's margins replaces or blends into
// the image; a content-only render lies inside the shadow.
void applyRender(const QList<Session *> &surfaces, const QImage &image, double scale,
                 std::optional<Rect> contentsCenter, const std::optional<WindowProxyShadowInsets> &insets,
                 double blendDuration)
{
    for (Session *surface : surfaces) {
        if (!surface->renderPresentation || surface->isClosed)
            continue;
        if (insets)
            surface->renderPresentation->updateContent(image, scale, contentsCenter, *insets, blendDuration);
        else
            surface->renderPresentation->updateLive(image, scale, contentsCenter, blendDuration, std::nullopt);
    }
}

} // namespace

std::shared_ptr<RenderCaptureDiagnosticsInterface>
WindowProxyAnimationController::renderCaptureMonitor(RenderCaptureDiagnosticsInterface *given)
{
    // A given monitor is only borrowed: the empty deleter leaves it to its owner, who must keep it
    // alive for as long as captures can report to it.
    if (given)
        return std::shared_ptr<RenderCaptureDiagnosticsInterface>(given, [](RenderCaptureDiagnosticsInterface *) {});
    return std::make_shared<CountingRenderCaptureMonitor>();
}

std::unique_ptr<WindowProxyRenderCapture> WindowProxyAnimationController::makeRenderCapture()
{
    // Without a budget sessions have no render capture. The methods that configure and request
    // renders test for that and leave the still in place.
    if (!m_renderCaptureBudget)
        return nullptr;
    // The capture's runs keep their observation until they end, so the monitor goes with it:
    // a run that outlives the controller still has one to report to.
    WindowProxyRenderCapture::ObserveWindow observe = [monitor = m_renderCaptureDiagnostics,
                                                       capture = &m_capture](WindowProxyRenderCaptureTarget target) {
        // The body does not use the captured monitor; the capture is there for ownership alone and
        // must stay.
        return target.observe(*capture);
    };
    return std::make_unique<WindowProxyRenderCapture>(*m_renderCaptureBudget, m_scheduler, renderReadinessDelay,
                                                      m_coordinator, m_capture, *m_renderCaptureDiagnostics,
                                                      std::move(observe));
}

// Accepts null, so callers can pass the result of locking a weak pointer directly. A session that
// is still active but has an older generation is not live.
bool WindowProxyAnimationController::isLiveSession(const std::shared_ptr<AnimationSession> &session) const
{
    return session && session == m_activeSession && session->generation == m_generation;
}

// Installs the handlers once per session. They capture the first request, so a later motion of the
// same session reaches them through liveRequest, with the captured request as the fallback.
void WindowProxyAnimationController::configureRenderCapture(const std::shared_ptr<AnimationSession> &session,
                                                            const WindowProxyAnimationRequest &request)
{
    if (session->renderCaptureIsConfigured)
        return;
    // Set even when there is no capture, so a later call returns at once in either case.
    session->renderCaptureIsConfigured = true;
    if (!session->renderCapture)
        return;
    const Lifetime::Token alive = m_alive;
    // The session owns the capture and the capture owns these closures. A strong pointer here
    // would form a cycle and keep the session alive.
    const std::weak_ptr<AnimationSession> weak = session;
    WindowProxyRenderCapture &capture = *session->renderCapture;
    capture.onFrame = [this, alive, weak, request](const WindowProxyRenderCapture::Frame &frame) {
        const auto held = weak.lock();
        // No test for the active session is needed here, because applyLiveRender makes it before
        // it changes anything.
        if (!alive.expired() && held)
            applyLiveRender(held, frame, request);
    };
    capture.onFailure = [this, alive, weak, request] {
        const auto held = weak.lock();
        // A failure of a session that is no longer active is dropped, so it neither changes
        // freshness nor reports a missed render.
        if (alive.expired() || !held || held != m_activeSession)
            return;
        held->renderFreshness.invalidate();
        reportEvent(QStringLiteral("proxy_live_render_missed"), held->liveRequest.value_or(request), held->generation,
                    std::nullopt, std::nullopt, {}, std::nullopt);
    };
    capture.onDiagnostic = [this, alive, weak, request](const QMap<QString, QString> &details) {
        // Unlike a failure, a diagnostic is reported for a replaced session too, as long as the
        // session still exists, and under that session's own generation.
        const auto held = weak.lock();
        if (alive.expired() || !held)
            return;
        reportEvent(QStringLiteral("proxy_render_capture"), held->liveRequest.value_or(request), held->generation,
                    std::nullopt, std::nullopt, details, std::nullopt);
    };
}

// Asks for a render of the window at the request's target frame. The session's liveAnimationEndsAt
// is passed on as it stands, so it has to be set for the current motion before this call.
void WindowProxyAnimationController::requestDestinationRender(const std::shared_ptr<AnimationSession> &session,
                                                              const WindowProxyAnimationRequest &request)
{
    // A move alone keeps the still; a window without an owner cannot be confirmed.
    if (!WindowProxyRenderCapturePolicy::needsRedraw(request.startFrameAccessibility, request.targetFrameAccessibility)
        || !request.ownerProcessIdentifier || !session->renderCapture)
        return;
    const Lifetime::Token alive = m_alive;
    const std::weak_ptr<AnimationSession> weak = session;
    // The last argument lets the capture ask later whether the render is still wanted. It turns
    // false when the controller or session is gone, or when another session or generation has
    // taken over.
    session->renderCapture->capture(
        session->windowFilter, {request.windowID, *request.ownerProcessIdentifier, request.targetFrameAccessibility},
        session->screen.backingScaleFactor, session->liveAnimationEndsAt,
        [this, alive, weak] { return !alive.expired() && isLiveSession(weak.lock()); });
}

// Puts one captured frame onto the stage: checks it against the live target, cuts out the window's
// content, and shows it at once where colours match. Other surfaces get a converted copy through
// installMatchedRenders.
void WindowProxyAnimationController::applyLiveRender(const std::shared_ptr<AnimationSession> &session,
                                                     const WindowProxyRenderCapture::Frame &frame,
                                                     const WindowProxyAnimationRequest &configured)
{
    if (!isLiveSession(session) || !session->liveTargetFrame)
        return;
    const std::uint64_t generation = session->generation;
    // The live request comes first because a redirect may have changed the target since the
    // handlers were configured.
    const WindowProxyAnimationRequest request = session->liveRequest.value_or(configured);
    const Rect target = *session->liveTargetFrame;

    if (!WindowProxyRenderCapturePolicy::accepts(frame.windowFrame, target)) {
        const QString stage = QStringLiteral("metadata");
        // Each session reports this stage once. Ten renders at a wrong frame are all dropped, but
        // only the first one sends an event.
        if (!session->liveRejectionStages.contains(stage)) {
            session->liveRejectionStages.insert(stage);
            reportEvent(QStringLiteral("proxy_live_render_missed"), request, generation, std::nullopt, std::nullopt,
                        {{QStringLiteral("stage"), stage},
                         {QStringLiteral("result"), QStringLiteral("destination_mismatch")},
                         {QStringLiteral("observed_frame"), IssueDemoEvent::describe(frame.windowFrame)}},
                        std::nullopt);
        }
        return;
    }
    const auto crop = pixelRect(frame.image, frame.contentPixelRect);
    if (!crop)
        return;
    // Takes just the content pixels, as a deep copy that does not depend on the frame's own image.
    const QImage image = frame.image.copy(*crop);

    Size contentSize;
    if (const Layer *proxy = session->proxyLayer()) {
        const Rect bounds = proxy->model().bounds;
        // With shadow insets the layer's bounds include the shadow's margins, so the content is
        // measured inside them. Without a proxy layer the size keeps its default.
        const Rect content = session->shadowInsets ? session->shadowInsets->contentFrame(bounds) : bounds;
        contentSize = {content.width(), content.height()};
    }
    const auto contentsCenter =
        WindowProxyCornerSlice::contentsCenter(target.size, contentSize, WindowProxyChromeMetrics::current());
    const double blendDuration =
        session->renderHandoff.remainingBlendDuration(session->liveAnimationEndsAt, m_scheduler.now());

    // Surfaces on a screen of another colour space wait for their own copy.
    WindowProxyColorMatching::ColorSpaces colorSpaces;
    QList<Session *> atOnce;
    for (Session *surface : session->surfaces()) {
        // The next line dereferences the surface's colour space, so this test must be true only
        // for a surface that has one.
        if (WindowProxyColorMatching::needsMatching(image, surface->screen.colorSpace))
            colorSpaces.insert(surface->displayID, *surface->screen.colorSpace);
        else
            atOnce << surface;
    }
    // Read before begin can change it, since the started event below is meant for the first render
    // only.
    const bool hadFrame = session->renderFreshness.hasFrame;
    const QList<std::uint32_t> pending = colorSpaces.keys();
    // Registers the displays that still wait for a copy; the set is empty when no surface needs
    // one. The returned number identifies this render when its copies are installed later.
    const std::uint64_t sequence =
        session->renderFreshness.begin(QSet<std::uint32_t>(pending.cbegin(), pending.cend()));
    // One transaction for these surfaces, so a window that spans several screens changes on them
    // together.
    WindowProxySessionTransaction::run(atOnce, [&] {
        applyRender(atOnce, image, frame.pixelsPerPoint, contentsCenter, session->shadowInsets, blendDuration);
    });
    // The returned task is dropped on purpose and the coroutine runs on by itself. It holds the
    // session weakly and owns its copies of the image and colour spaces.
    if (!colorSpaces.isEmpty())
        installMatchedRenders(session, image, colorSpaces, sequence, generation, frame.pixelsPerPoint, contentsCenter);
    // The remaining time is held at zero or above: a render at 10.30 for a motion that ended at
    // 10.25 reports 0 and not -50 ms.
    if (!hadFrame)
        reportEvent(QStringLiteral("proxy_live_render_started"), request, generation, std::nullopt, std::nullopt,
                    {{QStringLiteral("remaining_motion_ms"),
                      Format::milliseconds(std::max(0.0, session->liveAnimationEndsAt - m_scheduler.now()))}},
                    std::nullopt);
}

QCoro::Task<> WindowProxyAnimationController::installMatchedRenders(std::weak_ptr<AnimationSession> session,
                                                                    QImage image,
                                                                    WindowProxyColorMatching::ColorSpaces colorSpaces,
                                                                    std::uint64_t sequence, std::uint64_t generation,
                                                                    double scale, std::optional<Rect> contentsCenter)
{
    const Lifetime::Token alive = m_alive;
    // The copies are drawn on a later turn, off the path that delivered the render.
    co_await m_scheduler.sleep(0);
    // Must come before anything that touches a member, since the controller can end during the
    // sleep.
    if (alive.expired())
        co_return;
    const auto held = session.lock();
    // Drops copies that were overtaken: if render 4 arrives while the copies of render 3 wait, the
    // sequence no longer matches and only render 4 goes on. There is no further wait below, so the
    // check holds until the copies are installed.
    if (!isLiveSession(held) || held->generation != generation || held->renderFreshness.sequence != sequence)
        co_return;
    const auto copies = WindowProxyColorMatching::matched(image, colorSpaces);
    // Computed anew, because drawing the copies has used up part of the time that was left when
    // the render arrived.
    const double blendDuration =
        held->renderHandoff.remainingBlendDuration(held->liveAnimationEndsAt, m_scheduler.now());
    const auto surfaces = held->surfaces();
    QSet<std::uint32_t> installed;
    WindowProxySessionTransaction::run(surfaces, [&] {
        for (Session *surface : surfaces) {
            // A surface whose display has no copy is skipped; it was not waiting for this render.
            const auto copy = copies.constFind(surface->displayID);
            if (copy == copies.cend())
                continue;
            applyRender({surface}, *copy, scale, contentsCenter, held->shadowInsets, blendDuration);
            installed.insert(surface->displayID);
        }
    });
    // Names only the displays that received their copy, so a display whose surface has gone is not
    // marked as installed.
    held->renderFreshness.installed(installed, sequence);
}

// Fades the stage while the motion still runs. False means that no fade was started: the session
// defers its hand-off, the timing leaves no room for one, or the generation has moved on.
bool WindowProxyAnimationController::startOverlappingHandoffFade(AnimationSession &session,
                                                                 const WindowProxyAnimationRequest &request,
                                                                 std::uint64_t ownerGeneration,
                                                                 double animationDuration, double elapsed)
{
    if (session.usesDeferredHandoff)
        return false;
    const bool contentNeedsRedraw =
        WindowProxyRenderCapturePolicy::needsRedraw(request.startFrameAccessibility, request.targetFrameAccessibility);
    const auto timing = WindowProxyHandoffTiming::make(animationDuration, elapsed, contentNeedsRedraw);
    if (!timing || m_operationGeneration != ownerGeneration || session.generation != ownerGeneration)
        return false;
    // Fade and settle make up one animation: a fade of 0.12 and a settle of 0.05 run for 0.17
    // after the delay.
    const double duration = timing->fade + timing->settle;
    // Recorded so that later renders can fit their blend to the hand-off and
    // finishSettledRenderHandoff knows how long to wait.
    session.renderHandoff.begin(m_scheduler.now(), timing->delay, duration);
    fadeRoots(session.surfaces(), timing->delay, duration);
    if (session.liveRequest)
        reportEvent(QStringLiteral("proxy_render_handoff_started"), *session.liveRequest, ownerGeneration, std::nullopt,
                    std::nullopt,
                    {{QStringLiteral("stage"), QStringLiteral("during_motion")},
                     {QStringLiteral("fresh_render"), flag(session.renderFreshness.isFresh())},
                     {QStringLiteral("duration_ms"), Format::milliseconds(duration)},
                     {QStringLiteral("settle_ms"), Format::milliseconds(timing->settle)},
                     {QStringLiteral("elapsed_ms"), Format::milliseconds(elapsed)}},
                    std::nullopt);
    return true;
}

// Completes the hand-off after the motion. An overlapping fade is only waited out, while a
// deferred one is started here and then waited out. True means that the wait is over and the run
// still owns the session.
QCoro::Task<bool> WindowProxyAnimationController::finishSettledRenderHandoff(std::shared_ptr<AnimationSession> session,
                                                                             WindowProxyAnimationRequest request,
                                                                             std::uint64_t ownerGeneration,
                                                                             double animationDuration,
                                                                             std::stop_token cancellation)
{
    const Lifetime::Token alive = m_alive;
    if (!isCurrent(ownerGeneration, cancellation) || session->generation != ownerGeneration)
        co_return false;
    double wait = 0;
    if (!session->usesDeferredHandoff) {
        // With the fade ending at 10.27 and the time at 10.20, 0.07 s remain. If no fade was
        // recorded, the end counts as 0, the wait is not positive, and the method returns true at
        // once.
        wait = session->renderHandoff.endsAt.value_or(0) - m_scheduler.now();
        if (!(wait > 0))
            co_return true;
    } else {
        // One surface that is still blending is enough. Each blend end is compared with the media
        // time of its own host, not with the scheduler's clock.
        bool blending = false;
        for (const Session *surface : session->surfaces()) {
            if (surface->renderPresentation && surface->host)
                blending =
                    blending || surface->renderPresentation->blendEndsAt().value_or(0) > surface->host->mediaTime();
        }
        const bool isFresh = session->renderFreshness.isFresh();
        // A fresh render that is still blending counts neither as a fresh render nor as content
        // that needs a redraw. Only a session without a fresh render, whose window needs a redraw
        // between start and target, sets the second flag.
        const bool hasFreshRender = isFresh && !blending;
        const bool contentNeedsRedraw = !isFresh
            && WindowProxyRenderCapturePolicy::needsRedraw(request.startFrameAccessibility,
                                                           request.targetFrameAccessibility);
        const double duration =
            WindowProxyRevealPolicy::duration(animationDuration, hasFreshRender, contentNeedsRedraw);
        reportEvent(QStringLiteral("proxy_render_handoff_started"), request, ownerGeneration, std::nullopt,
                    std::nullopt,
                    {{QStringLiteral("fresh_render"), flag(hasFreshRender)},
                     {QStringLiteral("duration_ms"), Format::milliseconds(duration)}},
                    std::nullopt, cancellation);
        // With no duration there is nothing to fade, and the event above has already been sent.
        if (!(duration > 0))
            co_return true;
        session->renderHandoff.begin(m_scheduler.now(), 0, duration);
        fadeRoots(session->surfaces(), 0, duration);
        wait = duration;
    }
    auto slept = m_scheduler.sleep(wait, cancellation);
    // The lifetime token has to be tested before the members used below; a cancelled sleep gives
    // false whether or not the controller still exists.
    if (co_await slept == SleepResult::cancelled || alive.expired())
        co_return false;
    // Asked again because another operation may have taken over during the sleep, and its stage
    // must not be treated as handed off.
    co_return isCurrent(ownerGeneration, cancellation) && session->generation == ownerGeneration;
}

} // namespace Vorazar
