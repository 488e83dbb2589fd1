#pragma once

#include "Shared/Geometry.h"

#include <cstdint>

namespace Vorazar {

// When a click on the frontmost application's Dock icon is a flick that minimizes its windows.
namespace DockFlickRecognitionPolicy {

inline constexpr double maximumTravel = 8;
inline constexpr double timeout = 0.55;

// A single click; a double click is not a flick.
bool acceptsClickCount(std::int64_t clickCount);
// Control, Option or Command block a flick; Shift does not.
bool isBlocked(std::uint64_t modifierFlags);
bool hasMovedTooFar(Point from, Point to);
bool isWithinTimeout(double elapsed);

} // namespace DockFlickRecognitionPolicy

} // namespace Vorazar
