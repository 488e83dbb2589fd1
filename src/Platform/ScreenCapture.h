#pragma once

#include "Platform/WindowServer.h"
#include "Shared/Geometry.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QList>
#include <QString>

#include <cstdint>
#include <expected>
#include <optional>
#include <stop_token>

namespace Vorazar::Platform {

// One window of a shareable-content listing. Frames are in the accessibility space (origin at
// the top left of the primary display, y down), in points.
struct ShareableWindow {
    std::uint32_t windowID = 0;
    // The owning process; 0 when the platform cannot name it.
    std::int32_t ownerProcessIdentifier = 0;
    QString title;
    Rect frame;
    bool isOnScreen = false;
    std::int64_t layer = 0;

    bool operator==(const ShareableWindow &) const = default;
};

struct ShareableDisplay {
    std::uint32_t displayID = 0;
    // Accessibility space, points.
    Rect frame;
    // Pixels per point.
    double scale = 1;
    // The name the desktop gives the monitor (on X11 its RandR monitor's), as Displays names it;
    // empty where it has none.
    QString name;

    bool operator==(const ShareableDisplay &) const = default;
};

// What can be captured: windows front to back (off-screen ones too) and displays.
struct ShareableContent {
    QList<ShareableWindow> windows;
    QList<ShareableDisplay> displays;

    bool operator==(const ShareableContent &) const = default;
};

// What one capture shows: a window alone (independent of what covers it), or a display
// without some windows.
struct ContentFilter {
    enum class Kind { window, display };

    Kind kind = Kind::window;
    ShareableWindow window;
    ShareableDisplay display;
    QList<std::uint32_t> excludedWindows;
    // Pixels per point of the content; 0 when unknown.
    double pointPixelScale = 1;

    static ContentFilter desktopIndependentWindow(const ShareableWindow &window, double pointPixelScale);
    static ContentFilter displayExcludingWindows(const ShareableDisplay &display, QList<std::uint32_t> excluded);
    // The content's frame in points: the window's frame, or the display's.
    Rect contentRect() const;

    bool operator==(const ContentFilter &) const = default;
};

// The settings of one capture. Width and height are pixels; optional fields left empty keep
// the platform's default.
struct StreamConfiguration {
    int width = 1;
    int height = 1;
    int queueDepth = 3;
    bool showsCursor = true;
    bool capturesAudio = false;
    // 0 automatic, 1 best, 2 nominal.
    int captureResolution = 0;
    std::optional<bool> includeChildWindows;
    bool ignoreShadowsSingleWindow = false;
    bool ignoreGlobalClipSingleWindow = false;
    bool ignoreShadowsDisplay = false;
    bool ignoreGlobalClipDisplay = false;
    // True: the content is scaled to width x height. False: it keeps the filter's scale, centred
    // in a canvas of that size with a transparent margin, and clipped to it.
    bool scalesToFit = false;
    // With scalesToFit: scaled by one factor and centred, else stretched.
    bool preservesAspectRatio = true;
    bool shouldBeOpaque = true;
    // Part of the content to capture, in content-local points; null: all of it.
    Rect sourceRect = Rect::null();

    bool operator==(const StreamConfiguration &) const = default;
};

// The settings of a one-shot screenshot (the newer capture call).
struct ScreenshotConfiguration {
    int width = 1;
    int height = 1;
    bool showsCursor = false;
    Rect sourceRect = Rect::null();
    std::optional<bool> includeChildWindows;
    bool ignoreShadows = false;
    bool ignoreClipping = false;
    // 0: standard dynamic range only.
    int dynamicRange = 0;
    int displayIntent = 1;

    bool operator==(const ScreenshotConfiguration &) const = default;
};

// A screenshot's images; the standard-dynamic-range one may be missing.
struct ScreenshotOutput {
    std::optional<QImage> sdrImage;
};

enum class CaptureError {
    cancelled,
    // The platform cannot capture at all (no permission, no Composite extension).
    unavailable,
    windowNotFound,
    displayNotFound,
    // The capture call came back without an image.
    missingImage,
    // The platform failed the capture (a protocol error, a broken connection, a bad size).
    failed,
};
QString toString(CaptureError error);
// A sentence for the user.
QString description(CaptureError error);

// Who waits for a capture: user-initiated work (animations) goes before utility work
// (thumbnails).
enum class CapturePriority { userInitiated, utility };

template <typename T>
using CaptureResult = std::expected<T, CaptureError>;

// Screen capture: the listing of what can be captured and single stills. Calls are made and
// awaited on the main thread; the work may run elsewhere. A token stopped before the work
// starts ends it as cancelled; once started a still runs to its end.
class ScreenCapture {
public:
    virtual ~ScreenCapture() = default;

    // Whether captures can work at all; callable from any thread.
    virtual bool isAvailable() const = 0;

    virtual QCoro::Task<CaptureResult<ShareableContent>> shareableContent(std::stop_token token = {}) = 0;

    // One still of the filter's content with the configuration.
    virtual QCoro::Task<CaptureResult<QImage>> captureImage(ContentFilter filter, StreamConfiguration configuration,
                                                            CapturePriority priority = CapturePriority::userInitiated,
                                                            std::stop_token token = {}) = 0;

    // The window server's list as WindowServer::copyWindowList gives it, read where the stills
    // are taken, never on the calling thread. Absent when it cannot be read; a platform without
    // such a read answers absent.
    virtual QCoro::Task<std::optional<QList<WindowServerWindow>>> copyWindowList(std::uint32_t options,
                                                                                 std::uint32_t relativeToWindow)
    {
        (void)options;
        (void)relativeToWindow;
        co_return std::nullopt;
    }

    // Whether the screenshot call exists; without it captureScreenshot answers unavailable.
    virtual bool supportsScreenshots() const = 0;
    // Whether a window listed off screen (minimized, on another desktop) still has an image.
    virtual bool capturesOffScreenWindows() const { return true; }
    // Whether a window still carries the shadow the system draws around the window (a margin is
    // then asked for it); without one the still is the window's frame alone.
    virtual bool windowStillsCarryShadows() const { return true; }
    virtual QCoro::Task<CaptureResult<ScreenshotOutput>>
    captureScreenshot(ContentFilter filter, ScreenshotConfiguration configuration,
                      CapturePriority priority = CapturePriority::userInitiated, std::stop_token token = {}) = 0;
};

} // namespace Vorazar::Platform
