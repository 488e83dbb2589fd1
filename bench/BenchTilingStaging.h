#pragma once

#include "Core/Capture/ScreenCaptureActivityCoordinator.h"
#include "Features/TilingAnimation/WindowTilingCaptureStaging.h"
#include "Platform/X11/X11ScreenCapture.h"

#include "BenchAwait.h"
#include "BenchOverlays.h"

#include <memory>

namespace Vorazar {

// What a tiling stage needs on the X desktop: the backend, overlay windows under the running
// compositing manager, the capture platform and its coordinator, and the staging's system.
struct BenchTilingX11 : BenchOverlays {
    std::unique_ptr<X11ScreenCapture> capture;
    std::unique_ptr<ScreenCaptureActivityCoordinator> coordinator;
    Platform::Screen screen;

    // False when a part does not start; waits until the overlays see the compositing manager.
    bool start(const QString &displayName)
    {
        if (!openOverlays(displayName, true))
            return false;
        capture =
            std::make_unique<X11ScreenCapture>(X11ScreenCapture::Options{.displayName = displayName}, &exclusions);
        if (!capture->start())
            return false;
        pumpUntil([&] { return overlays->isCompositing(); });
        coordinator = std::make_unique<ScreenCaptureActivityCoordinator>(scheduler);
        screen = backend->displays().screens().value(0);
        return true;
    }

    void stop()
    {
        if (capture)
            capture->stop();
        if (backend)
            backend->stop();
    }

    // The staging's system on the first screen, without stage panels or live renders.
    WindowTilingCaptureStaging::System stagingSystem()
    {
        const Platform::Screen first = screen;
        return WindowTilingCaptureStaging::System{
            .capture = *capture,
            .coordinator = *coordinator,
            .windowServer = backend->windowServer(),
            .overlays = *overlays,
            .scheduler = scheduler,
            .stagePanels = nullptr,
            .loadCatalog = {},
            .screenForDisplay = [first](std::uint32_t) { return std::optional(first); },
            .placementFrame = [](const Platform::Screen &s) { return s.visibleFrame; },
            .primaryHeight = [first] { return first.frame.height(); },
            .canComposite = [this] { return overlays->isCompositing(); },
            .invalidateScreenRecordingAccess = {},
            .renderCaptures = {}};
    }
};

} // namespace Vorazar
