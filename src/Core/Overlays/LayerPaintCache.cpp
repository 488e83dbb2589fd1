/*
 * Keeps results and buffers that painting layers would otherwise make again: whether an image is
 * opaque, and a drawing buffer for each layer that needs one. Buffers that fall out of use go to
 * the spares, when there are any, and new ones are taken from there first.
 */
#include "Core/Overlays/LayerPaintCache.h"

#include "Core/Overlays/Layer.h"
#include "Core/Overlays/LayerPaintSpares.h"

#include <algorithm>
#include <optional>

namespace Vorazar {

namespace {

constexpr std::size_t opaqueCapacity = 32;

bool allOpaque(const QImage &image)
{
    if (!image.hasAlphaChannel())
        return true;
    // The scan below reads pixels as 32-bit QRgb, so other formats with alpha count as not opaque
    // without a look.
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

LayerPaintCache::LayerPaintCache(std::shared_ptr<LayerPaintSpares> spares)
    : m_spares(std::move(spares))
{
}

LayerPaintCache::~LayerPaintCache() { clear(); }

bool LayerPaintCache::isOpaque(const QImage &image)
{
    if (!image.hasAlphaChannel())
        return true;
    // Qt gives an image a new cache key when its pixels change, so an altered image is scanned
    // again.
    const qint64 key = image.cacheKey();
    if (const bool *found = m_opaque.find([&](qint64 k) { return k == key; }))
        return *found;
    // Copied out before the trim, so dropping entries cannot affect the answer.
    const bool opaque = m_opaque.add(key, allOpaque(image));
    m_opaque.trim(opaqueCapacity);
    return opaque;
}

QImage &LayerPaintCache::groupBuffer(const Layer &layer, QSize size)
{
    const std::weak_ptr<const void> identity = layer.identity();
    // Compares ownership, not addresses, so a new layer at a dead one's address does not match.
    const auto same = [&](const std::weak_ptr<const void> &k) {
        return !k.owner_before(identity) && !identity.owner_before(k);
    };
    // The buffers of layers gone by now go first.
    const auto expired = [](const std::weak_ptr<const void> &k) { return k.expired(); };
    while (std::optional<QImage> gone = m_groups.take(expired))
        keepSpare(std::move(*gone));
    QImage *buffer = m_groups.find(same);
    if (!buffer) {
        buffer = &m_groups.add(identity, QImage());
        while (m_groups.size() > groupCapacity)
            keepSpare(m_groups.takeOldest());
    }
    // Buffers only grow: one of 100 x 50 asked for 60 x 80 becomes 100 x 80. One already large
    // enough comes back with its old pixels and may exceed the size asked for.
    if (buffer->width() < size.width() || buffer->height() < size.height()) {
        const QSize grown = size.expandedTo(buffer->size());
        *buffer = takeBuffer(grown, std::move(*buffer));
        buffer->fill(Qt::transparent);
    }
    return *buffer;
}

void LayerPaintCache::clear()
{
    m_shadows.clear();
    m_asked.clear();
    m_opaque.clear();
    m_scaled.drain([this](QImage buffer) { keepSpare(std::move(buffer)); });
    m_groups.drain([this](QImage buffer) { keepSpare(std::move(buffer)); });
}

QImage LayerPaintCache::takeBuffer(QSize size, QImage replaced)
{
    // Taken before the replaced buffer is handed over, so that one cannot come straight back.
    QImage buffer = m_spares ? m_spares->take(size) : QImage(size, QImage::Format_ARGB32_Premultiplied);
    keepSpare(std::move(replaced));
    return buffer;
}

void LayerPaintCache::keepSpare(QImage buffer)
{
    if (m_spares)
        m_spares->keep(std::move(buffer));
}

} // namespace Vorazar
