#include "App/TilingStagingFactory.h"

#include "Core/Capture/ScreenCaptureActivityCoordinator.h"
#include "Core/Capture/ScreenRecordingAccess.h"
#include "Core/Overlays/WindowProxyStagePanels.h"
#include "Core/Windows/ScreenGeometry.h"
#include "Features/Animations/Proxy/WindowProxyRenderCaptureBudget.h"
#include "Features/TilingAnimation/WindowTilingCaptureStaging.h"
#include "Features/TilingAnimation/WindowTilingProxyRenderCapture.h"

namespace Vorazar {

namespace {

// The staging with what it uses, so that they go together.
struct TilingStagingHolder {
    TilingStagingHolder(std::shared_ptr<ScreenCaptureActivityCoordinator> c, std::shared_ptr<ScreenRecordingAccess> a,
                        std::shared_ptr<WindowProxyRenderCaptureBudget> b, ScreenGeometry g,
                        Platform::OverlayWindows &overlays, const Platform::Displays &displays, Scheduler &scheduler)
        : coordinator(std::move(c)), access(std::move(a)), renderBudget(std::move(b)), geometry(std::move(g)),
          stagePanels(overlays, displays, scheduler, true)
    {
    }

    std::shared_ptr<ScreenCaptureActivityCoordinator> coordinator;
    std::shared_ptr<ScreenRecordingAccess> access;
    std::shared_ptr<WindowProxyRenderCaptureBudget> renderBudget;
    ScreenGeometry geometry;
    WindowProxyStagePanels stagePanels;
    std::optional<WindowTilingCaptureStaging> staging;
};

} // namespace

std::shared_ptr<WindowTilingStaging>
makeTilingStaging(Platform::ScreenCapture &capture, Platform::OverlayWindows &overlays,
                  Platform::WindowServer &windowServer, const Platform::Displays &displays, Scheduler &scheduler,
                  std::shared_ptr<ScreenCaptureActivityCoordinator> coordinator,
                  std::shared_ptr<ScreenRecordingAccess> access, std::function<bool()> canComposite,
                  std::shared_ptr<WindowProxyRenderCaptureBudget> renderBudget,
                  RenderCaptureDiagnosticsInterface &renderDiagnostics)
{
    auto holder = std::make_shared<TilingStagingHolder>(std::move(coordinator), std::move(access),
                                                        std::move(renderBudget),
                                                        ScreenGeometry(displays, &windowServer), overlays, displays,
                                                        scheduler);
    const ScreenGeometry *geometry = &holder->geometry;
    ScreenRecordingAccess *recording = holder->access.get();
    holder->staging.emplace(WindowTilingCaptureStaging::System{
        .capture = capture,
        .coordinator = *holder->coordinator,
        .windowServer = windowServer,
        .overlays = overlays,
        .scheduler = scheduler,
        .stagePanels = &holder->stagePanels,
        .loadCatalog = {},
        .screenForDisplay = [geometry](std::uint32_t displayID) { return geometry->screen(displayID); },
        .placementFrame = [geometry](const Platform::Screen &screen) { return geometry->placementFrame(screen); },
        .primaryHeight = [geometry] { return geometry->primaryHeight(); },
        .canComposite = std::move(canComposite),
        .invalidateScreenRecordingAccess = [recording] {
            if (recording)
                recording->invalidate();
        },
        .renderCaptures = WindowTilingProxyRenderCapture::factory(
            {*holder->renderBudget, scheduler, *holder->coordinator, capture, renderDiagnostics})});
    return std::shared_ptr<WindowTilingStaging>(holder, &*holder->staging);
}

} // namespace Vorazar
