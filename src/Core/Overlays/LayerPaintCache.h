#pragma once

#include <QColor>
#include <QImage>
#include <QMargins>
#include <QPainter>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <list>
#include <memory>
#include <optional>
#include <utility>

namespace Vorazar {

class Layer;
class LayerPaintSpares;

// Entries kept with the most recently used first; the owner bounds them with `trim`.
template <typename Key, typename Value>
class LayerPaintRecent {
public:
    // The value of the first entry the predicate takes, moved to the front; none when missing.
    template <typename Match>
    Value *find(Match &&match)
    {
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
            if (match(it->first)) {
                m_entries.splice(m_entries.begin(), m_entries, it);
                return &m_entries.front().second;
            }
        }
        return nullptr;
    }
    // Removes the first entry the predicate takes and hands its value over.
    template <typename Match>
    std::optional<Value> take(Match &&match)
    {
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
            if (match(it->first)) {
                std::optional<Value> value(std::move(it->second));
                m_entries.erase(it);
                return value;
            }
        }
        return std::nullopt;
    }
    template <typename Match>
    void removeIf(Match &&match)
    {
        m_entries.remove_if([&](const auto &entry) { return match(entry.first); });
    }
    Value &add(Key key, Value value)
    {
        m_entries.emplace_front(std::move(key), std::move(value));
        return m_entries.front().second;
    }
    // Keeps the newest entry whatever its weight, then the next ones while both the count and
    // their weights together stay within the bounds.
    template <typename Weigh>
    void trim(std::size_t capacity, std::size_t budget, Weigh &&weigh)
    {
        std::size_t total = 0, count = 0;
        for (auto it = m_entries.begin(); it != m_entries.end();) {
            const std::size_t weight = weigh(it->second);
            if (count > 0 && (count >= capacity || total + weight > budget)) {
                it = m_entries.erase(it);
                continue;
            }
            total += weight;
            ++count;
            ++it;
        }
    }
    void trim(std::size_t capacity)
    {
        trim(capacity, std::numeric_limits<std::size_t>::max(), [](const Value &) { return std::size_t(0); });
    }
    void clear() { m_entries.clear(); }
    // Removes the least recently used entry and hands its value over; the list must hold one.
    Value takeOldest()
    {
        Value value = std::move(m_entries.back().second);
        m_entries.pop_back();
        return value;
    }
    // Hands every value over, the most recently used first, and clears.
    template <typename Take>
    void drain(Take &&take)
    {
        for (auto &entry : m_entries)
            take(std::move(entry.second));
        m_entries.clear();
    }
    std::size_t size() const { return m_entries.size(); }
    template <typename Visit>
    void forEachKey(Visit &&visit) const
    {
        for (const auto &entry : m_entries)
            visit(entry.first);
    }

private:
    std::list<std::pair<Key, Value>> m_entries;
};

