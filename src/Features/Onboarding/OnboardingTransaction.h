#pragma once

#include "Features/Onboarding/OnboardingWindowMotion.h"

#include <array>

namespace Vorazar {

// How the views should show the change the stage model is making now: Qt animates nothing by
// itself, so the model names the animation while a change runs and the views read it as they
// handle the change. Outside an animated change the kind is `none`: show the new state at once.
struct OnboardingTransaction {
    enum class Kind {
        none,
        spring, // response and damping fraction
        timingCurve, // cubic curve and duration
        easeOut, // duration
    };

    Kind kind = Kind::none;
    double response = 0; // spring, seconds
    double dampingFraction = 0; // spring
    double duration = 0; // timing curve and ease-out, seconds
    std::array<float, 4> controlPoints{}; // timing curve: x1, y1, x2, y2

    static OnboardingTransaction spring(double response, double dampingFraction)
    {
        return {.kind = Kind::spring, .response = response, .dampingFraction = dampingFraction};
    }
    static OnboardingTransaction easeOut(double duration) { return {.kind = Kind::easeOut, .duration = duration}; }
    static OnboardingTransaction timingCurve(const OnboardingWindowMotion &motion)
    {
        return {.kind = Kind::timingCurve, .duration = motion.duration, .controlPoints = motion.controlPoints};
    }

    bool animates() const { return kind != Kind::none; }
    bool operator==(const OnboardingTransaction &) const = default;
};

} // namespace Vorazar
