#include "App/ThumbnailCaptureCacheFactory.h"

#include "Core/Capture/ScreenCaptureWindowCatalog.h"
#include "Core/Capture/ScreenRecordingAccess.h"
#include "Core/Capture/WindowThumbnailSystemCapture.h"
#include "Core/Windows/WindowThumbnailCaptureCache.h"

namespace Vorazar {

std::shared_ptr<WindowThumbnailCaptureCache>
makeThumbnailCaptureCache(Platform::ScreenCapture &capture, Platform::WindowServer &windowServer,
                          Platform::WindowBackingCapture *backingCapture,
                          std::shared_ptr<ScreenCaptureActivityCoordinator> coordinator,
                          std::shared_ptr<ScreenRecordingAccess> access, const Clock &clock)
{
    auto catalog = std::make_shared<ScreenCaptureWindowCatalog>(capture, clock);
    WindowThumbnailFallbackCapture::Dependencies fallback{
        .hasPermission = [access] { return access->isGranted(); },
        .windowOwner = WindowThumbnailSystemCapture::windowOwner(windowServer),
        .backingImage = WindowThumbnailSystemCapture::backingImage(backingCapture)};
    const auto system = std::make_shared<WindowThumbnailSystemCapture>(capture, std::move(catalog), std::move(fallback));
    return std::make_shared<WindowThumbnailCaptureCache>(
        [system](std::uint32_t windowID, std::int32_t processIdentifier, Size targetSize, double scale) {
            return system->capture(windowID, processIdentifier, targetSize, scale);
        },
        [system] { return system->prepare(); }, std::move(coordinator), clock);
}

} // namespace Vorazar
