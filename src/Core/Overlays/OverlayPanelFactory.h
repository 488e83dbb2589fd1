#pragma once

#include "Core/Overlays/OverlayPanel.h"

#include <memory>

namespace Vorazar {

namespace Platform {
class OverlayWindows;
}

// Window levels of the overlays, by the system's own numbers: higher lies above.
namespace OverlayWindowLevel {
inline constexpr int floating = 3; // Edge Snap preview
inline constexpr int modalPanel = 8; // input shields of a stage
inline constexpr int status = 25; // Snap Island
inline constexpr int belowPopUpMenu = 100; // full-size preview under a Dock preview
inline constexpr int popUpMenu = 101; // Dock preview, App Exposé companion
inline constexpr int belowScreenSaver = 999; // full-size preview under the switcher
inline constexpr int screenSaver = 1000; // window switcher, stage visuals
} // namespace OverlayWindowLevel

// The maker of every overlay panel: a new, unshown panel at the zero rectangle, clear,
// non-activating, on every desktop and out of the window cycle. The caller owns it and adds
// content, frame and alpha.
namespace OverlayPanelFactory {
std::unique_ptr<OverlayPanel> make(Platform::OverlayWindows &windows, bool interactive, int level);
}

} // namespace Vorazar
