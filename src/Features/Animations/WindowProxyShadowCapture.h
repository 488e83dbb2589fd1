#pragma once

#include "Features/Animations/WindowProxyCornerSlice.h"
#include "Shared/Geometry.h"

#include <QImage>
#include <QList>
#include <QRect>

#include <cstdint>
#include <optional>

namespace Vorazar {

// A window image captured with its shadow, measured from its alpha along the middle row and the
// middle column and cropped to the shadow's extent. Alpha above 2 is shadow, above 249 content.
// Top and bottom refer to the image as stored (its first row is the top). Pure.
struct WindowProxyShadowCapture {
    QImage image;
    // The shadow's reach beyond the content, in points.
    WindowProxyShadowInsets insets;
    // The cropped image in points.
    Size pointSize;
    // The content as measured along the middle row and column, in points.
    Size contentPointSize;

    // Nothing for an image below 5 x 5 pixels, a scale that is not finite and positive, a middle
    // line without shadow or without content, or an inset above 96 points.
    static std::optional<WindowProxyShadowCapture> make(const QImage &image, double scale);

    // The alpha of the pixels of a part of the image, row by row; nothing when the rectangle
    // leaves the image or is empty.
    static std::optional<QList<std::uint8_t>> alphaSamples(const QImage &image, const QRect &cropping);

    bool operator==(const WindowProxyShadowCapture &) const = default;
};

} // namespace Vorazar
