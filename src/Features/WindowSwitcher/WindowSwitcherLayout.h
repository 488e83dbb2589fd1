#pragma once

#include "Shared/Geometry.h"

#include <cstdint>

namespace Vorazar {

// The switcher panel's geometry: 220 points a card up to five cards (more scroll), 44 points of
// margin, never wider than the display less 80 points; 256 points high, centred on the visible
// frame (desktop coordinates, y up).
namespace WindowSwitcherLayout {

inline constexpr double panelHeight = 256;
inline constexpr double widthPerCard = 220;
inline constexpr std::int64_t maximumCardsWide = 5;
inline constexpr double addedWidth = 44;
inline constexpr double keptFreeWidth = 80;

double panelWidth(std::int64_t windowCount, const Rect &visibleFrame);
// The same for an available width: at least 1 point, whatever the width.
double panelWidth(std::int64_t windowCount, double visibleWidth);
Rect panelFrame(std::int64_t windowCount, const Rect &visibleFrame);

} // namespace WindowSwitcherLayout

} // namespace Vorazar
