/*
 * Picks one of two optional animations by the reduced-motion flag, then either starts it on a
 * property or sets the value directly.
 */
#include "Shared/Interface/MotionAnimation.h"

#include <QPropertyAnimation>

namespace Vorazar {

std::optional<MotionAnimation> motionAnimation(bool reduceMotion, std::optional<MotionAnimation> animation,
                                               std::optional<MotionAnimation> reducedMotion)
{
    return reduceMotion ? reducedMotion : animation;
}

QPropertyAnimation *applyWithMotion(QObject &target, const QByteArray &property, const QVariant &value,
                                    bool reduceMotion, std::optional<MotionAnimation> animation,
                                    std::optional<MotionAnimation> reducedMotion)
{
    const std::optional<MotionAnimation> chosen = motionAnimation(reduceMotion, animation, reducedMotion);
    // A duration of zero or less counts as no animation.
    if (!chosen || chosen->durationMilliseconds <= 0) {
        target.setProperty(property.constData(), value);
        return nullptr;
    }
    // No start value is given, so Qt begins from the property's current value. The object deletes
    // itself when it stops, so callers must not keep the pointer beyond that.
    auto *running = new QPropertyAnimation(&target, property, &target);
    running->setDuration(chosen->durationMilliseconds);
    running->setEasingCurve(chosen->easing);
    running->setEndValue(value);
    running->start(QAbstractAnimation::DeleteWhenStopped);
    return running;
}

} // namespace Vorazar
