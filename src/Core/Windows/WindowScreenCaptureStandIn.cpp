// Stand-in for screen capture: part of WindowManagerService. The proxy animation shows a captured
// image of the window; this build has no capture yet, so capture is unavailable and the chooser
// never picks the compositor. The proxy animator replaces this file.

#include "Core/Windows/WindowManagerService.h"

namespace Vorazar {

void WindowManagerService::prewarmCapture(std::uint32_t)
{
}

bool WindowManagerService::isScreenCaptureAvailable() const
{
    return m_screenCaptureAvailable;
}

} // namespace Vorazar
