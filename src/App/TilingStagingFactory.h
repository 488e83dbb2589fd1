#pragma once

#include <functional>
#include <memory>

namespace Vorazar {

class Scheduler;
class ScreenCaptureActivityCoordinator;
class ScreenRecordingAccess;
class WindowTilingStaging;

namespace Platform {
class Displays;
class OverlayWindows;
class ScreenCapture;
class WindowServer;
} // namespace Platform

// The application's tiling staging: stills through the capture platform, arbitrated by the
// coordinator, stages drawn in overlay panels from a pool of its own. `canComposite` answers whether overlays are drawn
// over the windows (none: always). The references must outlive the staging; the coordinator and
// the access object are kept.
std::shared_ptr<WindowTilingStaging>
makeTilingStaging(Platform::ScreenCapture &capture, Platform::OverlayWindows &overlays,
                  Platform::WindowServer &windowServer, const Platform::Displays &displays, Scheduler &scheduler,
                  std::shared_ptr<ScreenCaptureActivityCoordinator> coordinator,
                  std::shared_ptr<ScreenRecordingAccess> access, std::function<bool()> canComposite);

} // namespace Vorazar
