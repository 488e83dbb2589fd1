#pragma once

#include <memory>

namespace Vorazar {

class Clock;
class ScreenCaptureActivityCoordinator;
class ScreenRecordingAccess;
class WindowFullPreviewCapture;
class WindowThumbnailCaptureCache;
class WindowThumbnailSystemCapture;

namespace Platform {
class ScreenCapture;
class WindowBackingCapture;
class WindowServer;
} // namespace Platform

// The system capture of window stills: the capture platform with one window catalog, the
// backing-store fallback where the platform has one (owners from the window server's list,
// permission from the access object). The application makes one and shares it, so that the
// thumbnails and the full previews list the windows once. Every reference must outlive it.
std::shared_ptr<WindowThumbnailSystemCapture>
makeWindowThumbnailSystemCapture(Platform::ScreenCapture &capture, Platform::WindowServer &windowServer,
                                 Platform::WindowBackingCapture *backingCapture,
                                 std::shared_ptr<ScreenRecordingAccess> access, const Clock &clock);

// The application's thumbnail cache over the system capture, arbitrated by the coordinator.
// The clock must outlive the cache and its captures.
std::shared_ptr<WindowThumbnailCaptureCache>
makeThumbnailCaptureCache(std::shared_ptr<WindowThumbnailSystemCapture> system,
                          std::shared_ptr<ScreenCaptureActivityCoordinator> coordinator, const Clock &clock);
// The same over a system capture of its own.
std::shared_ptr<WindowThumbnailCaptureCache>
makeThumbnailCaptureCache(Platform::ScreenCapture &capture, Platform::WindowServer &windowServer,
                          Platform::WindowBackingCapture *backingCapture,
                          std::shared_ptr<ScreenCaptureActivityCoordinator> coordinator,
                          std::shared_ptr<ScreenRecordingAccess> access, const Clock &clock);

// The application's one full-size capturer over the system capture, arbitrated by the same
// coordinator; the same lifetime rules.
std::shared_ptr<WindowFullPreviewCapture>
makeFullPreviewCapture(std::shared_ptr<WindowThumbnailSystemCapture> system,
                       std::shared_ptr<ScreenCaptureActivityCoordinator> coordinator, const Clock &clock);
// The same over a system capture of its own.
std::shared_ptr<WindowFullPreviewCapture>
makeFullPreviewCapture(Platform::ScreenCapture &capture, Platform::WindowServer &windowServer,
                       Platform::WindowBackingCapture *backingCapture,
                       std::shared_ptr<ScreenCaptureActivityCoordinator> coordinator,
                       std::shared_ptr<ScreenRecordingAccess> access, const Clock &clock);

} // namespace Vorazar
