#pragma once

#include "Shared/Geometry.h"

#include <cstdint>
#include <optional>

namespace Vorazar {

// The shadow margins around a captured window image, in layer orientation (bottom below the
// content). Every inset is finite and within 0–96 points.
struct WindowProxyShadowInsets {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;

    static std::optional<WindowProxyShadowInsets> make(double left, double top, double right, double bottom);

    double maximum() const;
    Rect layerFrame(const Rect &contentFrame) const;
    // Never a negative (or NaN) size.
    Rect contentFrame(const Rect &layerFrame) const;

    bool operator==(const WindowProxyShadowInsets &) const = default;
};

// The unscaled borders of the window chrome: trailing, top and bottom corners, and the leading
// side that holds the title-bar controls.
struct WindowProxyChromeMetrics {
    double cornerInset = 30;
    double leadingInset = 84;

    static WindowProxyChromeMetrics forMajorVersion(int majorVersion);
    // The metrics of the running system. Linux has no such version; the older chrome applies.
    static WindowProxyChromeMetrics current();

    bool operator==(const WindowProxyChromeMetrics &) const = default;
};

// Nine-slice scaling of a proxy image and the point size of a capture. Pure.
namespace WindowProxyCornerSlice {
// The stretchable centre as a unit rectangle of the image.
std::optional<Rect> contentsCenter(Size imagePointSize, Size renderedPointSize, WindowProxyChromeMetrics metrics);
std::optional<Rect> contentsCenter(Size imagePointSize, Size renderedPointSize, WindowProxyShadowInsets shadowInsets,
                                   WindowProxyChromeMetrics metrics);
std::optional<Size> imagePointSize(Size pixelSize, double scale, bool scalesToFit,
                                   std::optional<Size> observedContentSize);
std::optional<Size> imagePointSize(Size captured, Size trajectoryStart);
std::optional<Size> renderedPointSize(Size trajectoryStart, Size destination);
} // namespace WindowProxyCornerSlice

} // namespace Vorazar
