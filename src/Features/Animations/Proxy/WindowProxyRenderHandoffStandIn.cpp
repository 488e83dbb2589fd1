/*
 * Fades the stage's root layers out and records the end in m_endsAt, which doubles as the mark
 * that a fade was started. startOverlappingFade() may set it during the motion; finishSettled()
 * starts a fade only if none is recorded, sleeps out the rest and makes the transparency
 * permanent. reset() must clear the mark before another fade can begin.
 */
#include "Features/Animations/Proxy/WindowProxyRenderHandoffStandIn.h"

#include "Features/Animations/WindowProxyTimingPolicies.h"
#include "Shared/Scheduler.h"

#include <algorithm>

namespace Vorazar {

bool WindowProxyRenderHandoffStandIn::startOverlappingFade(const QList<Layer *> &rootLayers, double animationDuration,
                                                           double elapsed)
{
    if (m_endsAt)
        return false;
    const auto timing = WindowProxyHandoffTiming::make(animationDuration, elapsed, false);
    if (!timing)
        return false;
    fade(rootLayers, timing->delay, timing->fade);
    return true;
}

QCoro::Task<bool> WindowProxyRenderHandoffStandIn::finishSettled(std::function<QList<Layer *>()> rootLayers,
                                                                 double animationDuration,
                                                                 std::stop_token cancellation)
{
    if (!m_endsAt)
        fade(rootLayers(), 0, WindowProxyRevealPolicy::duration(animationDuration, false, false));
    const double remaining = *m_endsAt - m_scheduler.mediaTime();
    if (remaining > 0 && co_await m_scheduler.sleep(remaining, cancellation) == SleepResult::cancelled)
        co_return false;
    // Catches a stop requested when there was nothing left to sleep, or just as the sleep ended,
    // before the layers are touched.
    if (cancellation.stop_requested())
        co_return false;
    for (Layer *layer : rootLayers()) {
        // The model opacity goes to 0 before the animation is removed; otherwise the layer would
        // show again at its old opacity.
        layer->update([](LayerProperties &p) { p.opacity = 0; });
        layer->removeAnimation(animationKey);
    }
    co_return true;
}

void WindowProxyRenderHandoffStandIn::fade(const QList<Layer *> &rootLayers, double delay, double duration)
{
    const double begin = m_scheduler.mediaTime() + std::max(delay, 0.0);
    m_endsAt = begin + std::max(duration, 0.0);
    if (!(duration > 0))
        return;
    for (Layer *layer : rootLayers) {
        auto animation = LayerAnimation::basic(QStringLiteral("opacity"), layer->model().opacity, 0.0, duration);
        animation.timing.beginTime = begin;
        // Holds the starting opacity through the delay and 0 after the end, until finishSettled()
        // takes over.
        animation.timing.fillMode = LayerFillMode::both;
        animation.isRemovedOnCompletion = false;
        layer->addAnimation(std::move(animation), animationKey);
    }
}

} // namespace Vorazar
