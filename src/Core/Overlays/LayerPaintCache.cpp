#include "Core/Overlays/LayerPaintCache.h"

#include "Core/Overlays/Layer.h"

#include <algorithm>

namespace Vorazar {

namespace {

constexpr std::size_t opaqueCapacity = 32;

bool allOpaque(const QImage &image)
{
    if (!image.hasAlphaChannel())
        return true;
    if (image.format() != QImage::Format_ARGB32 && image.format() != QImage::Format_ARGB32_Premultiplied)
        return false;
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        if (!std::all_of(line, line + image.width(), [](QRgb pixel) { return qAlpha(pixel) == 255; }))
            return false;
    }
    return true;
}

} // namespace

bool LayerPaintCache::isOpaque(const QImage &image)
{
    if (!image.hasAlphaChannel())
        return true;
    const qint64 key = image.cacheKey();
    if (const bool *found = m_opaque.find([&](qint64 k) { return k == key; }))
        return *found;
    const bool opaque = m_opaque.add(key, allOpaque(image));
    m_opaque.trim(opaqueCapacity);
    return opaque;
}

QImage &LayerPaintCache::groupBuffer(const Layer &layer, QSize size)
{
    const std::weak_ptr<const void> identity = layer.identity();
    const auto same = [&](const std::weak_ptr<const void> &k) {
        return !k.owner_before(identity) && !identity.owner_before(k);
    };
    // The buffers of layers gone by now go first.
    m_groups.removeIf([](const std::weak_ptr<const void> &k) { return k.expired(); });
    QImage *buffer = m_groups.find(same);
    if (!buffer) {
        buffer = &m_groups.add(identity, QImage());
        m_groups.trim(groupCapacity);
    }
    if (buffer->width() < size.width() || buffer->height() < size.height()) {
        *buffer = QImage(size.expandedTo(buffer->size()), QImage::Format_ARGB32_Premultiplied);
        buffer->fill(Qt::transparent);
    }
    return *buffer;
}

} // namespace Vorazar
