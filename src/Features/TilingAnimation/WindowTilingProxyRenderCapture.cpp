/*
 * Adapts a proxy render capture to the tiling capture interface by forwarding calls down to it and
 * its frames and failures back up.
 */
#include "Features/TilingAnimation/WindowTilingProxyRenderCapture.h"

namespace Vorazar {

WindowTilingProxyRenderCapture::WindowTilingProxyRenderCapture(const Services &services)
    : m_capture(services.budget, services.scheduler, readinessDelay, services.coordinator, services.screenCapture,
                services.diagnostics)
{
    // onFrame is looked up at each delivery, so it may be set or replaced after construction.
    m_capture.onFrame = [this](const Frame &frame) {
        if (onFrame)
            onFrame(frame);
    };
    m_capture.onFailure = [this] {
        if (onFailure)
            onFailure();
    };
}

WindowTilingRenderCaptureFactory WindowTilingProxyRenderCapture::factory(const Services &services)
{
    // Copying the services copies references only, so the factory does not extend the lifetime of
    // what they refer to.
    return [services] { return std::make_unique<WindowTilingProxyRenderCapture>(services); };
}

void WindowTilingProxyRenderCapture::capture(const Platform::ContentFilter &filter, const Target &target, double scale,
                                             double deadline, std::function<bool()> isCurrent)
{
    m_capture.capture(filter, target, scale, deadline, std::move(isCurrent));
}

void WindowTilingProxyRenderCapture::invalidate() { m_capture.invalidate(); }

void WindowTilingProxyRenderCapture::stop()
{
    m_capture.stop();
    onFrame = nullptr;
    onFailure = nullptr;
}

} // namespace Vorazar