// Pictures a layer painter keeps between frames. Shadows of rectangles and rounded rectangles,
// made once per look and nine-sliced to any size. Contents scaled to the device size they are
// drawn at, once that size holds over two frames. Buffers of translucent groups, kept between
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
    // Pictures whose last asked size is remembered; each costs a few bytes.
    static constexpr std::size_t askedCapacity = 64;
    // Bytes the scaled contents may hold together; the newest is kept whatever its size.
    static constexpr std::size_t scaledBytes = std::size_t(128) << 20;
    static constexpr std::size_t groupCapacity = 4;

    // The buffers it lets go, its own as it ends included, go to `spares`, and new ones come
    // from there; without spares they are let go.
    explicit LayerPaintCache(std::shared_ptr<LayerPaintSpares> spares = nullptr);
    ~LayerPaintCache();
    LayerPaintCache(const LayerPaintCache &) = delete;
    LayerPaintCache &operator=(const LayerPaintCache &) = delete;

    // The template for the look, made with `make` when missing.
    template <typename Make>
    const ShadowTemplate &shadow(const ShadowKey &key, Make &&make)
    {
        if (const ShadowTemplate *found = m_shadows.find([&](const ShadowKey &k) { return k == key; }))
            return *found;
        const ShadowTemplate &made = m_shadows.add(key, make());
        m_shadows.trim(capacity);
        return made;
    }

    // A picture drawn at the key's size: the top left of `buffer`, which may be larger.
    struct Scaled {
        const QImage &buffer;
        QRect area;
    };
    // A new frame of the view begins: what a picture asks of the cache is judged by the frames it
    // was asked in.
    void beginFrame() { ++m_frame; }
    // The image drawn at the key's size, made with `draw(QPainter &)` (clipped to the size, on
    // clear pixels) when missing; none where drawing it straight is cheaper. A picture is scaled
    // into a buffer once it is asked at one size in two frames: a size only one frame asks (a
    // glide that resizes every frame, a picture painted once) is drawn straight, in one pass
    // rather than a scaling and a copy, and a growing buffer never takes new memory mid-glide.
    // One size is kept per image and look: a new size is drawn into the buffer of the last when
    // it fits.
    template <typename Draw>
    std::optional<Scaled> scaled(const ScaledKey &key, Draw &&draw)
    {
        const QRect area(QPoint(0, 0), key.size);
        if (const QImage *found = m_scaled.find([&](const ScaledKey &k) { return k == key; }))
            return Scaled{*found, area};
        const Picture picture{key.image, key.source};
        Asked *asked = m_asked.find([&](const Picture &p) { return p == picture; });
        if (!asked || asked->key != key || asked->frame == m_frame) {
            if (asked)
                *asked = {key, m_frame};
            else
                m_asked.add(picture, {key, m_frame});
            m_asked.trim(askedCapacity);
            return std::nullopt;
        }
        const auto samePicture = [&](const ScaledKey &k) { return Picture{k.image, k.source} == picture; };
        QImage buffer = m_scaled.take(samePicture).value_or(QImage());
        if (buffer.width() < key.size.width() || buffer.height() < key.size.height()) {
            const QSize grown = key.size.expandedTo(buffer.size());
            buffer = takeBuffer(grown, std::move(buffer));
        }
        {
            QPainter painter(&buffer);
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.fillRect(area, Qt::transparent);
            painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
            painter.setClipRect(area);
            draw(painter);
        }
        const QImage &kept = m_scaled.add(key, std::move(buffer));
        m_scaled.trim(scaledCapacity, scaledBytes,
                      [](const QImage &image) { return std::size_t(image.sizeInBytes()); });
        return Scaled{kept, area};
    }

    // Whether every pixel of the image is opaque, looked at once per image.
    bool isOpaque(const QImage &image);

    // A buffer for the translucent group of the layer, at least the size in pixels. Its pixels
    // are what the layer's last use left; a new or grown buffer is clear. Keyed by the layer's
    // identity, so a layer made where a freed one was gets a buffer of its own.
    QImage &groupBuffer(const Layer &layer, QSize size);

    // Lets go of every image kept: a hidden view keeps none for layers and captures gone by then.
    // Their buffers go to the spares, if any.
    void clear();

    std::size_t shadowCount() const { return m_shadows.size(); }
    std::size_t scaledCount() const { return m_scaled.size(); }

private:
    using Picture = std::pair<qint64, QMargins>; // an image and its nine-slice margins
    // The size a picture was last asked at, and in which frame.
    struct Asked {
        ScaledKey key;
        std::uint64_t frame = 0;
    };
    std::uint64_t m_frame = 0;
    LayerPaintRecent<ShadowKey, ShadowTemplate> m_shadows;
    LayerPaintRecent<Picture, Asked> m_asked;
    LayerPaintRecent<ScaledKey, QImage> m_scaled;
    LayerPaintRecent<qint64, bool> m_opaque;
    LayerPaintRecent<std::weak_ptr<const void>, QImage> m_groups;
    std::shared_ptr<LayerPaintSpares> m_spares;

    // A spare buffer at least the size, its pixels as last left; else a new one. `replaced`, a
    // buffer too small, goes to the spares, if any.
    QImage takeBuffer(QSize size, QImage replaced);
    void keepSpare(QImage buffer);
};

} // namespace Vorazar
