/*
 * Turns a transaction and a point in media time into a progress value, and blends numbers, points
 * and rectangles by it. length() gives the running time that both progress() and the header's
 * end() count with, so a motion reaches 1 just when isDone() turns true.
 */
#include "Features/Onboarding/Views/OnboardingStageMotion.h"

#include "Features/Animations/WindowProxyMotionPose.h"
#include "Shared/Interface/SpringCurve.h"

#include <algorithm>
#include <cmath>

namespace Vorazar {

namespace {
constexpr WindowProxyMotionPose::Curve stageEaseOut{0, 0, 0.58, 1};
}

double OnboardingStageMotion::length(const OnboardingTransaction &transaction)
{
    switch (transaction.kind) {
    case OnboardingTransaction::Kind::none:
        return 0;
    case OnboardingTransaction::Kind::spring:
        return SpringCurve{transaction.response, transaction.dampingFraction}.settlingTime();
    case OnboardingTransaction::Kind::timingCurve:
    case OnboardingTransaction::Kind::easeOut:
        return std::max(transaction.duration, 0.0);
    }
    return 0;
}

double OnboardingStageMotion::progress(double now) const
{
    // With start 10, delay 0.2 and a duration of 0.4, progress is 0 at 10.1, half the curve's time
    // has gone at 10.4, and it is 1 from 10.6 on.
    const double elapsed = now - start - delay;
    if (elapsed <= 0)
        return transaction.animates() ? 0 : 1;
    const double total = length(transaction);
    // Ends exactly on 1, wherever the curve stands. It also catches a length of 0, which would
    // otherwise divide by zero below.
    if (elapsed >= total)
        return 1;
    switch (transaction.kind) {
    case OnboardingTransaction::Kind::none:
        return 1;
    case OnboardingTransaction::Kind::spring:
        return SpringCurve{transaction.response, transaction.dampingFraction}.value(elapsed);
    case OnboardingTransaction::Kind::timingCurve: {
        const auto &p = transaction.controlPoints;
        // Control points that make no valid curve fall back to the ease-out.
        const auto curve = WindowProxyMotionPose::Curve::make(p[0], p[1], p[2], p[3]).value_or(stageEaseOut);
        return curve.progress(elapsed / total);
    }
    case OnboardingTransaction::Kind::easeOut:
        return stageEaseOut.progress(elapsed / total);
    }
    return 1;
}

QRect onboardingStagePixels(const QRectF &rect)
{
    // Position and size round apart, so a moving rectangle keeps its pixel size: a width of 10.4
    // is 10 at every left edge.
    return QRect(QPoint(int(std::lround(rect.left())), int(std::lround(rect.top()))),
                 QSize(int(std::lround(rect.width())), int(std::lround(rect.height()))));
}

// Progress above 1 goes past the target, as a spring needs: 0 to 100 at 1.1 gives 110.
double interpolate(double from, double to, double progress) { return from + (to - from) * progress; }

QPointF interpolate(const QPointF &from, const QPointF &to, double progress) { return from + (to - from) * progress; }

Rect interpolate(const Rect &from, const Rect &to, double progress)
{
    return Rect(interpolate(from.minX(), to.minX(), progress), interpolate(from.minY(), to.minY(), progress),
                interpolate(from.width(), to.width(), progress), interpolate(from.height(), to.height(), progress));
}

} // namespace Vorazar
