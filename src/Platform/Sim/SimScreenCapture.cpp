/*
 * Simulates screen capture by drawing the Sim desktop's windows in flat colours, or a single
 * window with its set picture. Each request is recorded before anything can fail. Listings, images
 * and screenshots pass through admit(), which applies the scripted unavailability, gate, latency
 * and errors in that order, while copyWindowList() looks only at availability. Admitted captures
 * are drawn by render(), which reads the desktop as it is after those waits, not as it was when
 * the call was made.
 */
#include "Platform/Sim/SimScreenCapture.h"

#include "Platform/CaptureCanvas.h"
#include "Platform/CaptureExclusions.h"
#include "Platform/Sim/SimApplication.h"
#include "Platform/Sim/SimDesktop.h"
#include "Platform/Sim/SimWindowServer.h"
#include "Shared/Scheduler.h"

#include <QPainter>

#include <algorithm>

#include <cmath>

namespace Vorazar {

using Platform::CaptureError;

SimScreenCapture::SimScreenCapture(SimDesktop &desktop, Scheduler *scheduler,
                                   const Platform::CaptureExclusions *exclusions)
    : m_desktop(desktop)
    , m_scheduler(scheduler)
    , m_exclusions(exclusions)
{
}

QColor SimScreenCapture::windowColor(std::uint32_t windowNumber)
{
    // Spread neighbouring numbers over the hue circle; always opaque and never the desktop's.
    const int hue = int((windowNumber * 47u) % 360u);
    // Steps of 47 degrees give window 1 hue 47, window 2 hue 94 and window 8 hue 16 (376 wrapped).
    // Hues repeat after 360 numbers, so windows 1 and 361 look alike.
    return QColor::fromHsv(hue, 200, 220);
}

void SimScreenCapture::closeGate()
{
    // A gate already closed is kept, since replacing it would leave the calls waiting on the old
    // one out of openGate()'s reach.
    if (!m_gate)
        m_gate.emplace();
}

void SimScreenCapture::openGate()
{
    // The member is emptied before the waiters are released, so a capture started by one of them
    // does not wait on the gate just opened.
    if (auto gate = std::exchange(m_gate, std::nullopt))
        gate->resolve();
}

// Returns nothing when the call may go on, or the error it ends with. A call that ends as
// cancelled or unavailable takes no scripted error, since the queue is read last.
QCoro::Task<std::optional<CaptureError>> SimScreenCapture::admit(std::stop_token token)
{
    if (token.stop_requested())
        co_return CaptureError::cancelled;
    if (!m_available)
        co_return CaptureError::unavailable;
    if (m_gate) {
        // A local copy, because openGate() empties the member before this wait ends.
        const auto gate = *m_gate;
        if (!co_await gate.wait(token))
            co_return CaptureError::cancelled;
    }
    if (m_latency > 0 && m_scheduler) {
        // Once started, a capture runs to its end, unless the capture service itself goes.
        const Lifetime::Token alive = m_lifetime;
        co_await m_scheduler->sleep(m_latency);
        // The local token is asked before any member is touched, as the object may have been
        // destroyed during the sleep.
        if (alive.expired())
            co_return CaptureError::cancelled;
    }
    if (!m_errors.empty()) {
        const CaptureError error = m_errors.front();
        m_errors.pop_front();
        co_return error;
    }
    co_return std::nullopt;
}

QCoro::Task<Platform::CaptureResult<Platform::ShareableContent>>
SimScreenCapture::shareableContent(std::stop_token token)
{
    m_calls << SimCaptureCall{.kind = SimCaptureCall::Kind::listing};
    if (const auto error = co_await admit(token))
        co_return std::unexpected(*error);
    Platform::ShareableContent content;
    for (SimWindow *window : m_desktop.windowsFrontToBack()) {
        // Windows of terminated applications, unlisted windows and excluded windows are left out;
        // a window that is off screen is still listed, with isOnScreen false.
        if (window->application()->isTerminated() || m_unlisted.contains(window->windowNumber())
            || (m_exclusions && m_exclusions->contains(window->windowNumber())))
            continue;
        content.windows << Platform::ShareableWindow{.windowID = window->windowNumber(),
                                                     .ownerProcessIdentifier =
                                                         window->application()->processIdentifier(),
                                                     .title = window->state().title,
                                                     .frame = window->frame(),
                                                     .isOnScreen = window->isOnScreen(),
                                                     .layer = window->state().layer};
    }
    // A display without a display ID is listed under its Sim id.
    for (SimDisplay *display : m_desktop.displayList())
        content.displays << Platform::ShareableDisplay{.displayID = display->displayID().value_or(display->id()),
                                                       .frame = display->frame(),
                                                       .scale = display->config().scale,
                                                       .name = display->screen().localizedName};
    co_return content;
}

QCoro::Task<std::optional<QList<Platform::WindowServerWindow>>>
SimScreenCapture::copyWindowList(std::uint32_t options, std::uint32_t relativeToWindow)
{
    m_calls << SimCaptureCall{.kind = SimCaptureCall::Kind::windowList};
    if (!m_available)
        co_return std::nullopt;
    co_return SimWindowServer(m_desktop).copyWindowList(options, relativeToWindow);
}

Platform::CaptureResult<QImage> SimScreenCapture::render(const Platform::ContentFilter &filter,
                                                         const Platform::StreamConfiguration &configuration) const
{
    double scale = filter.pointPixelScale;
    // The negated comparison also catches NaN, for which scale > 0 is false.
    if (!(scale > 0) || !std::isfinite(scale))
        scale = 1;
    const Rect area = filter.contentRect();
    // Rounded up so a partial pixel is kept: 100.3 points at scale 2 is 200.6, which gives 201
    // pixels. An area without width or height fails below.
    const QSize pixels(int(std::ceil(area.width() * scale)), int(std::ceil(area.height() * scale)));
    if (pixels.isEmpty())
        return std::unexpected(CaptureError::failed);
    QImage content(pixels, QImage::Format_ARGB32_Premultiplied);
    if (filter.kind == Platform::ContentFilter::Kind::window) {
        SimWindow *window = m_desktop.window(filter.window.windowID);
        // A single window is drawn even when it is off screen or excluded; a missing or closed one
        // fails.
        if (!window || window->isClosed())
            return std::unexpected(CaptureError::windowNotFound);
        // A translucent window keeps its alpha, as its own still would.
        QColor color = windowColor(filter.window.windowID);
        color.setAlphaF(float(std::clamp(window->state().alpha, 0.0, 1.0)));
        content.fill(color);
        if (!window->state().picture.isNull()) {
            // The window's own picture over its whole still.
            QPainter painter(&content);
            painter.drawImage(QRectF(content.rect()), window->state().picture);
        }
    } else {
        content.fill(QColor::fromRgba(desktopColor));
        QPainter painter(&content);
        const auto windows = m_desktop.windowsFrontToBack();
        // Drawn from back to front, so nearer windows cover those behind them.
        for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
            SimWindow *window = *it;
            const std::uint32_t number = window->windowNumber();
            if (!window->isOnScreen() || filter.excludedWindows.contains(number)
                || (m_exclusions && m_exclusions->contains(number)))
                continue;
            // Shifted to the area's origin and then scaled: a window at x 150 in an area starting
            // at x 100 is drawn from pixel 100 at scale 2.
            const Rect frame = window->frame().offsetBy(-area.minX(), -area.minY());
            painter.fillRect(
                QRectF(frame.minX() * scale, frame.minY() * scale, frame.width() * scale, frame.height() * scale),
                windowColor(number));
        }
    }
    auto image = Platform::CaptureCanvas::render(content, scale, configuration);
    if (!image)
        return std::unexpected(CaptureError::failed);
    return std::move(*image);
}

