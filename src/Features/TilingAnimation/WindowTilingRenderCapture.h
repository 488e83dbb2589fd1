#pragma once

#include "Features/Animations/Proxy/WindowProxyRenderCapture.h"
#include "Platform/ScreenCapture.h"

#include <functional>
#include <memory>

namespace Vorazar {

// Repeated live captures of one window for a tiling stage's proxy: a request is sized to the
// landed frame and answered through onFrame or onFailure. Main thread only.
class WindowTilingRenderCapture {
public:
    using Target = WindowProxyRenderCaptureTarget;
    using Frame = WindowProxyRenderCapture::Frame;

    virtual ~WindowTilingRenderCapture() = default;

    // One live capture of the target, given up at the deadline (uptime seconds).
    virtual void capture(const Platform::ContentFilter &filter, const Target &target, double scale, double deadline,
                         std::function<bool()> isCurrent) = 0;
    // Frames of earlier requests are ignored from now on.
    virtual void invalidate() = 0;
    // For good; the callbacks are dropped. Twice is harmless.
    virtual void stop() = 0;

    std::function<void(const Frame &)> onFrame;
    std::function<void()> onFailure;
};

// Makes one capture per proxy.
using WindowTilingRenderCaptureFactory = std::function<std::unique_ptr<WindowTilingRenderCapture>()>;

// For stages built without live captures: every request is refused at once as a missed capture,
// so the proxy keeps its still and the reveal fades over the redraw duration. Holds nothing.
class WindowTilingRenderCaptureStandIn final : public WindowTilingRenderCapture {
public:
    void capture(const Platform::ContentFilter &, const Target &, double, double, std::function<bool()>) override
    {
        if (!m_stopped && onFailure)
            onFailure();
    }
    void invalidate() override {}
    void stop() override
    {
        m_stopped = true;
        onFrame = nullptr;
        onFailure = nullptr;
    }

private:
    bool m_stopped = false;
};

} // namespace Vorazar
