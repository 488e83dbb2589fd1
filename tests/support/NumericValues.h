#pragma once

#include <limits>

namespace Vorazar {

// Values that policy tables feed in as bad input.
inline constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
inline constexpr double infinite = std::numeric_limits<double>::infinity();

} // namespace Vorazar
