#pragma once

#include "Platform/X11/X11Connection.h"

#include <QRect>
#include <QRgb>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace Vorazar {

// Where a magenta test window shows on the screen, read from the root as composited.
struct MagentaArea {
    QRect box;
    int pixels = 0;
    // A pixel 20 px in from the top-right corner, away from every test window.
    QRgb farCorner = 0;
};

inline MagentaArea findMagenta(X11Connection &x)
{
    const int width = x.screen()->width_in_pixels;
    const int height = x.screen()->height_in_pixels;
    auto reply = x.reply(xcb_get_image(x.xcb(), XCB_IMAGE_FORMAT_Z_PIXMAP, x.root(), 0, 0, std::uint16_t(width),
                                       std::uint16_t(height), ~0u),
                         xcb_get_image_reply);
    MagentaArea area;
    if (!reply || xcb_get_image_data_length(reply->get()) < width * height * 4)
        return area;
    const std::uint8_t *data = xcb_get_image_data(reply->get());
    int left = width, top = height, right = -1, bottom = -1;
    for (int py = 0; py < height; ++py) {
        const std::uint8_t *row = data + std::size_t(py) * width * 4;
        for (int px = 0; px < width; ++px) {
            const std::uint8_t *p = row + px * 4; // B, G, R, X
            if (p[2] > 200 && p[1] < 60 && p[0] > 200) {
                ++area.pixels;
                left = std::min(left, px);
                right = std::max(right, px);
                top = std::min(top, py);
                bottom = std::max(bottom, py);
            }
        }
    }
    const std::uint8_t *corner = data + (std::size_t(20) * width + width - 20) * 4;
    area.farCorner = qRgb(corner[2], corner[1], corner[0]);
    if (area.pixels > 0)
        area.box = QRect(QPoint(left, top), QPoint(right, bottom));
    return area;
}

} // namespace Vorazar
