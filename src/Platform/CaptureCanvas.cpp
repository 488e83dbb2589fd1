/*
 * Cuts the wanted pixels out of a captured image and fits them to the requested size. The render
 * step first asks for the source rectangle in pixels and gives up when there is none, then returns
 * the cut directly if its size already matches, and otherwise draws it on a transparent canvas.
 */
#include "Platform/CaptureCanvas.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace Vorazar::Platform::CaptureCanvas {

std::optional<QRect> sourcePixels(QSize content, double scale, Rect sourceRect)
{
    const QRect whole(QPoint(0, 0), content);
    if (whole.isEmpty())
        return std::nullopt;
    // Checked before the scale, since taking the whole content needs no conversion from points.
    if (sourceRect.isNull())
        return whole;
    // Written as a negation so that a NaN scale is rejected as well.
    if (!(scale > 0) || !std::isfinite(scale) || !sourceRect.isFinite())
        return std::nullopt;
    // Edges round outward so that partly covered pixels are kept: at scale 2, x from 10.3 to 20.2
    // gives 20 to 41.
    const int left = int(std::floor(sourceRect.minX() * scale));
    const int top = int(std::floor(sourceRect.minY() * scale));
    const int right = int(std::ceil(sourceRect.maxX() * scale));
    const int bottom = int(std::ceil(sourceRect.maxY() * scale));
    // A QRect built from two points includes both corners, hence the minus one: 20 to 41 becomes
    // columns 20 to 40, 21 pixels.
    const QRect clipped = QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)) & whole;
    if (clipped.isEmpty())
        return std::nullopt;
    return clipped;
}

std::optional<QImage> render(const QImage &content, double scale, const StreamConfiguration &configuration)
{
    const auto pixels = sourcePixels(content.size(), scale, configuration.sourceRect);
    if (!pixels)
        return std::nullopt;
    const int width = std::max(configuration.width, 1);
    const int height = std::max(configuration.height, 1);
    const QImage source = *pixels == content.rect() ? content : content.copy(*pixels);
    // Nothing to scale and no margin to add: the content itself, not a copy of it.
    if (source.size() == QSize(width, height))
        return source;

    QImage canvas(width, height, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    // Replaces the canvas pixels instead of blending, so the content's own transparency is carried
    // over.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    if (!configuration.scalesToFit) {
        // Natural pixels, centred; whatever lies outside the canvas is cut off.
        const QPoint topLeft((width - source.width()) / 2, (height - source.height()) / 2);
        painter.drawImage(topLeft, source);
        return canvas;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QRectF target(0, 0, width, height);
    if (configuration.preservesAspectRatio) {
        // The smaller factor keeps both sides inside: 400 x 200 into 100 x 100 takes 0.25, giving
        // 100 x 50 placed at y 25.
        const double factor = std::min(double(width) / source.width(), double(height) / source.height());
        const QSizeF fitted(source.width() * factor, source.height() * factor);
        target = QRectF(QPointF((width - fitted.width()) / 2, (height - fitted.height()) / 2), fitted);
    }
    painter.drawImage(target, source);
    return canvas;
}

} // namespace Vorazar::Platform::CaptureCanvas
