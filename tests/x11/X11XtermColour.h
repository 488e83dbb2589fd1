#pragma once

#include <QRgb>

namespace Vorazar {

// The background the capture tests give their xterm ("-bg #336699"), looked for in the images.
inline constexpr QRgb xtermColor = 0xff336699;

} // namespace Vorazar
