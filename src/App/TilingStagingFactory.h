#pragma once

#include <functional>
#include <memory>

namespace Vorazar {

class RenderCaptureDiagnosticsInterface;
class Scheduler;
class ScreenCaptureActivityCoordinator;
class WindowProxyRenderCaptureBudget;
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
// over the windows (none: always). Each stage's proxies take live renders on the shared budget,
// reporting to the performance monitor. The references must outlive the staging; the
// coordinator, the access object and the budget are kept.
std::shared_ptr<WindowTilingStaging>
makeTilingStaging(Platform::ScreenCapture &capture, Platform::OverlayWindows &overlays,
                  Platform::WindowServer &windowServer, const Platform::Displays &displays, Scheduler &scheduler,
                  std::shared_ptr<ScreenCaptureActivityCoordinator> coordinator,
                  std::shared_ptr<ScreenRecordingAccess> access, std::function<bool()> canComposite,
                  std::shared_ptr<WindowProxyRenderCaptureBudget> renderBudget,
                  RenderCaptureDiagnosticsInterface &renderDiagnostics);

} // namespace Vorazar
