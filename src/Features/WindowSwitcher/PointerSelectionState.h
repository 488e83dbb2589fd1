#pragma once

#include "Shared/Geometry.h"

#include <optional>

namespace Vorazar {

// Keeps the switcher from selecting under a pointer that has not moved since it opened.
struct PointerSelectionState {
    std::optional<Point> lastLocation; // Cocoa space

    bool operator==(const PointerSelectionState &) const = default;

    void begin(Point location) { lastLocation = location; }
    void reset() { lastLocation.reset(); }
    // True, recording the point, when nothing is recorded or the pointer moved further than
    // the threshold from the recorded point; otherwise false, keeping the recorded point.
    bool shouldSelect(Point location, double movementThreshold);
};

} // namespace Vorazar
