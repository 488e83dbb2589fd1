#pragma once

#include <QImage>
#include <QRgb>

#include <cstdlib>

namespace Vorazar {

// Opaque colours the overlay tests paint and then look for on the screen.
inline constexpr QRgb red = 0xffff0000;
inline constexpr QRgb green = 0xff00ff00;
inline constexpr QRgb blue = 0xff0000ff;
inline constexpr QRgb white = 0xffffffff;

// The share of an image's pixels within 40 of the colour in each channel; 0 for no image.
inline double colourShare(const QImage &image, QRgb colour)
{
    const QImage pixels = image.convertToFormat(QImage::Format_RGB32);
    qint64 near = 0;
    for (int py = 0; py < pixels.height(); ++py)
        for (int px = 0; px < pixels.width(); ++px) {
            const QRgb p = pixels.pixel(px, py);
            near += std::abs(qRed(p) - qRed(colour)) < 40 && std::abs(qGreen(p) - qGreen(colour)) < 40
                && std::abs(qBlue(p) - qBlue(colour)) < 40;
        }
    return pixels.isNull() ? 0 : double(near) / double(qint64(pixels.width()) * pixels.height());
}

} // namespace Vorazar
