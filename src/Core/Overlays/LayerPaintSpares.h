#pragma once

#include "Core/Overlays/LayerPaintCache.h"

namespace Vorazar {

// Buffers that paint caches let go (of groups and scaled pictures), kept for the next ones,
// across views: new memory is paged in on its first write, which on a busy machine costs a frame
// or more. At most `capacity` buffers and `bytes` together; a larger one is let go. Main thread
// only.
class LayerPaintSpares {
public:
    static constexpr std::size_t capacity = 8;
    static constexpr std::size_t bytes = std::size_t(24) << 20;

    // The smallest spare at least the size, its pixels as last left; else a new one. A small
    // picture leaves a display-sized group's buffer to the group.
    QImage take(QSize size)
    {
        std::optional<QSize> best;
        const auto area = [](QSize s) { return qint64(s.width()) * s.height(); };
        m_spares.forEachKey([&](const QSize &s) {
            if (s.width() >= size.width() && s.height() >= size.height() && (!best || area(s) < area(*best)))
                best = s;
        });
        std::optional<QImage> spare = best ? m_spares.take([&](const QSize &s) { return s == *best; }) : std::nullopt;
        return spare ? std::move(*spare) : QImage(size, QImage::Format_ARGB32_Premultiplied);
    }

    void keep(QImage buffer)
    {
        if (buffer.isNull() || buffer.format() != QImage::Format_ARGB32_Premultiplied
            || std::size_t(buffer.sizeInBytes()) > bytes)
            return;
        const QSize size = buffer.size();
        m_spares.add(size, std::move(buffer));
        m_spares.trim(capacity, bytes, [](const QImage &image) { return std::size_t(image.sizeInBytes()); });
    }

    void clear() { m_spares.clear(); }
    std::size_t size() const { return m_spares.size(); }

private:
    LayerPaintRecent<QSize, QImage> m_spares;
};

} // namespace Vorazar
