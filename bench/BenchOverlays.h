#pragma once

#include "Platform/CaptureExclusions.h"
#include "Platform/X11/X11Backend.h"
#include "Platform/X11/X11OverlayWindows.h"
#include "Shared/QtScheduler.h"

#include <QString>

#include <memory>

namespace Vorazar {

// The overlay windows of a benchmark's test desktop, over an X11 backend of their own, with the
// capture exclusions they register in.
struct BenchOverlays {
    QtScheduler scheduler;
    std::unique_ptr<X11Backend> backend;
    Platform::CaptureExclusions exclusions;
    std::unique_ptr<X11OverlayWindows> overlays;

    // False when the backend cannot be made (or, when asked, started) or the overlays do not
    // start.
    bool openOverlays(const QString &displayName, bool startBackend)
    {
        auto created = X11Backend::create(displayName);
        if (!created || (startBackend && !(*created)->start()))
            return false;
        backend = std::move(*created);
        overlays = std::make_unique<X11OverlayWindows>(scheduler, backend->displays(), &exclusions, displayName);
        return overlays->start();
    }
};

} // namespace Vorazar
