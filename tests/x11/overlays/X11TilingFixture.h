#pragma once

#include "Core/Capture/ScreenCaptureActivityCoordinator.h"
#include "Features/TilingAnimation/WindowTilingCaptureStaging.h"
#include "Features/TilingAnimation/WindowTilingOverlayStage.h"
#include "x11/overlays/X11OverlayFixture.h"

#include <QCoro/QCoroTask>

#include <optional>

namespace Vorazar {

// A tiling stage's staging on the shared desktop: the capture platform, its coordinator and
// the staging's system, counting the catalog listings it asks for.
class X11TilingFixture : public X11CaptureFixture {
protected:
    WindowTilingCaptureStaging::System system(WindowTilingRenderCaptureFactory renderCaptures = {})
    {
        const Platform::Screen screen = backend->displays().screens().value(0);
        return WindowTilingCaptureStaging::System{
            .capture = *capture,
            .coordinator = coordinator,
            .windowServer = backend->windowServer(),
            .overlays = *overlays,
            .scheduler = scheduler,
            .stagePanels = nullptr,
            .loadCatalog = [this](QSet<std::uint32_t>, std::uint32_t, std::stop_token stop) {
                ++listings;
                return capture->shareableContent(std::move(stop));
            },
            .screenForDisplay = [this](std::uint32_t) -> std::optional<Platform::Screen> {
                return backend->displays().screens().value(0);
            },
            .placementFrame = [](const Platform::Screen &s) { return s.visibleFrame; },
            .primaryHeight = [screen] { return screen.frame.height(); },
            .canComposite = [this] { return overlays->isCompositing(); },
            .invalidateScreenRecordingAccess = {},
            .renderCaptures = std::move(renderCaptures)};
    }

    // What the staging answers for the items on the first screen; none when it takes too long.
    std::optional<WindowTilingStaging::Result> prepare(WindowTilingCaptureStaging &staging,
                                                       const QList<WindowTilingAnimationController::Item> &items)
    {
        std::optional<WindowTilingStaging::Result> built;
        collect(staging.prepare(items, backend->displays().screens().value(0), {}, {}), &built);
        pumpUntil([&] { return built.has_value(); });
        return built;
    }

    // Shows the stage and starts its 0.45 s motion; true once the stage is presented.
    bool showMoving(WindowTilingOverlayStage &stage)
    {
        stage.show();
        stage.startAnimation(0.45);
        std::optional<bool> presented;
        collect(stage.waitForPresentation([] { return true; }), &presented);
        return pumpUntil([&] { return presented.has_value(); }) && *presented;
    }

    template <typename T>
    static QCoro::Task<> collect(QCoro::Task<T> task, std::optional<T> *out)
    {
        *out = co_await std::move(task);
    }

    ScreenCaptureActivityCoordinator coordinator{scheduler};
    int listings = 0;
};

} // namespace Vorazar
