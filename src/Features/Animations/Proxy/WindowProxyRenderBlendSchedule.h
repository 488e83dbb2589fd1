#pragma once

#include <cmath>

namespace Vorazar {

// The timing of one cross-fade to a live render, in seconds: a finite delay of at least 0 from
// the base moment, and a finite positive duration.
struct WindowProxyRenderBlendSchedule {
    double delay = 0;
    double duration = 0;

    bool isValid() const { return std::isfinite(delay) && delay >= 0 && std::isfinite(duration) && duration > 0; }

    bool operator==(const WindowProxyRenderBlendSchedule &) const = default;
};

} // namespace Vorazar
