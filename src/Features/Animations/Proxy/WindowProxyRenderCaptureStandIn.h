#pragma once

#include <QSet>

#include <cstdint>
#include <optional>

namespace Vorazar {

// Whether a session shows a fresh render of the window at its destination.
struct WindowProxyRenderFreshness {
    std::uint64_t sequence = 0;
    bool hasFrame = false;
    QSet<std::uint32_t> pendingDisplays;

    // Forgets that a fresh destination render was shown.
    void invalidate() { *this = {}; }

    bool operator==(const WindowProxyRenderFreshness &) const = default;
};

// When the fade from the proxy to the real window ends (media time); none while no fade runs.
// Stands in until live destination renders exist: nothing sets an end yet.
struct WindowProxyRenderHandoff {
    std::optional<double> endsAt;

    void reset() { endsAt.reset(); }

    bool operator==(const WindowProxyRenderHandoff &) const = default;
};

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
