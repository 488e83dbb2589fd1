#pragma once

#include "Shared/Geometry.h"

#include <optional>

namespace Vorazar {

namespace ThumbnailSizing {

// The source size fitted into the maximum box, aspect kept, never enlarged, unrounded; nothing
// when a side of either is not greater than 0 (NaN included).
std::optional<Size> targetSize(Size source, Size maximum);

} // namespace ThumbnailSizing

} // namespace Vorazar
