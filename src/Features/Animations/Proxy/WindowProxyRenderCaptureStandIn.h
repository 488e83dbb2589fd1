#pragma once

#include "Features/Animations/Proxy/WindowProxyRenderFreshness.h"
#include "Features/Animations/Proxy/WindowProxyRenderHandoff.h"

namespace Vorazar {

// Takes the place of the live capture of the window at its destination until live renders
// exist: it captures nothing and holds no request, so a session only starts and stops it.
class WindowProxyRenderCaptureStandIn {
public:
    // Drops pending work; there is none.
    void invalidate() {}
    // Stops the capture for good.
    void stop() { m_stopped = true; }
    bool isStopped() const { return m_stopped; }

private:
    bool m_stopped = false;
};

} // namespace Vorazar
