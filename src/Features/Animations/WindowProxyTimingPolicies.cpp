/*
 * Computes the durations and limits of a proxy run from plain numbers and sets, keeping no state
 * between calls. Fades are a share of the animation's length held between one 60 Hz frame and a
 * fixed cap. The learned preparation time is carried by the caller, who passes the result of
 * updatedObservedDuration() back in as the next previous value and into deadline().
 */
#include "Features/Animations/WindowProxyTimingPolicies.h"

#include <algorithm>
#include <cmath>

namespace Vorazar {

namespace {

bool isValidDuration(double duration) { return std::isfinite(duration) && duration > 0; }

constexpr double frame = 1.0 / 60.0;

} // namespace

double WindowProxyRevealPolicy::duration(double animationDuration, bool hasFreshRender, bool contentNeedsRedraw)
{
    // A needed redraw is tested first, so it gets the longer settle fade even when a fresh render
    // exists.
    if (contentNeedsRedraw)
        return WindowProxyHandoffTiming::settleDuration(animationDuration);
    if (!isValidDuration(animationDuration))
        return frame;
    if (hasFreshRender)
        return 0;
    // An animation of 0.2 s gives 0.046 s, while 0.3 s would give 0.069 s and is capped at 0.06 s.
    return std::min(std::max(0.23 * animationDuration, frame), 0.06);
}

double WindowProxyHandoffTiming::settleDuration(double animationDuration)
{
    if (!isValidDuration(animationDuration))
        return frame;
    return std::min(std::max(0.6 * animationDuration, frame), 0.12);
}

std::optional<WindowProxyHandoffTiming> WindowProxyHandoffTiming::make(double animationDuration, double elapsed,
                                                                       bool contentNeedsRedraw)
{
    if (!isValidDuration(animationDuration) || !std::isfinite(elapsed) || elapsed < 0)
        return std::nullopt;
    const double remaining = animationDuration - elapsed - 0.01;
    if (!(remaining > 0))
        return std::nullopt;
    WindowProxyHandoffTiming timing;
    // For 0.25 s with 0.05 s elapsed, 0.19 s remain, the fade is 0.0575 s and the delay 0.1325 s.
    // With 0.22 s elapsed the fade shrinks to the 0.02 s left and there is no delay.
    timing.fade = std::min(remaining, std::min(std::max(0.23 * animationDuration, frame), 0.08));
    const double delay = animationDuration - elapsed - timing.fade - 0.01;
    timing.delay = delay > 0 ? delay : 0;
    timing.settle = contentNeedsRedraw ? std::min(std::max(0.6 * animationDuration, frame), 0.12) : 0;
    return timing;
}

double WindowProxyPreparationBudget::deadline(std::optional<double> recentObservedDuration, bool windowHasBeenCaptured)
{
    if (!windowHasBeenCaptured)
        return 0.4;
    // A learned 0.1 s gives 0.13 s; 0.02 s is raised to 0.08 s and 0.2 s lowered to 0.16 s.
    if (recentObservedDuration && std::isfinite(*recentObservedDuration) && *recentObservedDuration >= 0)
        return std::clamp(*recentObservedDuration + 0.03, 0.08, 0.16);
    return 0.12;
}

std::optional<double> WindowProxyPreparationBudget::updatedObservedDuration(std::optional<double> previous,
                                                                            double observed)
{
    if (!std::isfinite(observed) || observed < 0)
        return previous;
    if (!previous || !std::isfinite(*previous) || *previous < 0)
        return observed;
    // From 0.1 s, a measurement of 0.2 s moves the average to 0.125 s.
    return *previous + (observed - *previous) * 0.25;
}

double WindowProxyPreparationBudget::captureCompletionDeadline(double preparationDeadline)
{
    return std::max(0.4, preparationDeadline);
}

std::int64_t WindowProxyCaptureBudget::backdropPixelCount(int) { return maximumPixelCount; }

QSet<std::uint32_t> WindowProxyDeferredBackdropPolicy::deferred(const QSet<std::uint32_t> &capture,
                                                                const QSet<std::uint32_t> &required)
{
    // subtract() changes the set it is called on, hence the copy. Required displays that are not
    // in the capture set have no effect.
    return QSet<std::uint32_t>(capture).subtract(required);
}

bool WindowProxyDeferredBackdropPolicy::exposesMissingBackdrop(const QList<Rect> &coverage, const Rect &backdropFrame)
{
    if (backdropFrame.isNull() || backdropFrame.isEmpty())
        return false;
    // Frames that only share an edge with the backdrop expose nothing, since their overlap has no
    // area.
    for (const Rect &frame : coverage) {
        const Rect overlap = frame.intersection(backdropFrame);
        if (!overlap.isNull() && overlap.width() > 0 && overlap.height() > 0)
            return true;
    }
    return false;
}

} // namespace Vorazar
