#pragma once

#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QRectF>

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

// Qt scales each screen from its top left corner, which lies at the same place in logical and in
// device (root) pixels; `screen` is the screen's logical geometry and `ratio` its scale.

inline QRect deviceGeometry(const QRect &screen, double ratio)
{
    return QRect(screen.topLeft(),
                 QSize(int(std::lround(screen.width() * ratio)), int(std::lround(screen.height() * ratio))));
}

// A logical rectangle on the screen in device pixels.
inline QRect deviceOnScreen(const QRect &logical, const QRect &screen, double ratio)
{
    const QPoint offset = logical.topLeft() - screen.topLeft();
    return QRect(screen.topLeft() + QPoint(int(std::lround(offset.x() * ratio)), int(std::lround(offset.y() * ratio))),
                 QSize(int(std::lround(logical.width() * ratio)), int(std::lround(logical.height() * ratio))));
}

// A rectangle on the screen in device pixels in logical ones, to the nearest.
inline QRect logicalOnScreen(const QRect &device, const QRect &screen, double ratio)
{
    const QPoint offset = device.topLeft() - screen.topLeft();
    return QRect(screen.topLeft() + QPoint(int(std::lround(offset.x() / ratio)), int(std::lround(offset.y() / ratio))),
                 QSize(int(std::lround(device.width() / ratio)), int(std::lround(device.height() / ratio))));
}

// Content laid out in root points (one a device pixel) inside widgets of Qt's logical pixels, each
// `scale` root points across (the window's ratio): a point and a rectangle of root points in logical
// pixels, each edge to the nearest.

inline QPoint logicalFromRoot(const QPointF &points, double scale)
{
    return QPoint(int(std::lround(points.x() / scale)), int(std::lround(points.y() / scale)));
}

inline QRect logicalFromRoot(const QRectF &points, double scale)
{
    const QPoint topLeft = logicalFromRoot(points.topLeft(), scale);
    const QPoint farCorner = logicalFromRoot(points.bottomRight(), scale);
    return QRect(topLeft, QSize(farCorner.x() - topLeft.x(), farCorner.y() - topLeft.y()));
}

} // namespace Vorazar
