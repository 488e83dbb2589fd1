#pragma once

#include "Platform/Displays.h"
#include "Shared/Geometry.h"

#include <optional>

namespace Vorazar {

namespace Platform {
class Accessibility;
class WindowServer;
} // namespace Platform
class ScreenGeometry;
struct WindowDescriptor;

// Where the full-size preview goes. Pure; every rectangle in the Cocoa space.
namespace WindowFullPreviewPlacement {

// A window the window server reports as not ordered in is previewed only when minimized; an
// ordering that cannot be read counts as ordered in.
bool canPreview(std::optional<bool> isOrderedIn, bool isMinimized);
// Over the window itself when its centre is on the display; else its size fitted and centred in
// the visible frame, inset by min(a quarter of the side, 24). None for a rectangle that is not
// finite or has no area.
std::optional<Rect> frame(Rect windowFrame, Rect displayFrame, Rect visibleFrame);

} // namespace WindowFullPreviewPlacement

// The preview's default placement: the window's list entry (gone or another owner: none), the
// given screen or the one holding the window's centre, the ordering and minimized state, then
// WindowFullPreviewPlacement::frame. Main thread; reads the window server synchronously.
class WindowFullPreviewDefaultPlacement {
public:
    WindowFullPreviewDefaultPlacement(Platform::WindowServer &windowServer, Platform::Accessibility &accessibility,
                                      const ScreenGeometry &screenGeometry);

    std::optional<Rect> placement(const WindowDescriptor &window, const std::optional<Platform::Screen> &screen) const;

private:
    bool isMinimized(const WindowDescriptor &window) const;

    Platform::WindowServer &m_windowServer;
    Platform::Accessibility &m_accessibility;
    const ScreenGeometry &m_screenGeometry;
};

} // namespace Vorazar
