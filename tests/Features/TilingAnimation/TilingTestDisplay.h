#pragma once

#include "Shared/Geometry.h"

namespace Vorazar::TilingTest {

// The visible frame the tiling policy tables place windows in.
inline const Rect display{0, 0, 1000, 800};

} // namespace Vorazar::TilingTest
