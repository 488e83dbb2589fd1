#pragma once

#include "Core/Capture/WindowThumbnailFallbackCapture.h"
#include "Shared/Geometry.h"

#include <QCoro/QCoroTask>
#include <QImage>

#include <cstdint>
#include <memory>
#include <optional>

namespace Vorazar {

class ScreenCaptureWindowCatalog;

namespace Platform {
class ScreenCapture;
class WindowBackingCapture;
class WindowServer;
} // namespace Platform

// The system capture of one window thumbnail: a still of the window alone when the catalog knows
// it, else (or when that still fails) the backing-store fallback. The default capture of the
// thumbnail cache. Main thread only; captures run at utility priority.
class WindowThumbnailSystemCapture {
public:
    // The capture and the catalog must outlive every capture in flight; the catalog is shared
    // by every capture of the process.
    WindowThumbnailSystemCapture(Platform::ScreenCapture &capture, std::shared_ptr<ScreenCaptureWindowCatalog> catalog,
                                 WindowThumbnailFallbackCapture::Dependencies fallback);

    // The fallback's owner lookup over the window server's list (the first entry with the number).
    static std::function<std::optional<std::int32_t>(std::uint32_t)> windowOwner(Platform::WindowServer &windowServer);
    // The fallback's backing image; none without a backing capture (the fallback then gives nothing).
    static std::function<std::optional<QImage>(std::uint32_t)> backingImage(Platform::WindowBackingCapture *backing);

    // At most `targetSize` points, aspect kept, at `scale` pixels per point (1 below 1); the
    // image's device pixel ratio is that scale. Nothing when neither path gives an image.
    QCoro::Task<std::optional<QImage>> capture(std::uint32_t windowID, std::int32_t processIdentifier, Size targetSize,
                                               double scale);
    // Refreshes the catalog when its snapshot is no longer fresh.
    QCoro::Task<> prepare();

    ScreenCaptureWindowCatalog &catalog() { return *m_catalog; }

private:
    Platform::ScreenCapture &m_capture;
    std::shared_ptr<ScreenCaptureWindowCatalog> m_catalog;
    WindowThumbnailFallbackCapture::Dependencies m_fallback;
};

} // namespace Vorazar
