/*
 * Boils an application icon down to one tint colour, or to none, and keeps the answer for later
 * paints. The image overload redraws the icon into a small fixed bitmap and hands its bytes to the
 * byte overload, which sorts the colourful pixels into hue bands and averages the strongest run of
 * three. The cache stands in front of both and runs the analysis only for an image it holds no
 * entry for.
 */
#include "Features/WindowSwitcher/Views/SwitcherIconColor.h"

#include <QColorSpace>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>

namespace Vorazar {

namespace SwitcherIconColor {

namespace {
// Colour sums are already multiplied by weight, so buckets can be added together first and divided
// by the total weight once at the end.
struct Bucket {
    double weight = 0;
    double red = 0;
    double green = 0;
    double blue = 0;

    Bucket &operator+=(const Bucket &other)
    {
        weight += other.weight;
        red += other.red;
        green += other.green;
        blue += other.blue;
        return *this;
    }
};
} // namespace

std::optional<QColor> dominantColor(std::span<const std::uint8_t> bytes)
{
    if (bytes.empty() || bytes.size() % 4 != 0)
        return std::nullopt;
    std::array<Bucket, hueBuckets> buckets{};
    double opaqueWeight = 0;
    double colourfulWeight = 0;
    for (std::size_t i = 0; i < bytes.size(); i += 4) {
        const int alphaByte = bytes[i + 3];
        const double alpha = alphaByte / 255.0;
        if (alpha < minimumOpacity)
            continue;
        // Grey and dark pixels count here too: the colourful share is measured against everything
        // visible.
        opaqueWeight += alpha;
        // Unpremultiplied channel c / 255 / alpha is c / alpha-byte; capped at 1. Working on the
        // bytes keeps the thresholds exact (a ratio of two integers rounds once).
        const int red = std::min<int>(bytes[i], alphaByte);
        const int green = std::min<int>(bytes[i + 1], alphaByte);
        const int blue = std::min<int>(bytes[i + 2], alphaByte);
        const int maximum = std::max({red, green, blue});
        const int chromaBytes = maximum - std::min({red, green, blue});
        const double value = double(maximum) / alphaByte;
        // A black pixel has value 0 and leaves at the first test, before the division by maximum.
        // Passing the second test means chromaBytes is above 0, which the sector divisions need.
        if (value < minimumBrightness || double(chromaBytes) / maximum < minimumSaturation)
            continue;
        colourfulWeight += alpha;

        double sector = 0;
        if (maximum == red)
            sector = double(green - blue) / chromaBytes;
        else if (maximum == green)
            sector = double(blue - red) / chromaBytes + 2;
        else
            sector = double(red - green) / chromaBytes + 4;
        // Adding 1 and dropping the whole part wraps negative hues. Red 200, green 0, blue 20 at
        // full alpha gives sector -0.1, hue 0.983 and band 23.
        double hue = sector / 6 + 1;
        hue -= std::floor(hue);
        const int index = std::min(int(hue * hueBuckets), hueBuckets - 1);

        const double r = double(red) / alphaByte;
        const double g = double(green) / alphaByte;
        const double b = double(blue) / alphaByte;
        const double weight = alpha * chromaBytes / maximum;
        buckets[index] += Bucket{weight, r * weight, g * weight, b * weight};
    }
    // An icon with no visible pixel compares 0 with 0 and passes; the weight test after the loop
    // turns it away.
    if (colourfulWeight < minimumColourfulShare * opaqueWeight)
        return std::nullopt;

    Bucket best;
    for (int j = 0; j < hueBuckets; ++j) {
        // Each band is judged with its neighbours, so a hue split across a band edge is not
        // undercounted. Band 0 joins bands 23 and 1.
        Bucket combined = buckets[(j + hueBuckets - 1) % hueBuckets];
        combined += buckets[j];
        combined += buckets[(j + 1) % hueBuckets];
        if (combined.weight > best.weight) // equal weights: the lower index stays
            best = combined;
    }
    if (!(best.weight > 0))
        return std::nullopt;
    return QColor::fromRgbF(float(best.red / best.weight), float(best.green / best.weight),
                            float(best.blue / best.weight), 1.0f);
}

std::optional<QColor> dominantColor(const QImage &icon)
{
    if (icon.isNull())
        return std::nullopt;
    QImage bitmap(analysisSide, analysisSide, QImage::Format_RGBA8888_Premultiplied);
    bitmap.fill(Qt::transparent);
    bitmap.setColorSpace(QColorSpace::SRgb);
    const QColorSpace source = icon.colorSpace();
    // An image without a colour space is drawn with its values as they are.
    const QImage srgb = source.isValid() && source != QColorSpace(QColorSpace::SRgb)
        ? icon.convertedToColorSpace(QColorSpace::SRgb)
        : icon;
    {
        QPainter painter(&bitmap);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(0, 0, analysisSide, analysisSide), srgb);
    }
    // 32 pixels of 4 bytes: rows are 128 bytes with no padding.
    return dominantColor(std::span<const std::uint8_t>(bitmap.constBits(), std::size_t(bitmap.sizeInBytes())));
}

} // namespace SwitcherIconColor

SwitcherIconColorCache::SwitcherIconColorCache(Analysis analysis)
    : m_cache(countLimit)
    , m_analysis(analysis ? std::move(analysis)
                          : Analysis([](const QImage &icon) { return SwitcherIconColor::dominantColor(icon); }))
{
}

std::optional<QColor> SwitcherIconColorCache::cachedColor(const QImage &icon)
{
    if (icon.isNull())
        return std::nullopt;
    const qint64 key = icon.cacheKey();
    // An entry holding no colour is still a hit, so a grey icon is not analysed again.
    if (const CachedColor *entry = m_cache.object(key))
        return entry->color;
    auto color = m_analysis(icon);
    // The cache owns the entry and may evict it later; the caller gets the local copy.
    m_cache.insert(key, new CachedColor{color});
    return color;
}

} // namespace Vorazar
