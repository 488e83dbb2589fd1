#pragma once

#include "Features/Onboarding/OnboardingTransaction.h"
#include "Shared/Geometry.h"

#include <QPointF>
#include <QRect>
#include <QRectF>

namespace Vorazar {

// One change as the stage view plays it: the transaction's curve, begun at `start` (media time)
// after `delay` seconds. A transaction of kind none is done at once.
struct OnboardingStageMotion {
    OnboardingTransaction transaction;
    double start = 0;
    double delay = 0;

    // 0 until the delay has passed, then along the curve to 1 (a spring may overshoot).
    double progress(double now) const;
    bool isDone(double now) const { return now >= end(); }
    double end() const { return start + delay + length(transaction); }
    // How long a transaction runs: a spring until it settles.
    static double length(const OnboardingTransaction &transaction);
};

// A stage rectangle in whole pixels, its edges rounded.
QRect onboardingStagePixels(const QRectF &rect);

double interpolate(double from, double to, double progress);
QPointF interpolate(const QPointF &from, const QPointF &to, double progress);
Rect interpolate(const Rect &from, const Rect &to, double progress);

// A value the view shows on its way from what it showed to a new target.
template <typename T>
struct OnboardingAnimated {
    T from{};
    T to{};
    OnboardingStageMotion motion;

    T value(double now) const { return interpolate(from, to, motion.progress(now)); }
    bool isRunning(double now) const { return !motion.isDone(now); }
    // Starts from what shows now; the same target keeps its running motion.
    void set(const T &target, const OnboardingStageMotion &change, double now)
    {
        if (target == to)
            return;
        from = value(now);
        to = target;
        motion = change;
    }
    void jump(const T &target)
    {
        from = to = target;
        motion = {};
    }
};

} // namespace Vorazar
