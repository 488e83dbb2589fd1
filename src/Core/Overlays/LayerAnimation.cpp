/*
 * Turns an animation's timing and its from, to and by values into the value to show at a given
 * moment. valueAt asks phase for the cycle and the time within it, fills in missing ends from the
 * model, eases the fraction and mixes the two ends. phase rests on cycleDuration, localSpan and
 * activeDuration, which turn repeats, reversal and speed into seconds. These methods are const and
 * store nothing between calls, so a time can be asked for in whatever order.
 */
#include "Core/Overlays/LayerAnimation.h"

#include "Features/Animations/WindowAnimationCompletion.h"

#include <cmath>
#include <limits>

namespace Vorazar {

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();

// Two paths, or values of different kinds, have no sum: the template overload answers the left
// one, so a by value that does not fit leaves its base as it was.
struct Add {
    LayerValue operator()(double a, double b) const { return a + b; }
    LayerValue operator()(Point a, Point b) const { return Point{a.x + b.x, a.y + b.y}; }
    LayerValue operator()(const Rect &a, const Rect &b) const
    {
        return Rect{a.origin.x + b.origin.x, a.origin.y + b.origin.y, a.size.width + b.size.width,
                    a.size.height + b.size.height};
    }
    template <typename A, typename B>
    LayerValue operator()(const A &a, const B &) const
    {
        return a;
    }
};

// a + (b - a) * k, of one kind; values of different kinds answer b.
struct Mix {
    // Not clamped here: valueAt mixes at -1 to subtract and above 1 for cumulative cycles.
    double k;
    LayerValue operator()(double a, double b) const { return a + (b - a) * k; }
    LayerValue operator()(Point a, Point b) const { return Point{a.x + (b.x - a.x) * k, a.y + (b.y - a.y) * k}; }
    LayerValue operator()(const Rect &a, const Rect &b) const
    {
        const auto m = [this](double x, double y) { return x + (y - x) * k; };
        return Rect{m(a.origin.x, b.origin.x), m(a.origin.y, b.origin.y), m(a.size.width, b.size.width),
                    m(a.size.height, b.size.height)};
    }
    LayerValue operator()(const LayerPath &a, const LayerPath &b) const { return LayerPath::interpolated(a, b, k); }
    template <typename A, typename B>
    LayerValue operator()(const A &, const B &b) const
    {
        return b;
    }
};

bool has(const LayerValue &v) { return !std::holds_alternative<std::monostate>(v); }

// A missing operand counts as zero; two missing ones give a missing value.
LayerValue add(const LayerValue &a, const LayerValue &b)
{
    if (!has(a))
        return b;
    if (!has(b))
        return a;
    return std::visit(Add{}, a, b);
}

} // namespace

LayerValue interpolate(const LayerValue &from, const LayerValue &to, double fraction)
{
    return std::visit(Mix{fraction}, from, to);
}

LayerAnimation LayerAnimation::basic(QString keyPath, LayerValue from, LayerValue to, double duration)
{
    LayerAnimation a;
    a.keyPath = std::move(keyPath);
    a.fromValue = std::move(from);
    a.toValue = std::move(to);
    a.timing.duration = duration;
    return a;
}

LayerAnimation LayerAnimation::group(QList<LayerAnimation> animations, double duration)
{
    LayerAnimation a;
    a.kind = Kind::group;
    a.animations = std::move(animations);
    a.timing.duration = duration;
    return a;
}

// The result is above zero, which lets phase and valueAt divide by it. A zero, negative or
// infinite duration falls back to the parent's, then to the default.
double LayerAnimation::cycleDuration(double parentDuration) const
{
    if (timing.duration > 0 && std::isfinite(timing.duration))
        return timing.duration;
    return parentDuration > 0 ? parentDuration : LayerMediaTiming::defaultDuration;
}

// A repeat duration wins over a repeat count. A reversing cycle counts both ways: a duration of 1
// with a count of 2 spans 4 seconds.
double LayerAnimation::localSpan(double parentDuration) const
{
    const double cycle = cycleDuration(parentDuration) * (timing.autoreverses ? 2 : 1);
    if (timing.repeatDuration > 0)
        return timing.repeatDuration;
    if (timing.repeatCount > 0)
        return cycle * timing.repeatCount;
    return cycle;
}

