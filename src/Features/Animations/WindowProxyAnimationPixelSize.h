#pragma once

#include <cstdint>

namespace Vorazar {

// A capture size in whole pixels, each side at least 1.
struct WindowProxyAnimationPixelSize {
    std::int64_t width = 1;
    std::int64_t height = 1;

    bool operator==(const WindowProxyAnimationPixelSize &) const = default;
};

} // namespace Vorazar
