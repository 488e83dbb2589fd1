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

// A benchmark's X11 backend and screen capture of its test desktop.
struct BenchCapture {
    std::unique_ptr<X11Backend> backend;
    std::unique_ptr<X11ScreenCapture> capture;

    // False when the backend does not start or the server cannot capture.
    bool open(const QString &displayName)
    {
        backend = startBenchBackend(displayName);
        capture = backend ? startBenchCapture(displayName) : nullptr;
        return capture != nullptr;
    }

    // Stops the capture, then the backend; both stay for what still refers to them.
    void stop()
    {
        if (capture)
            capture->stop();
        if (backend)
            backend->stop();
    }
};

} // namespace Vorazar