double LayerAnimation::activeDuration(double parentDuration) const
{
    // The parent's seconds the local span takes at this speed; a stopped or backward clock
    // never reaches the end.
    if (!(timing.speed > 0) || !std::isfinite(timing.speed))
        return infinity;
    // A span of 4 at speed 2 is over after 2 parent seconds.
    return localSpan(parentDuration) / timing.speed;
}

std::optional<LayerAnimation::Phase> LayerAnimation::phase(double localTime, double parentDuration) const
{
    const double duration = cycleDuration(parentDuration);
    const double active = activeDuration(parentDuration);
    const double span = localSpan(parentDuration);
    if (!std::isfinite(localTime))
        return std::nullopt;
    const bool fillsBackwards = timing.fillMode == LayerFillMode::backwards || timing.fillMode == LayerFillMode::both;
    // An animation kept on completion holds its end whatever its fill mode.
    const bool fillsForwards =
        timing.fillMode == LayerFillMode::forwards || timing.fillMode == LayerFillMode::both || !isRemovedOnCompletion;
    const bool ended = localTime >= active;
    if ((localTime < 0 && !fillsBackwards) || (ended && !fillsForwards))
        return std::nullopt;
    // Clamping before the speed applies holds a filled time at the nearer edge of the active time.
    double t = timing.timeOffset + std::clamp(localTime, 0.0, active) * timing.speed;
    // The offset starts the animation part way through; it wraps round to end where it began.
    if (timing.timeOffset != 0 && std::isfinite(span) && span > 0) {
        t = std::fmod(t, span);
        if (t < 0)
            t += span;
    }
    const double reversible = duration * (timing.autoreverses ? 2 : 1);
    // With a duration of 1 that reverses, t = 3.5 is cycle 1 with 1.5 inside it, folded below to
    // 0.5 on the way back.
    double cycle = std::floor(t / reversible);
    double within = t - cycle * reversible;
    // The very end holds the last cycle's end, not the next cycle's start.
    if (ended && timing.timeOffset == 0 && cycle > 0 && within < 1e-9) {
        // At the end of a span of 4 with reversible 2, floor gives cycle 2 and 0 inside it; this
        // makes it cycle 1 with 2 inside, which folds to 0. Without reversal it stays at the full
        // duration, so the end value shows.
        cycle -= 1;
        within = reversible;
    }
    if (timing.autoreverses && within > duration)
        within = reversible - within;
    return Phase{std::clamp(within, 0.0, duration), cycle, duration};
}

std::optional<LayerValue> LayerAnimation::valueAt(double localTime, const LayerValue &model,
                                                  double parentDuration) const
{
    const auto p = phase(localTime, parentDuration);
    if (!p)
        return std::nullopt;
    LayerValue from = fromValue, to = toValue;
    // With both ends set, byValue plays no part. With only an end value, mixing at -1 subtracts:
    // to 10 and by 3 give 10 + (13 - 10) * -1 = 7.
    if (has(from) && !has(to))
        to = has(byValue) ? add(from, byValue) : model;
    else if (!has(from) && has(to))
        from = has(byValue) ? interpolate(to, add(to, byValue), -1) : model;
    else if (!has(from) && !has(to)) {
        from = model;
        to = has(byValue) ? add(model, byValue) : model;
    }
    // For a linear cumulative animation from 0 to 10, halfway through cycle 2 the mix is at 2.5
    // and gives 25.
    const double fraction = p->time / p->duration;
    const double eased = timingFunction ? timingFunction->progress(fraction) : std::clamp(fraction, 0.0, 1.0);
    // Each repetition of a cumulative animation starts where the last one ended.
    LayerValue value = interpolate(from, to, eased + (isCumulative ? p->cycle : 0));
    if (isAdditive)
        value = add(model, value);
    return value;
}

LayerAnimation::Delegate completionDelegate(const std::shared_ptr<WindowAnimationCompletion> &completion)
{
    // The weak pointer keeps the delegate from extending the completion's life; the lock holds it
    // just for the call.
    return [weak = std::weak_ptr(completion)](bool finished) {
        if (auto c = weak.lock())
            c->animationDidStop(finished);
    };
}

} // namespace Vorazar
