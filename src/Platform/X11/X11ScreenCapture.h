#pragma once

#include "Platform/ScreenCapture.h"

#include <chrono>
#include <memory>

class QObject;

namespace Vorazar {

class X11CaptureSession;
class X11Connection;

namespace Platform {
class CaptureExclusions;
}

// Screen capture over Composite on two worker threads, each with a connection of its own, so a
// window still and a display still run side by side. User-initiated jobs go before utility
// jobs; a job whose token stopped before it started ends as cancelled.
//
// A window still is a fresh pixmap of the window manager's frame window (the listing's outer
// frame). Where the server makes pixmaps over shared memory, RENDER copies the pixels into one
// of 32 bits with every pad byte opaque, and the image is made over that memory as it is;
// else they are read through MIT-SHM (the pad bytes then set here), else with GetImage. What a
// still learned of a window (its chain up to the frame, the area read) is kept while the events
// of the worker's own connection, taken on the worker's thread, say nothing changed it: a still
// of such a window then asks the server for the pixels alone. An idle worker takes those events
// as they come.
//
// A display still reads the root while no compositing manager runs and no excluded window shows
// over the area; otherwise the server composes it with RENDER from the root background and every other viewable
// top-level window, bottom to top, and it is read back once. The listing is the window manager's
// stacking list, front to back, with owners from X-Resource and the RandR monitors. Without
// Composite 0.2 nothing can be captured (unavailable). Screenshots do not exist here.
class X11ScreenCapture final : public Platform::ScreenCapture {
public:
    struct Options {
        QString displayName; // empty: $DISPLAY
        bool useSharedMemory = true; // off: GetImage only
        // A worker idle this long gives back the shared memory beyond what a display still needs.
        std::chrono::milliseconds idleRelease{5000};
    };

    // Nothing connects before start().
    X11ScreenCapture(Options options, const Platform::CaptureExclusions *exclusions = nullptr);
    ~X11ScreenCapture() override;

    // Opens the workers' connections and probes the extensions; false when one cannot connect.
    bool start();
    // Ends the workers; queued jobs end as cancelled. Every request still waiting is answered
    // before it returns. Safe to call twice.
    void stop();

    // Composite 0.2 or later on the display (known after start()).
    bool isAvailable() const override;
    QCoro::Task<Platform::CaptureResult<Platform::ShareableContent>> shareableContent(std::stop_token token) override;
    QCoro::Task<Platform::CaptureResult<QImage>> captureImage(Platform::ContentFilter filter,
                                                              Platform::StreamConfiguration configuration,
                                                              Platform::CapturePriority priority,
                                                              std::stop_token token) override;
    // The window server's list (as X11WindowServer reads it), read on the worker through a
    // second connection of its own, opened on first use.
    QCoro::Task<std::optional<QList<Platform::WindowServerWindow>>>
    copyWindowList(std::uint32_t options, std::uint32_t relativeToWindow) override;
    bool supportsScreenshots() const override { return false; }
    // An unmapped window has no contents to capture.
    bool capturesOffScreenWindows() const override { return false; }
    // A still reads the frame's own pixmap: a compositing manager's shadow is never in it.
    bool windowStillsCarryShadows() const override { return false; }
    QCoro::Task<Platform::CaptureResult<Platform::ScreenshotOutput>>
    captureScreenshot(Platform::ContentFilter filter, Platform::ScreenshotConfiguration configuration,
                      Platform::CapturePriority priority, std::stop_token token) override;

    // Whether the display offers Composite 0.2 or later; one short-lived connection.
    static bool compositeAvailable(const QString &displayName);
    // The same asked over an open connection (one round trip).
    static bool compositeAvailable(X11Connection &connection);

    class Worker;

private:
    Options m_options;
    const Platform::CaptureExclusions *m_exclusions;
    std::unique_ptr<QObject> m_mainContext;
    std::shared_ptr<Worker> m_worker;
};

// Stills taken on the calling thread through a connection of its own, as a display stream's
// thread takes them; the same reads as X11ScreenCapture's.
class X11DisplayStills {
public:
    // Nothing when the display cannot be reached.
    static std::unique_ptr<X11DisplayStills> open(const QString &displayName, bool useSharedMemory = true,
                                                  const Platform::CaptureExclusions *exclusions = nullptr);
    ~X11DisplayStills();

    Platform::CaptureResult<QImage> capture(const Platform::ContentFilter &filter,
                                            const Platform::StreamConfiguration &configuration);

private:
    explicit X11DisplayStills(std::unique_ptr<X11CaptureSession> session);
    std::unique_ptr<X11CaptureSession> m_session;
};

} // namespace Vorazar
