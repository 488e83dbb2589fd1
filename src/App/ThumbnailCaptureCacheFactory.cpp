/*
 * Assembles window image capture from platform references and shared helpers. One function builds
 * the system capture with its catalog and fallback, and the others wrap such a capture in
 * callbacks for the thumbnail cache or the full preview capturer. The overloads that take platform
 * objects build a capture first and then call the shorter ones, so both routes end in the same
 * wiring.
 */
#include "App/ThumbnailCaptureCacheFactory.h"

#include "Core/Capture/ScreenCaptureWindowCatalog.h"
#include "Core/Capture/ScreenRecordingAccess.h"
#include "Core/Capture/WindowThumbnailSystemCapture.h"
#include "Core/Previews/WindowFullPreviewCapture.h"
#include "Shared/Clock.h"
#include "Core/Windows/WindowThumbnailCaptureCache.h"

namespace Vorazar {

std::shared_ptr<WindowThumbnailSystemCapture>
makeWindowThumbnailSystemCapture(Platform::ScreenCapture &capture, Platform::WindowServer &windowServer,
                                 Platform::WindowBackingCapture *backingCapture,
                                 std::shared_ptr<ScreenRecordingAccess> access, const Clock &clock)
{
    auto catalog = std::make_shared<ScreenCaptureWindowCatalog>(capture, clock);
    // The permission callback holds its own copy of the shared pointer, so the access object lives
    // as long as the fallback keeps the callback. Permission is asked at each call and not once
    // here. The pointer is dereferenced without a check, so it must not be null.
    WindowThumbnailFallbackCapture::Dependencies fallback{
        .hasPermission = [access] { return access->isGranted(); },
        .windowOwner = WindowThumbnailSystemCapture::windowOwner(windowServer),
        .backingImage = WindowThumbnailSystemCapture::backingImage(backingCapture)};
    return std::make_shared<WindowThumbnailSystemCapture>(capture, std::move(catalog), std::move(fallback));
}

std::shared_ptr<WindowFullPreviewCapture>
makeFullPreviewCapture(std::shared_ptr<WindowThumbnailSystemCapture> system,
                       std::shared_ptr<ScreenCaptureActivityCoordinator> coordinator, const Clock &clock)
{
    // The lambda's copy of the shared pointer keeps the system capture alive for as long as the
    // capturer holds the callback, even if the caller lets go of its own.
    return std::make_shared<WindowFullPreviewCapture>(
        [system](std::uint32_t windowID, std::int32_t processIdentifier, Size maximumSize, double scale) {
            return system->capture(windowID, processIdentifier, maximumSize, scale);
        },
        std::move(coordinator), WindowFullPreviewCapture::defaultMaximumCacheEntries,
        WindowFullPreviewCapture::defaultMaximumCacheCost, [&clock] { return clock.uptime(); });
}

std::shared_ptr<WindowFullPreviewCapture>
makeFullPreviewCapture(Platform::ScreenCapture &capture, Platform::WindowServer &windowServer,
                       Platform::WindowBackingCapture *backingCapture,
                       std::shared_ptr<ScreenCaptureActivityCoordinator> coordinator,
                       std::shared_ptr<ScreenRecordingAccess> access, const Clock &clock)
{
    // The capture made here is not handed back, so no thumbnail cache can share it or its window
    // catalog.
    return makeFullPreviewCapture(
        makeWindowThumbnailSystemCapture(capture, windowServer, backingCapture, std::move(access), clock),
        std::move(coordinator), clock);
}

std::shared_ptr<WindowThumbnailCaptureCache>
makeThumbnailCaptureCache(std::shared_ptr<WindowThumbnailSystemCapture> system,
                          std::shared_ptr<ScreenCaptureActivityCoordinator> coordinator, const Clock &clock)
{
    // Both callbacks hold the same system capture, so prepare() and capture() act on one object,
    // which stays alive until the cache has dropped both.
    return std::make_shared<WindowThumbnailCaptureCache>(
        [system](std::uint32_t windowID, std::int32_t processIdentifier, Size targetSize, double scale) {
            return system->capture(windowID, processIdentifier, targetSize, scale);
        },
        [system] { return system->prepare(); }, std::move(coordinator), clock);
}

std::shared_ptr<WindowThumbnailCaptureCache>
makeThumbnailCaptureCache(Platform::ScreenCapture &capture, Platform::WindowServer &windowServer,
                          Platform::WindowBackingCapture *backingCapture,
                          std::shared_ptr<ScreenCaptureActivityCoordinator> coordinator,
                          std::shared_ptr<ScreenRecordingAccess> access, const Clock &clock)
{
    // Only the capture is private to this cache. The coordinator is passed through, so arbitration
    // is still shared with whoever else holds it.
    return makeThumbnailCaptureCache(
        makeWindowThumbnailSystemCapture(capture, windowServer, backingCapture, std::move(access), clock),
        std::move(coordinator), clock);
}

} // namespace Vorazar
