#pragma once

namespace Vorazar {

// A critically or under-damped spring from 0 to 1 with no initial velocity, described like the
// views describe theirs: a response (the period of the undamped oscillation, seconds) and a
// damping fraction (1 = no overshoot). A spring given by duration and bounce has
// response = duration and damping fraction = 1 - bounce.
struct SpringCurve {
    double response = 0.2;
    double dampingFraction = 0.85;

    bool operator==(const SpringCurve &) const = default;

    static SpringCurve fromDurationAndBounce(double duration, double bounce) { return {duration, 1 - bounce}; }

    // The spring's position at `seconds` after it started: 0 at the start (and before), 1 once
    // settled. A response that is not positive, or a damping outside (0, 1], jumps to 1.
    double value(double seconds) const;
    // When the spring stays within 0.001 of its target: the animation can stop there.
    double settlingTime() const;
};

} // namespace Vorazar
