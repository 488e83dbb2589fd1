#pragma once

#include <algorithm>
#include <cmath>

namespace Vorazar {

// Pixel sides of a thumbnail from a side in points. Pure.
namespace ThumbnailPixels {

// Larger sides are clamped here before they become integers; no window is that large.
inline constexpr double maximumSide = 32767;

// Pixels per point: 1 for anything below 1 (NaN included).
inline double scale(double requested) { return requested >= 1 ? std::min(requested, maximumSide) : 1; }

// points x scale truncated toward zero, within 1 ... maximumSide.
inline int truncated(double points, double pixelScale)
{
    const double pixels = std::trunc(points * pixelScale);
    return pixels >= 1 ? int(std::min(pixels, maximumSide)) : 1;
}

// points x scale rounded half away from zero, within 1 ... maximumSide.
inline int rounded(double points, double pixelScale)
{
    const double pixels = std::round(points * pixelScale);
    return pixels >= 1 ? int(std::min(pixels, maximumSide)) : 1;
}

} // namespace ThumbnailPixels

} // namespace Vorazar
