#pragma once

#include <QColor>
#include <QImage>

#include <cstddef>
#include <list>

namespace Vorazar {

// Blurred shadows of rectangles and rounded rectangles, made once per look and nine-sliced to
// any size: a shadow's corners and edges depend only on its radius, corner and colour, so a
// window image that resizes every frame reuses one small picture. Bounded: the least recently
// used looks go first.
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

    static constexpr std::size_t capacity = 16;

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

    std::size_t shadowCount() const { return m_shadows.size(); }

private:
    std::list<std::pair<ShadowKey, ShadowTemplate>> m_shadows;
};

} // namespace Vorazar
