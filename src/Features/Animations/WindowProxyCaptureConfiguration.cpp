/*
 * Turns a content filter and a size in points into stream settings with a bounded number of
 * pixels. The window and the backdrop variant go the same way: captureScale picks a usable scale,
 * pixelSize derives the pixels within the limit, and the scale really reached is worked out from
 * the result. Nothing is kept between calls, and an empty result means that no capture can be set
 * up.
 */
#include "Features/Animations/WindowProxyCaptureConfiguration.h"

#include "Core/Capture/ScreenCaptureStillConfiguration.h"
#include "Core/Capture/WindowProxyStillCapture.h"
#include "Features/Animations/WindowProxyAnimationGeometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Vorazar {

std::optional<double> WindowProxyCapture::captureScale(double pointPixelScale, double fallback)
{
    // NaN, infinity, 0 and negative values all count as unusable, for the fallback too.
    if (std::isfinite(pointPixelScale) && pointPixelScale > 0)
        return pointPixelScale;
    if (std::isfinite(fallback) && fallback > 0)
        return fallback;
    return std::nullopt;
}

std::optional<WindowProxyCapture::CaptureConfiguration>
WindowProxyCapture::windowCaptureConfiguration(const Platform::ContentFilter &filter, Size pointSize,
                                               double fallbackScale, double shadowPadding, bool clipsShadow)
{
    const auto scale = captureScale(filter.pointPixelScale, fallbackScale);
    if (!scale)
        return std::nullopt;
    const Size padded{pointSize.width + 2 * shadowPadding, pointSize.height + 2 * shadowPadding};
    bool includesShadow = false;
    if (shadowPadding > 0) {
        // Asked for without a limit, to learn the true size of the canvas with its shadow. 4000 x
        // 4000 pixels are exactly 16,000,000 and keep the shadow; 5000 x 4000 are 20,000,000 and
        // lose it. A product that overflows counts as too large.
        if (const auto full = WindowProxyAnimationGeometry::pixelSize(padded, *scale, std::nullopt)) {
            std::int64_t product = 0;
            includesShadow =
                !__builtin_mul_overflow(full->width, full->height, &product) && product <= maximumWindowPixelCount;
        }
    }
    const Size configured = includesShadow ? padded : pointSize;
    const auto pixels = WindowProxyAnimationGeometry::pixelSize(configured, *scale, maximumWindowPixelCount);
    if (!pixels)
        return std::nullopt;
    CaptureConfiguration result;
    result.configuration = WindowProxyStillCapture::windowConfiguration(int(pixels->width), int(pixels->height),
                                                                        includesShadow, clipsShadow);
    result.includesShadow = includesShadow;
    // The limit can lower the scale, so it is measured again: 1000 x 500 points in 1500 x 749
    // pixels give 1.5 and 1.498, and 1.498 is reported.
    result.scale = std::min(double(pixels->width) / configured.width, double(pixels->height) / configured.height);
    return result;
}

std::optional<WindowProxyCapture::CaptureConfiguration>
WindowProxyCapture::backdropCaptureConfiguration(const Platform::ContentFilter &filter, Rect sourceRect,
                                                 double fallbackScale, std::int64_t maximumPixelCount)
{
    const auto scale = captureScale(filter.pointPixelScale, fallbackScale);
    if (!scale)
        return std::nullopt;
    const auto pixels = WindowProxyAnimationGeometry::pixelSize(sourceRect.size, *scale, maximumPixelCount);
    if (!pixels)
        return std::nullopt;
    CaptureConfiguration result;
    result.configuration = ScreenCaptureStillConfiguration::makeBackdrop(int(pixels->width), int(pixels->height));
    result.configuration.sourceRect = sourceRect;
    // Both sides are filled independently, so a pixel size whose ratio differs slightly from the
    // source still leaves no uncovered edge.
    result.configuration.scalesToFit = true;
    result.configuration.preservesAspectRatio = false;
    result.includesShadow = false;
    result.scale = std::min(double(pixels->width) / sourceRect.width(), double(pixels->height) / sourceRect.height());
    return result;
}

} // namespace Vorazar
