#pragma once

#include <QColor>
#include <QImage>
#include <QMargins>
#include <QPainter>

#include <cstddef>
#include <cstdint>
#include <list>

namespace Vorazar {

class Layer;

// Pictures a layer painter keeps between frames. Shadows of rectangles and rounded rectangles,
// made once per look and nine-sliced to any size: a shadow's corners and edges depend only on its
// radius, corner and colour, so a window image that resizes every frame reuses one small picture.
// Contents scaled to the device size they are drawn at, kept while that size holds, so a frame
// painted in many pieces scales each image once. Buffers of translucent groups, kept between
// frames. Bounded: the least recently used go first.
class LayerPaintCache {
public:
    struct ShadowKey {
        double cornerRadius = 0;
        double shadowRadius = 0;
        QRgb color = 0;
        bool operator==(const ShadowKey &) const = default;
    };
    // A shadow of a square outline with a one-pixel middle: stretching the middle row and
    // column gives the shadow of a larger outline.
    struct ShadowTemplate {
        QImage image;
        int pad = 0; // pixels of blur outside the outline on each side
        int margin = 0; // pixels of the outline on each side of the middle
    };
    // An image drawn into a device size: with a nine-slice, its source margins in pixels and its
    // drawn margins in device pixels.
    struct ScaledKey {
        qint64 image = 0;
        QSize size;
        QMargins source;
        QMargins drawn;
        bool operator==(const ScaledKey &) const = default;
    };

    static constexpr std::size_t capacity = 16;
    static constexpr std::size_t scaledCapacity = 16;
    // Bytes the scaled contents may hold together; the newest is kept whatever its size.
    static constexpr std::size_t scaledBytes = std::size_t(128) << 20;
    static constexpr std::size_t groupCapacity = 4;

    // The template for the look, made with `make` when missing.
    template <typename Make>
    const ShadowTemplate &shadow(const ShadowKey &key, Make &&make)
    {
        for (auto it = m_shadows.begin(); it != m_shadows.end(); ++it) {
            if (it->first == key) {
                m_shadows.splice(m_shadows.begin(), m_shadows, it);
                return m_shadows.front().second;
            }
        }
        m_shadows.emplace_front(key, make());
        if (m_shadows.size() > capacity)
            m_shadows.pop_back();
        return m_shadows.front().second;
    }

    // A picture drawn at the key's size: the top left of `buffer`, which may be larger.
    struct Scaled {
        const QImage &buffer;
        QRect area;
    };
    // The image drawn at the key's size, made with `draw(QPainter &)` (clipped to the size, on
    // clear pixels) when missing. One size is kept per image and look: a new size is drawn into
    // the buffer of the last when it fits, so a glide that resizes every frame allocates nothing.
    template <typename Draw>
    Scaled scaled(const ScaledKey &key, Draw &&draw)
    {
        const QRect area(QPoint(0, 0), key.size);
        for (auto it = m_scaled.begin(); it != m_scaled.end(); ++it) {
            if (it->first == key) {
                m_scaled.splice(m_scaled.begin(), m_scaled, it);
                return {m_scaled.front().second, area};
            }
        }
        QImage buffer;
        for (auto it = m_scaled.begin(); it != m_scaled.end(); ++it) {
            if (it->first.image == key.image && it->first.source == key.source) {
                buffer = std::move(it->second);
                m_scaled.erase(it);
                break;
            }
        }
        if (buffer.width() < key.size.width() || buffer.height() < key.size.height()) {
            // Room to grow: a growing picture reallocates once in a few frames.
            const QSize room = (QSizeF(key.size) * 1.125).toSize().expandedTo(buffer.size());
            buffer = QImage(room, QImage::Format_ARGB32_Premultiplied);
        }
        {
            QPainter painter(&buffer);
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.fillRect(area, Qt::transparent);
            painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
            painter.setClipRect(area);
            draw(painter);
        }
        m_scaled.emplace_front(key, std::move(buffer));
        std::size_t bytes = 0, count = 0;
        for (auto it = m_scaled.begin(); it != m_scaled.end();) {
            const std::size_t size = std::size_t(it->second.sizeInBytes());
            if (count > 0 && (bytes + size > scaledBytes || count >= scaledCapacity)) {
                it = m_scaled.erase(it);
                continue;
            }
            bytes += size;
            ++count;
            ++it;
        }
        return {m_scaled.front().second, area};
    }

    // Whether every pixel of the image is opaque, looked at once per image.
    bool isOpaque(const QImage &image);

    // A buffer for the translucent group of the layer, at least the size in pixels. Its pixels
    // are what the last use left.
    QImage &groupBuffer(const Layer *layer, QSize size);

    // Lets go of every image kept: a hidden view keeps none for layers and captures gone by then.
    void clear()
    {
        m_shadows.clear();
        m_scaled.clear();
        m_opaque.clear();
        m_groups.clear();
    }

    std::size_t shadowCount() const { return m_shadows.size(); }
    std::size_t scaledCount() const { return m_scaled.size(); }

private:
    std::list<std::pair<ShadowKey, ShadowTemplate>> m_shadows;
    std::list<std::pair<ScaledKey, QImage>> m_scaled;
    std::list<std::pair<qint64, bool>> m_opaque;
    std::list<std::pair<const Layer *, QImage>> m_groups;
};

} // namespace Vorazar
