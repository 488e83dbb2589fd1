/*
 * Makes a thumbnail from a window's backing store, using the three functions in the dependencies,
 * and scales it into the requested box. Each failed check ends the call with nothing, so the
 * painting only sees a non-null image.
 */
#include "Core/Capture/WindowThumbnailFallbackCapture.h"

#include "Core/Capture/ThumbnailPixels.h"
#include "Core/Capture/ThumbnailSizing.h"

#include <QPainter>

namespace Vorazar::WindowThumbnailFallbackCapture {

std::optional<QImage> capture(std::uint32_t windowID, std::int32_t processIdentifier, Size maximumSize, double scale,
                              const Dependencies &dependencies)
{
    // Without a backing-store capture on this platform there is nothing to ask the owner for.
    if (!dependencies.backingImage || !dependencies.windowOwner)
        return std::nullopt;
    if (!dependencies.hasPermission || !dependencies.hasPermission())
        return std::nullopt;
    // An unknown owner is an empty optional, which never equals a number, so it is refused too.
    if (dependencies.windowOwner(windowID) != processIdentifier)
        return std::nullopt;
    const std::optional<QImage> backing = dependencies.backingImage(windowID);
    if (!backing || backing->isNull())
        return std::nullopt;
    // The window may have closed, and its number gone to another window, while it was taken.
    if (dependencies.windowOwner(windowID) != processIdentifier)
        return std::nullopt;

    const auto points =
        ThumbnailSizing::targetSize(Size{double(backing->width()), double(backing->height())}, maximumSize);
    if (!points)
        return std::nullopt;
    const double pixelScale = ThumbnailPixels::scale(scale);
    const int width = ThumbnailPixels::rounded(points->width, pixelScale);
    const int height = ThumbnailPixels::rounded(points->height, pixelScale);

    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised pixels, which would show through translucent parts of the
    // backing image.
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(0, 0, width, height), *backing);
    }
    // Set after painting: a ratio set earlier would make the painter's coordinates points, and the
    // pixel-sized rectangle would overrun the image.
    image.setDevicePixelRatio(pixelScale);
    return image;
}

} // namespace Vorazar::WindowThumbnailFallbackCapture
