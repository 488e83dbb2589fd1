#pragma once

#include <QCache>
#include <QColor>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>

class QImage;

namespace Vorazar {

// The characteristic colour of an application icon, for tinting its switcher cards: a histogram
// of hues (24 bands of 15°) weighted by opacity and saturation, smoothed around the wheel; the
// average colour of the strongest band. None for grey, dark or nearly transparent icons.
namespace SwitcherIconColor {

inline constexpr int analysisSide = 32;
inline constexpr double minimumOpacity = 0.2;
inline constexpr double minimumBrightness = 0.18;
inline constexpr double minimumSaturation = 0.22;
inline constexpr int hueBuckets = 24;
inline constexpr double minimumColourfulShare = 0.05;

// Premultiplied RGBA bytes, four a pixel. None for an empty buffer or a length that is not a
// whole number of pixels.
std::optional<QColor> dominantColor(std::span<const std::uint8_t> premultipliedRGBA);
// The icon drawn smoothly scaled into a 32 × 32 sRGB premultiplied RGBA image, then analysed.
std::optional<QColor> dominantColor(const QImage &icon);

} // namespace SwitcherIconColor

// Remembers each icon's colour (also its lack of one) by the image's cache key, up to 200 icons,
// so every card paint after the first costs one lookup. The application makes one and hands it
// to the views.
class SwitcherIconColorCache {
public:
    using Analysis = std::function<std::optional<QColor>(const QImage &)>;
    static constexpr int countLimit = 200;

    explicit SwitcherIconColorCache(Analysis analysis = {});
    SwitcherIconColorCache(const SwitcherIconColorCache &) = delete;
    SwitcherIconColorCache &operator=(const SwitcherIconColorCache &) = delete;

    // None for a null image (not cached).
    std::optional<QColor> cachedColor(const QImage &icon);

private:
    struct CachedColor {
        std::optional<QColor> color;
    };

    QCache<qint64, CachedColor> m_cache;
    Analysis m_analysis;
};

} // namespace Vorazar
