#pragma once

#include <QRect>

#include <cmath>

namespace Vorazar {

// The rectangle of logical pixels, `ratio` device pixels each way, that covers a rectangle of
// device pixels.
inline QRect logicalCover(const QRect &device, double ratio)
{
    const QPoint topLeft(int(std::floor(device.x() / ratio)), int(std::floor(device.y() / ratio)));
    const QPoint farCorner(int(std::ceil((device.x() + device.width()) / ratio)),
                           int(std::ceil((device.y() + device.height()) / ratio)));
    return QRect(topLeft, farCorner - QPoint(1, 1));
}

} // namespace Vorazar
