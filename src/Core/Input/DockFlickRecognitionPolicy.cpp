/*
 * Stateless tests on the click count, modifiers, travel and duration of a press, from which a
 * caller decides whether it was a Dock flick.
 */
#include "Core/Input/DockFlickRecognitionPolicy.h"

#include <cmath>

namespace Vorazar::DockFlickRecognitionPolicy {

namespace {
constexpr std::uint64_t blockingFlags = 0x40000 | 0x80000 | 0x100000; // Control, Option, Command
}

bool acceptsClickCount(std::int64_t clickCount) { return clickCount <= 1; }

bool isBlocked(std::uint64_t modifierFlags) { return (modifierFlags & blockingFlags) != 0; }

bool hasMovedTooFar(Point from, Point to) { return std::hypot(to.x - from.x, to.y - from.y) > maximumTravel; }

// Exactly 0.55 passes; NaN and negative times do not.
bool isWithinTimeout(double elapsed) { return std::isfinite(elapsed) && elapsed >= 0 && elapsed <= timeout; }

} // namespace Vorazar::DockFlickRecognitionPolicy
