#pragma once

#include <QByteArray>
#include <QEasingCurve>
#include <QVariant>

#include <optional>

class QObject;
class QPropertyAnimation;

namespace Vorazar {

// One animation of a value change: how long and along which curve.
struct MotionAnimation {
    int durationMilliseconds = 250;
    QEasingCurve::Type easing = QEasingCurve::InOutQuad;

    bool operator==(const MotionAnimation &) const = default;
};

// Which animation a change of a watched value uses: `reducedMotion` while the desktop asks for
// reduced motion, `animation` otherwise. None means the change applies at once, so a view that
// passes no reduced-motion animation jumps to the new value while motion is reduced. Chosen
// anew for every change, so toggling the setting needs no restart.
std::optional<MotionAnimation> motionAnimation(bool reduceMotion, std::optional<MotionAnimation> animation,
                                               std::optional<MotionAnimation> reducedMotion);

// Sets `property` of `target` to `value` with the chosen animation, or at once when none applies.
// Returns the running animation (owned by the target, deleted when it ends), or null when the
// value was set at once.
QPropertyAnimation *applyWithMotion(QObject &target, const QByteArray &property, const QVariant &value,
                                    bool reduceMotion, std::optional<MotionAnimation> animation,
                                    std::optional<MotionAnimation> reducedMotion);

} // namespace Vorazar
