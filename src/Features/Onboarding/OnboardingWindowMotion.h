#pragma once

#include "Features/Animations/MotionVector.h"
#include "Shared/Geometry.h"

#include <QEasingCurve>

#include <array>
#include <optional>

namespace Vorazar {

// A move of the sample windows: a duration and the inner control points of a cubic timing curve
// from (0, 0) to (1, 1). The same limits and curves as real window moves.
struct OnboardingWindowMotion {
    double duration = 0; // seconds
    std::array<float, 4> controlPoints{}; // x1, y1, x2, y2

    // None while animations are off or motion is reduced: the caller applies the change at once.
    static std::optional<OnboardingWindowMotion> placement(double duration, bool animationsEnabled, bool reduceMotion);
    // A thrown drop: a fast throw toward the target shortens the move and steepens its start.
    static std::optional<OnboardingWindowMotion> drop(const Rect &from, const Rect &to,
                                                      const std::optional<MotionVector> &velocity, double duration,
                                                      bool animationsEnabled, bool reduceMotion);

    // The animation: the curve and the duration in whole milliseconds.
    QEasingCurve easingCurve() const;
    int durationMilliseconds() const;

    bool operator==(const OnboardingWindowMotion &) const = default;
};

// The two animations of the practice drop preview.
namespace OnboardingPreviewMotion {
OnboardingWindowMotion appear(); // ease-out over 0.12 s
OnboardingWindowMotion retarget(); // (0.16, 1.0), (0.3, 1.0) over 0.14 s
} // namespace OnboardingPreviewMotion

} // namespace Vorazar
