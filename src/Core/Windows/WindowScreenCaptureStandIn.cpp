// Stand-in for screen capture: part of WindowManagerService. The proxy animation shows a captured
// image of the window; this build has no capture yet, so capture is unavailable and the chooser
// never picks the compositor. The proxy animator replaces this file.

#include "Core/Windows/WindowManagerService.h"

namespace Vorazar {

bool WindowManagerService::isScreenCaptureAvailable() const
{
    return false;
}

} // namespace Vorazar
