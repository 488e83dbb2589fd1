#pragma once

#include "Core/Capture/ScreenCaptureActivityCoordinator.h"
#include "Features/TilingAnimation/WindowTilingCaptureStaging.h"
#include "Platform/CaptureExclusions.h"
#include "Platform/X11/X11Backend.h"
#include "Platform/X11/X11OverlayWindows.h"
#include "Platform/X11/X11ScreenCapture.h"
#include "Shared/QtScheduler.h"

#include "BenchAwait.h"

#include <memory>

namespace Vorazar {

// What a tiling stage needs on the X desktop: the backend, overlay windows under the running
// compositing manager, the capture platform and its coordinator, and the staging's system.
struct BenchTilingX11 {
    QtScheduler scheduler;
    std::unique_ptr<X11Backend> backend;
    Platform::CaptureExclusions exclusions;
    std::unique_ptr<X11OverlayWindows> overlays;
    std::unique_ptr<X11ScreenCapture> capture;
    std::unique_ptr<ScreenCaptureActivityCoordinator> coordinator;
    Platform::Screen screen;

    // False when a part does not start; waits until the overlays see the compositing manager.
    bool start(const QString &displayName)
    {
        auto created = X11Backend::create(displayName);
        if (!created)
            return false;
        backend = std::move(*created);
        if (!backend->start())
            return false;
        overlays = std::make_unique<X11OverlayWindows>(scheduler, backend->displays(), &exclusions, displayName);
        capture = std::make_unique<X11ScreenCapture>(X11ScreenCapture::Options{.displayName = displayName}, &exclusions);
        if (!overlays->start() || !capture->start())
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
