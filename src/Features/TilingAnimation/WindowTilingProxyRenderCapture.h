#pragma once

#include "Features/TilingAnimation/WindowTilingRenderCapture.h"

namespace Vorazar {

class RenderCaptureDiagnosticsInterface;
class Scheduler;
class ScreenCaptureActivityCoordinator;
class WindowProxyRenderCaptureBudget;

// A tiling proxy's live captures through the proxy animation's render capture: the same budget,
// readiness, deadline and checks as a proxy session's.
class WindowTilingProxyRenderCapture final : public WindowTilingRenderCapture {
public:
    // What every capture of a staging shares; the references must outlive its stages.
    struct Services {
        WindowProxyRenderCaptureBudget &budget;
        Scheduler &scheduler;
        ScreenCaptureActivityCoordinator &coordinator;
        Platform::ScreenCapture &screenCapture;
        RenderCaptureDiagnosticsInterface &diagnostics;
    };

    static constexpr double readinessDelay = 1.0 / 30;

    explicit WindowTilingProxyRenderCapture(const Services &services);

    // One capture per proxy over the services.
    static WindowTilingRenderCaptureFactory factory(const Services &services);

    void capture(const Platform::ContentFilter &filter, const Target &target, double scale, double deadline,
                 std::function<bool()> isCurrent) override;
    void invalidate() override;
    void stop() override;

    const WindowProxyRenderCapture &renderCapture() const { return m_capture; }

private:
    WindowProxyRenderCapture m_capture;
};

} // namespace Vorazar
