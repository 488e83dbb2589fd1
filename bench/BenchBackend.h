#pragma once

#include "Platform/X11/X11Backend.h"
#include "Platform/X11/X11ScreenCapture.h"

#include <QString>

#include <memory>

namespace Vorazar {

// A started X11 backend on the display; none when it cannot be made or started.
inline std::unique_ptr<X11Backend> startBenchBackend(const QString &displayName)
{
    auto created = X11Backend::create(displayName);
    if (!created || !(*created)->start())
        return nullptr;
    return std::move(*created);
}

// A started screen capture of the display; none when the server cannot capture.
inline std::unique_ptr<X11ScreenCapture> startBenchCapture(const QString &displayName)
{
    auto capture = std::make_unique<X11ScreenCapture>(X11ScreenCapture::Options{.displayName = displayName});
    if (!capture->start() || !capture->isAvailable())
        return nullptr;
    return capture;
}

} // namespace Vorazar
