/*
 * Captures a window's thumbnail in two stages: a still of the window found in the shared catalog,
 * then the backing-store fallback when the lookup, the visibility check or the still gives nothing
 * usable. The two static functions build callbacks for that fallback from the window server and
 * the backing capture. The catalog links separate captures: a failed still invalidates it for the
 * next lookup, and prepare() can bring it up to date beforehand.
 */
#include "Core/Capture/WindowThumbnailSystemCapture.h"

#include "Core/Capture/ScreenCaptureStillConfiguration.h"
#include "Core/Capture/ScreenCaptureWindowCatalog.h"
#include "Core/Capture/ThumbnailPixels.h"
#include "Core/Capture/ThumbnailSizing.h"
#include "Platform/ScreenCapture.h"
#include "Platform/WindowBackingCapture.h"
#include "Platform/WindowServer.h"

namespace Vorazar {

WindowThumbnailSystemCapture::WindowThumbnailSystemCapture(Platform::ScreenCapture &capture,
                                                           std::shared_ptr<ScreenCaptureWindowCatalog> catalog,
                                                           WindowThumbnailFallbackCapture::Dependencies fallback)
    : m_capture(capture)
    , m_catalog(std::move(catalog))
    , m_fallback(std::move(fallback))
{
}

std::function<std::optional<std::int32_t>(std::uint32_t)>
WindowThumbnailSystemCapture::windowOwner(Platform::WindowServer &windowServer)
{
    // The window server is held by reference and must outlive the returned function. Each call
    // copies the list anew, so the fallback's second owner check can notice a change since the
    // first.
    return [&windowServer](std::uint32_t windowID) -> std::optional<std::int32_t> {
        const auto windows = windowServer.copyWindowList(Platform::WindowListOption::all, 0);
        if (!windows)
            return std::nullopt;
        for (const auto &window : *windows) {
            // An entry without a number or an owner is passed over and the search goes on.
            if (window.number && *window.number == std::int64_t(windowID) && window.ownerProcessIdentifier)
                return std::int32_t(*window.ownerProcessIdentifier);
        }
        return std::nullopt;
    };
}

std::function<std::optional<QImage>(std::uint32_t)>
WindowThumbnailSystemCapture::backingImage(Platform::WindowBackingCapture *backing)
{
    // The empty function is what the fallback tests for before it does anything else.
    if (!backing)
        return {};
    return [backing](std::uint32_t windowID) { return backing->backingImage(windowID); };
}

QCoro::Task<std::optional<QImage>> WindowThumbnailSystemCapture::capture(std::uint32_t windowID,
                                                                         std::int32_t processIdentifier,
                                                                         Size targetSize, double scale)
{
    // Held for the whole capture: the catalog outlives a capture whose owner went away.
    const auto catalog = m_catalog;
    auto lookup = catalog->window(windowID, processIdentifier);
    const std::optional<Platform::ShareableWindow> window = co_await lookup;
    // A window the platform cannot show off screen goes to the fallback; the listing is right.
    if (window && (window->isOnScreen || m_capture.capturesOffScreenWindows())) {
        // A 1600 x 1000 window with a 400 x 400 target gives 400 x 250 points, and at scale 2 a
        // still of 800 x 500 pixels. When no size can be worked out, the whole target is used.
        const Size points = ThumbnailSizing::targetSize(window->frame.size, targetSize).value_or(targetSize);
        const double pixelScale = ThumbnailPixels::scale(scale);
        const int width = ThumbnailPixels::truncated(points.width, pixelScale);
        const int height = ThumbnailPixels::truncated(points.height, pixelScale);
        auto still = m_capture.captureImage(Platform::ContentFilter::desktopIndependentWindow(*window, pixelScale),
                                            ScreenCaptureStillConfiguration::makeWindowPreview(width, height),
                                            Platform::CapturePriority::utility);
        Platform::CaptureResult<QImage> image = co_await still;
        // A null image counts as a failure, just like an error.
        if (image && !image->isNull()) {
            image->setDevicePixelRatio(pixelScale);
            co_return std::move(*image);
        }
        // The listing may be stale: the next lookup lists the windows again.
        catalog->invalidate();
    }
    co_return WindowThumbnailFallbackCapture::capture(windowID, processIdentifier, targetSize, scale, m_fallback);
}

QCoro::Task<> WindowThumbnailSystemCapture::prepare()
{
    // The local copy keeps the catalog alive across the wait, even if this object is destroyed
    // meanwhile.
    const auto catalog = m_catalog;
    auto preparation = catalog->prepare();
    co_await preparation;
}

} // namespace Vorazar
