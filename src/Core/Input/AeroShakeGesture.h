#pragma once

#include <optional>

namespace Vorazar {

// Recognises a window shaken sideways by its title bar: in consecutive windows of 1.15 s from
// the first sample of each, more than three reversals of horizontal steps longer than 7 pt that
// add up to 260 pt divided by the sensitivity (at least 0.55). Fires at most once until begun
// or reset again. Points are in the Cocoa space; times in seconds of system uptime.
struct AeroShakeGesture {
    static constexpr double window = 1.15;
    static constexpr double minimumStep = 7;
    static constexpr int requiredDirectionChanges = 4;
    static constexpr double baseDistance = 260;
    static constexpr double minimumSensitivity = 0.55;

    bool hasTriggered = false;
    std::optional<double> startedAt;
    std::optional<double> lastX;
    int lastDirection = 0; // -1, 0 (none yet) or +1
    int directionChanges = 0;
    double distance = 0;

    void begin(double x, double time);
    void reset();
    // True only on the sample that fires.
    bool update(double x, double time, double sensitivity);

    bool operator==(const AeroShakeGesture &) const = default;
};

} // namespace Vorazar
