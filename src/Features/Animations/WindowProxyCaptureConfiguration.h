#pragma once

#include "Platform/ScreenCapture.h"
#include "Shared/Geometry.h"

#include <optional>

namespace Vorazar {

// The settings of a proxy's window still. Pure.
namespace WindowProxyCapture {

inline constexpr std::int64_t maximumWindowPixelCount = 16'000'000;

struct CaptureConfiguration {
    Platform::StreamConfiguration configuration;
    // The image includes the shadow margin around the window.
    bool includesShadow = false;
    // Pixels per point of the configured size (the smaller of the two sides).
    double scale = 1;

    bool operator==(const CaptureConfiguration &) const = default;
};

// The filter's point-pixel scale when usable, else the fallback when usable, else nothing.
std::optional<double> captureScale(double pointPixelScale, double fallback);

// The window alone at the point size. A shadow padding above 0 grows the canvas by the padding
// on every side and keeps the shadow, unless that canvas would exceed 16,000,000 pixels; then,
// as without padding, the window is scaled to fit without its shadow. At most 16,000,000 pixels
// in all. Nothing without a usable scale or pixel size.
std::optional<CaptureConfiguration> windowCaptureConfiguration(const Platform::ContentFilter &filter, Size pointSize,
                                                               double fallbackScale, double shadowPadding,
                                                               bool clipsShadow);

// One display behind the moving window: the source rectangle (content-local points) scaled to
// fit at most maximumPixelCount pixels, with the shadows of other windows. Nothing without a
// usable scale or pixel size.
std::optional<CaptureConfiguration> backdropCaptureConfiguration(const Platform::ContentFilter &filter, Rect sourceRect,
                                                                 double fallbackScale, std::int64_t maximumPixelCount);

} // namespace WindowProxyCapture

} // namespace Vorazar
