#pragma once

#include "Features/Layouts/WindowTilingArrangement.h"
#include "Shared/Geometry.h"

#include <QList>

// Tile frames of the tiling arrangements. An empty list means the arrangement does not fit.
namespace Vorazar::WindowTilingCalculator {

// Smallest tile a tiled window may get.
inline constexpr double minimumTileWidth = 80;
inline constexpr double minimumTileHeight = 50;

inline constexpr int minimumWindowLimit = 2;
inline constexpr int maximumWindowLimit = 8;

// Tiles of an arbitrary rectangle with an outer inset and a divider between tiles. Empty unless the
// count is positive, the rectangle finite, inset and divider not negative, and every tile has room.
// Order: columns left to right, rows top to bottom, the grid row by row (extra windows in the upper
// rows), main-and-stack the main tile first and then the stack top to bottom.
QList<Rect> tiles(WindowTilingArrangement arrangement, int windowCount, const Rect &rect, double contentInset,
                  double divider);

// Tiles of a visible frame: the gap outside, half the gap between tiles. Empty when any tile would
// be smaller than the minimum tile size.
QList<Rect> frames(WindowTilingArrangement arrangement, int windowCount, const Rect &visibleFrame, double gap);

// How many windows a tiling may take, from the user's setting: rounded half away from zero and
// clamped to 2...8. A preference that is not a number yields the minimum.
int windowLimit(double preference);

} // namespace Vorazar::WindowTilingCalculator