QCoro::Task<Platform::CaptureResult<QImage>> SimScreenCapture::captureImage(Platform::ContentFilter filter,
                                                                            Platform::StreamConfiguration configuration,
                                                                            Platform::CapturePriority priority,
                                                                            std::stop_token token)
{
    m_calls << SimCaptureCall{
        .kind = SimCaptureCall::Kind::image, .filter = filter, .configuration = configuration, .priority = priority};
    if (const auto error = co_await admit(token))
        co_return std::unexpected(*error);
    // Checked after admit(), so a scripted error wins over the missing image.
    if (m_missingImages)
        co_return std::unexpected(CaptureError::missingImage);
    co_return render(filter, configuration);
}

QCoro::Task<Platform::CaptureResult<Platform::ScreenshotOutput>>
SimScreenCapture::captureScreenshot(Platform::ContentFilter filter, Platform::ScreenshotConfiguration configuration,
                                    Platform::CapturePriority priority, std::stop_token token)
{
    m_calls << SimCaptureCall{
        .kind = SimCaptureCall::Kind::screenshot, .filter = filter, .screenshot = configuration, .priority = priority};
    // Checked ahead of admit(), so an unsupported screenshot fails at once, without waiting at the
    // gate or using up a scripted error.
    if (!m_screenshots)
        co_return std::unexpected(CaptureError::unavailable);
    if (const auto error = co_await admit(token))
        co_return std::unexpected(*error);
    // Here a missing image is a success with an empty output, where captureImage() reports an
    // error.
    if (m_missingImages)
        co_return Platform::ScreenshotOutput{};
    // A screenshot keeps the content's proportions inside its size.
    Platform::StreamConfiguration stream;
    stream.width = configuration.width;
    stream.height = configuration.height;
    stream.sourceRect = configuration.sourceRect;
    stream.scalesToFit = true;
    auto image = render(filter, stream);
    if (!image)
        co_return std::unexpected(image.error());
    co_return Platform::ScreenshotOutput{std::move(*image)};
}

} // namespace Vorazar
