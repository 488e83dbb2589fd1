/*
 * Works out which part of a window image may stretch while its borders keep their size, and
 * converts between content and shadow-inclusive frames. Both public contentsCenter() overloads end
 * in one file-local helper, which fits the borders into the smaller of image and rendered size and
 * divides by the image size. The imagePointSize() and renderedPointSize() functions produce the
 * point sizes it takes. Unusable input gives no value, so callers must handle an empty optional at
 * each step.
 */
#include "Features/Animations/WindowProxyCornerSlice.h"

#include <algorithm>
#include <cmath>

namespace Vorazar {

namespace {

bool isUsable(Size size)
{
    return std::isfinite(size.width) && std::isfinite(size.height) && size.width > 0 && size.height > 0;
}

// Both insets shrunk by one factor when they do not fit the length; nothing for a sum not above 0.
std::optional<std::pair<double, double>> fitted(double leading, double trailing, double within)
{
    const double sum = leading + trailing;
    // Written as a negation so that a NaN sum is refused too.
    if (!(sum > 0))
        return std::nullopt;
    // Shrinking by one factor keeps the ratio: 84 and 30 within 57 become 42 and 15.
    if (sum > within) {
        const double factor = within / sum;
        return std::pair{leading * factor, trailing * factor};
    }
    return std::pair{leading, trailing};
}

// For an 800 by 600 image rendered at that size, with insets 30 and 84 and no allowance, the
// borders fit unshrunk and the result is x 0.105, y 0.05, width 0.8575, height 0.9.
std::optional<Rect> contentsCenter(Size image, Size rendered, double allowance, WindowProxyChromeMetrics metrics)
{
    if (!isUsable(image) || !isUsable(rendered) || !std::isfinite(allowance) || allowance < 0)
        return std::nullopt;
    // Holding back 8 points leaves the stretchable centre at least that wide in the image, however
    // much the borders are shrunk.
    const double horizontal = std::min(rendered.width, image.width) - 8;
    if (!(horizontal > 0))
        return std::nullopt;
    const auto sides = fitted(metrics.leadingInset + allowance, metrics.cornerInset + allowance, horizontal);
    if (!sides)
        return std::nullopt;
    const double vertical = std::min(rendered.height, image.height) - 8;
    if (!(vertical > 0))
        return std::nullopt;
    const auto caps = fitted(metrics.cornerInset + allowance, metrics.cornerInset + allowance, vertical);
    if (!caps)
        return std::nullopt;
    const auto [leading, trailing] = *sides;
    // Both caps start equal and shrink by the same factor, so one value serves top and bottom.
    const double cap = caps->first;
    return Rect(leading / image.width, cap / image.height, (image.width - leading - trailing) / image.width,
                (image.height - 2 * cap) / image.height);
}

} // namespace

std::optional<WindowProxyShadowInsets> WindowProxyShadowInsets::make(double left, double top, double right,
                                                                     double bottom)
{
    for (const double inset : {left, top, right, bottom}) {
        // Out-of-range insets are refused, not clamped: 96 passes, 96.5 gives none.
        if (!std::isfinite(inset) || inset < 0 || inset > 96)
            return std::nullopt;
    }
    return WindowProxyShadowInsets{left, top, right, bottom};
}

double WindowProxyShadowInsets::maximum() const { return std::max({left, top, right, bottom}); }

Rect WindowProxyShadowInsets::layerFrame(const Rect &contentFrame) const
{
    // The origin moves by the bottom inset because y grows upwards here. Content at (100, 100)
    // sized 400 by 300 with left 20, top 10, right 20, bottom 30 gives (80, 70) sized 440 by 340.
    return Rect(contentFrame.minX() - left, contentFrame.minY() - bottom, contentFrame.width() + left + right,
                contentFrame.height() + top + bottom);
}

Rect WindowProxyShadowInsets::contentFrame(const Rect &layerFrame) const
{
    const double width = layerFrame.width() - left - right;
    const double height = layerFrame.height() - top - bottom;
    // The comparison also turns a NaN size into 0; the origin is shifted regardless.
    return Rect(layerFrame.minX() + left, layerFrame.minY() + bottom, width > 0 ? width : 0, height > 0 ? height : 0);
}

WindowProxyChromeMetrics WindowProxyChromeMetrics::forMajorVersion(int majorVersion)
{
    // 26 itself still gets the larger insets; the order is corner, then leading.
    if (majorVersion <= 26)
        return {30, 84};
    return {26, 74};
}

WindowProxyChromeMetrics WindowProxyChromeMetrics::current() { return forMajorVersion(26); }

std::optional<Rect> WindowProxyCornerSlice::contentsCenter(Size imagePointSize, Size renderedPointSize,
                                                           WindowProxyChromeMetrics metrics)
{
    return Vorazar::contentsCenter(imagePointSize, renderedPointSize, 0, metrics);
}

std::optional<Rect> WindowProxyCornerSlice::contentsCenter(Size imagePointSize, Size renderedPointSize,
                                                           WindowProxyShadowInsets shadowInsets,
                                                           WindowProxyChromeMetrics metrics)
{
    // The largest inset widens all four borders, so uneven shadows never reach into the stretched
    // centre: a maximum of 30 turns a leading inset of 84 into 114.
    return Vorazar::contentsCenter(imagePointSize, renderedPointSize, shadowInsets.maximum(), metrics);
}

std::optional<Size> WindowProxyCornerSlice::imagePointSize(Size pixelSize, double scale, bool scalesToFit,
                                                           std::optional<Size> observedContentSize)
{
    if (!(pixelSize.width > 0) || !(pixelSize.height > 0) || !std::isfinite(scale) || !(scale > 0))
        return std::nullopt;
    // For a capture scaled to fit, the scale does not give the point size, so only a usable
    // observed size counts. Otherwise 1600 by 1200 pixels at scale 2 are 800 by 600 points.
    if (scalesToFit) {
        if (observedContentSize && isUsable(*observedContentSize))
            return observedContentSize;
        return std::nullopt;
    }
    const Size points{pixelSize.width / scale, pixelSize.height / scale};
    // Catches what the first check lets through, such as an infinite pixel size or a quotient that
    // overflows.
    if (!isUsable(points))
        return std::nullopt;
    return points;
}

std::optional<Size> WindowProxyCornerSlice::imagePointSize(Size captured, Size trajectoryStart)
{
    if (!isUsable(captured) || !isUsable(trajectoryStart))
        return std::nullopt;
    // The start size only has to be usable; it never alters the result.
    return captured;
}

std::optional<Size> WindowProxyCornerSlice::renderedPointSize(Size trajectoryStart, Size destination)
{
    if (!isUsable(trajectoryStart) || !isUsable(destination))
        return std::nullopt;
    // Takes the minimum per axis, so the borders fit at both ends: 800 by 600 going to 400 by 900
    // gives 400 by 600.
    return Size{std::min(trajectoryStart.width, destination.width),
                std::min(trajectoryStart.height, destination.height)};
}

} // namespace Vorazar
