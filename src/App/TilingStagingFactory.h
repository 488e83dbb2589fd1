#pragma once

#include "Features/TilingAnimation/WindowTilingCapturePreparation.h"

#include <functional>
#include <memory>

namespace Vorazar {

class RenderCaptureDiagnosticsInterface;
class Scheduler;
class ScreenCaptureActivityCoordinator;
class WindowProxyRenderCaptureBudget;
class ScreenRecordingAccess;
class WindowTilingStaging;
class WindowProxyStagePanels;

namespace Platform {
class Displays;
class OverlayWindows;
class ScreenCapture;
class WindowServer;
} // namespace Platform

// Where a tiling stage takes its panels and its listing from: the proxy animations' pool of
// stage panels and their catalog, so that warm-up sees an open tiling stage and a screen change
// empties both. Empty members: panels of each stage's own, the capture's own listing.
struct TilingStagingShared {
    std::function<WindowProxyStagePanels *()> stagePanels;
    WindowTilingCapturePreparation::LoadCatalog loadCatalog;
};

// The application's tiling staging: stills through the capture platform, arbitrated by the
// coordinator, stages drawn in overlay panels. `canComposite` answers whether overlays are drawn
// over the windows (none: always). Each stage's proxies take live renders on the shared budget,
// reporting to the performance monitor. The references must outlive the staging; the
// coordinator, the access object and the budget are kept.
std::shared_ptr<WindowTilingStaging>
makeTilingStaging(Platform::ScreenCapture &capture, Platform::OverlayWindows &overlays,
                  Platform::WindowServer &windowServer, const Platform::Displays &displays, Scheduler &scheduler,
                  std::shared_ptr<ScreenCaptureActivityCoordinator> coordinator,
                  std::shared_ptr<ScreenRecordingAccess> access, std::function<bool()> canComposite,
                  std::shared_ptr<WindowProxyRenderCaptureBudget> renderBudget,
                  RenderCaptureDiagnosticsInterface &renderDiagnostics, TilingStagingShared shared = {});

} // namespace Vorazar
