#pragma once

#include <QRgb>

namespace Vorazar {

// Opaque colours the overlay tests paint and then look for on the screen.
inline constexpr QRgb red = 0xffff0000;
inline constexpr QRgb green = 0xff00ff00;
inline constexpr QRgb blue = 0xff0000ff;
inline constexpr QRgb white = 0xffffffff;

} // namespace Vorazar
