#include "Core/Overlays/LayerPaintCache.h"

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
    for (auto it = m_opaque.begin(); it != m_opaque.end(); ++it) {
        if (it->first == key) {
            m_opaque.splice(m_opaque.begin(), m_opaque, it);
            return it->second;
        }
    }
    m_opaque.emplace_front(key, allOpaque(image));
    if (m_opaque.size() > opaqueCapacity)
        m_opaque.pop_back();
    return m_opaque.front().second;
}

QImage &LayerPaintCache::groupBuffer(const Layer *layer, QSize size)
{
    auto it = std::find_if(m_groups.begin(), m_groups.end(), [&](const auto &entry) { return entry.first == layer; });
    if (it == m_groups.end()) {
        m_groups.emplace_front(layer, QImage());
        if (m_groups.size() > groupCapacity)
            m_groups.pop_back();
    } else {
        m_groups.splice(m_groups.begin(), m_groups, it);
    }
    QImage &buffer = m_groups.front().second;
    if (buffer.width() < size.width() || buffer.height() < size.height())
        buffer = QImage(size.expandedTo(buffer.size()), QImage::Format_ARGB32_Premultiplied);
    return buffer;
}

} // namespace Vorazar
