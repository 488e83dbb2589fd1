/*
 * Converts a size in points to whole capture pixels, scaling both sides down together when a pixel
 * budget is exceeded.
 */
#include "Features/Animations/WindowProxyAnimationGeometry.h"

#include <algorithm>
#include <cmath>

namespace Vorazar {

std::optional<WindowProxyAnimationPixelSize>
WindowProxyAnimationGeometry::pixelSize(Size pointSize, double scale, std::optional<std::int64_t> maximumPixelCount)
{
    // The negated comparisons reject zero and negative values, while isfinite() rejects NaN and
    // infinity.
    if (!std::isfinite(pointSize.width) || !std::isfinite(pointSize.height) || !(pointSize.width > 0)
        || !(pointSize.height > 0) || !std::isfinite(scale) || !(scale > 0))
        return std::nullopt;
    if (maximumPixelCount && *maximumPixelCount <= 0)
        return std::nullopt;
    // Converting a double of 2^63 or more to int64 is undefined, so such sides must be refused
    // before the casts.
    constexpr double limit = 9223372036854775808.0; // 2^63
    double width = std::ceil(pointSize.width * scale);
    double height = std::ceil(pointSize.height * scale);
    if (!std::isfinite(width) || !std::isfinite(height) || width >= limit || height >= limit)
        return std::nullopt;
    if (maximumPixelCount && width * height > double(*maximumPixelCount)) {
        // The square root spreads the area ratio over both sides: 200 x 100 with a maximum of 5000
        // gives sqrt(0.25) = 0.5, hence 100 x 50.
        const double factor = std::sqrt(double(*maximumPixelCount) / (width * height));
        width = std::max(std::floor(width * factor), 1.0);
        height = std::max(std::floor(height * factor), 1.0);
    }
    return WindowProxyAnimationPixelSize{std::max<std::int64_t>(std::int64_t(width), 1),
                                         std::max<std::int64_t>(std::int64_t(height), 1)};
}

} // namespace Vorazar
