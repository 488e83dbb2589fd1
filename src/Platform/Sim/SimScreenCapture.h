#pragma once

#include "Platform/ScreenCapture.h"
#include "Shared/Completion.h"
#include "Shared/Lifetime.h"

#include <QColor>
#include <QList>
#include <QSet>

#include <deque>
#include <memory>
#include <optional>

namespace Vorazar {

class Scheduler;
class SimDesktop;

namespace Platform {
class CaptureExclusions;
}

// One call the Sim capture received, in order.
struct SimCaptureCall {
    enum class Kind { listing, image, screenshot, windowList };

    Kind kind = Kind::listing;
    Platform::ContentFilter filter;
    Platform::StreamConfiguration configuration;
    Platform::ScreenshotConfiguration screenshot;
    Platform::CapturePriority priority = Platform::CapturePriority::userInitiated;
};

// Screen capture on the Sim desktop. Every window is drawn as one colour chosen by its number
// (windowColor(); a window's own still with the window's alpha, or its picture when it has one), over a desktop of desktopColor; a display still draws the on-screen windows
// back to front, less the filter's and the exclusion set's windows. Tests script latency
// (needs a scheduler), errors, missing images and a gate that holds captures until opened, and
// read the call log. Screenshots are off unless switched on.
class SimScreenCapture final : public Platform::ScreenCapture {
public:
    static constexpr QRgb desktopColor = 0xff202830;

    SimScreenCapture(SimDesktop &desktop, Scheduler *scheduler = nullptr,
                     const Platform::CaptureExclusions *exclusions = nullptr);

    static QColor windowColor(std::uint32_t windowNumber);

    bool isAvailable() const override { return m_available; }
    QCoro::Task<Platform::CaptureResult<Platform::ShareableContent>> shareableContent(std::stop_token token) override;
    QCoro::Task<Platform::CaptureResult<QImage>> captureImage(Platform::ContentFilter filter,
                                                              Platform::StreamConfiguration configuration,
                                                              Platform::CapturePriority priority,
                                                              std::stop_token token) override;
    // The Sim window server's list, at once; scripted errors, latency and the gate are the stills'.
    QCoro::Task<std::optional<QList<Platform::WindowServerWindow>>>
    copyWindowList(std::uint32_t options, std::uint32_t relativeToWindow) override;
    bool supportsScreenshots() const override { return m_screenshots; }
    bool capturesOffScreenWindows() const override { return m_capturesOffScreen; }
    QCoro::Task<Platform::CaptureResult<Platform::ScreenshotOutput>>
    captureScreenshot(Platform::ContentFilter filter, Platform::ScreenshotConfiguration configuration,
                      Platform::CapturePriority priority, std::stop_token token) override;

    // Switches and scripts.
    void setAvailable(bool available) { m_available = available; }
    void setScreenshotsSupported(bool supported) { m_screenshots = supported; }
    void setLatency(double seconds) { m_latency = seconds; }
    // Each error fails one later call (listing or still), in order.
    void failNext(Platform::CaptureError error) { m_errors.push_back(error); }
    // Stills come back without an image (missingImage; screenshots without their standard image).
    void setMissingImages(bool missing) { m_missingImages = missing; }
    // Off: a window listed off screen has no image to capture, as on X11.
    void setCapturesOffScreenWindows(bool captures) { m_capturesOffScreen = captures; }
    // Left out of listings only, as the system leaves out some windows; stills still work.
    void setUnlisted(std::uint32_t windowNumber, bool unlisted = true)
    {
        if (unlisted)
            m_unlisted.insert(windowNumber);
        else
            m_unlisted.remove(windowNumber);
    }
    // Closed: calls wait until it opens again.
    void closeGate();
    void openGate();

    const QList<SimCaptureCall> &calls() const { return m_calls; }
    void clearCalls() { m_calls.clear(); }

private:
    QCoro::Task<std::optional<Platform::CaptureError>> admit(std::stop_token token);
    Platform::CaptureResult<QImage> render(const Platform::ContentFilter &filter,
                                           const Platform::StreamConfiguration &configuration) const;

    SimDesktop &m_desktop;
    Scheduler *m_scheduler = nullptr;
    const Platform::CaptureExclusions *m_exclusions = nullptr;
    bool m_available = true;
    bool m_screenshots = false;
    double m_latency = 0;
    bool m_missingImages = false;
    bool m_capturesOffScreen = true;
    std::deque<Platform::CaptureError> m_errors;
    std::optional<Completion<>> m_gate;
    QList<SimCaptureCall> m_calls;
    QSet<std::uint32_t> m_unlisted;
    Lifetime m_lifetime;
};

} // namespace Vorazar
