/*
 * Builds the tiling staging together with the objects it refers to and returns them under one
 * shared pointer. The staging works through references and raw pointers, so a private holder owns
 * the coordinator, the access object, the budget and the geometry beside it. The holder is
 * allocated first, the staging is then built in place inside it, and the caller sees only the
 * staging.
 */
#include "App/TilingStagingFactory.h"

#include "Core/Capture/ScreenCaptureActivityCoordinator.h"
#include "Core/Capture/ScreenRecordingAccess.h"
#include "Core/Windows/ScreenGeometry.h"
#include "Features/Animations/Proxy/WindowProxyRenderCaptureBudget.h"
#include "Features/TilingAnimation/WindowTilingCaptureStaging.h"
#include "Features/TilingAnimation/WindowTilingProxyRenderCapture.h"

namespace Vorazar {

namespace {

// The staging with what it uses, so that they go together.
struct TilingStagingHolder {
    TilingStagingHolder(std::shared_ptr<ScreenCaptureActivityCoordinator> c, std::shared_ptr<ScreenRecordingAccess> a,
                        std::shared_ptr<WindowProxyRenderCaptureBudget> b, ScreenGeometry g)
        : coordinator(std::move(c))
        , access(std::move(a))
        , renderBudget(std::move(b))
        , geometry(std::move(g))
    {
    }

    std::shared_ptr<ScreenCaptureActivityCoordinator> coordinator;
    std::shared_ptr<ScreenRecordingAccess> access;
    std::shared_ptr<WindowProxyRenderCaptureBudget> renderBudget;
    // The staging's callbacks keep this member's address, so the holder must stay where it was
    // allocated.
    ScreenGeometry geometry;
    // Declared last so that it is destroyed first, while the members it refers to still exist. It
    // is optional because it can be built only once the holder has its final address.
    std::optional<WindowTilingCaptureStaging> staging;
};

} // namespace

std::shared_ptr<WindowTilingStaging>
makeTilingStaging(Platform::ScreenCapture &capture, Platform::OverlayWindows &overlays,
                  Platform::WindowServer &windowServer, const Platform::Displays &displays, Scheduler &scheduler,
                  std::shared_ptr<ScreenCaptureActivityCoordinator> coordinator,
                  std::shared_ptr<ScreenRecordingAccess> access, std::function<bool()> canComposite,
                  std::shared_ptr<WindowProxyRenderCaptureBudget> renderBudget,
                  RenderCaptureDiagnosticsInterface &renderDiagnostics, TilingStagingShared shared)
{
    auto holder = std::make_shared<TilingStagingHolder>(
        std::move(coordinator), std::move(access), std::move(renderBudget), ScreenGeometry(displays, &windowServer));
    // Raw pointers, because a callback that held the holder's shared pointer would be owned by the
    // holder itself, and that cycle would keep both alive for good.
    const ScreenGeometry *geometry = &holder->geometry;
    ScreenRecordingAccess *recording = holder->access.get();
    // The coordinator and the budget are dereferenced here, so neither may be null. The access
    // object may be, and invalidating it then does nothing.
    holder->staging.emplace(WindowTilingCaptureStaging::System{
        .capture = capture,
        .coordinator = *holder->coordinator,
        .windowServer = windowServer,
        .overlays = overlays,
        .scheduler = scheduler,
        .stagePanels = std::move(shared.stagePanels),
        .loadCatalog = std::move(shared.loadCatalog),
        .screenForDisplay = [geometry](std::uint32_t displayID) { return geometry->screen(displayID); },
        .placementFrame = [geometry](const Platform::Screen &screen) { return geometry->placementFrame(screen); },
        .primaryHeight = [geometry] { return geometry->primaryHeight(); },
        .canComposite = std::move(canComposite),
        .invalidateScreenRecordingAccess =
            [recording] {
                if (recording)
                    recording->invalidate();
            },
        .renderCaptures = WindowTilingProxyRenderCapture::factory(
            {*holder->renderBudget, scheduler, *holder->coordinator, capture, renderDiagnostics})});
    // The aliasing constructor: the result points at the staging but shares ownership of the
    // holder, so the last release destroys the staging and then what it uses.
    return std::shared_ptr<WindowTilingStaging>(holder, &*holder->staging);
}

} // namespace Vorazar
