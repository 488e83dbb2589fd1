#pragma once

#include <memory>

namespace Vorazar {

class Clock;
class ScreenCaptureActivityCoordinator;
class ScreenRecordingAccess;
class WindowFullPreviewCapture;
class WindowThumbnailCaptureCache;

namespace Platform {
class ScreenCapture;
class WindowBackingCapture;
class WindowServer;
} // namespace Platform

// The application's thumbnail cache: system captures through the capture platform with one
// window catalog, the backing-store fallback where the platform has one (owners from the window
// server's list, permission from the access object), arbitrated by the coordinator. Every
// reference must outlive the cache and its captures.
std::shared_ptr<WindowThumbnailCaptureCache>
makeThumbnailCaptureCache(Platform::ScreenCapture &capture, Platform::WindowServer &windowServer,
                          Platform::WindowBackingCapture *backingCapture,
                          std::shared_ptr<ScreenCaptureActivityCoordinator> coordinator,
                          std::shared_ptr<ScreenRecordingAccess> access, const Clock &clock);

// The application's one full-size capturer over the same system capture (with a catalog of its
// own), arbitrated by the same coordinator; the same lifetime rules.
std::shared_ptr<WindowFullPreviewCapture>
makeFullPreviewCapture(Platform::ScreenCapture &capture, Platform::WindowServer &windowServer,
                       Platform::WindowBackingCapture *backingCapture,
                       std::shared_ptr<ScreenCaptureActivityCoordinator> coordinator,
                       std::shared_ptr<ScreenRecordingAccess> access, const Clock &clock);

} // namespace Vorazar
