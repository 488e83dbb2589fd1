#pragma once

#include <optional>

namespace Vorazar {

// When the fade from a proxy to its real window ends (uptime seconds), and how long a late
// render may still blend in.
struct WindowProxyRenderHandoff {
    static constexpr double maximumBlendDuration = 0.08;

    std::optional<double> endsAt;

    void begin(double at, double delay, double duration) { endsAt = at + delay + duration; }
    void reset() { endsAt.reset(); }
    // The time left until the later of the motion's end and the fade's end, between 0 and 0.08 s.
    double remainingBlendDuration(double motionEndsAt, double now) const;

    bool operator==(const WindowProxyRenderHandoff &) const = default;
};

} // namespace Vorazar
