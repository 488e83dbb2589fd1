/*
 * Measures a window's shadow from two lines of alpha and cuts the image down to that shadow.
 * make() samples the middle row and column through alphaSamples(), and extent() turns each line
 * into four pixel indexes. Those indexes give the insets, the crop rectangle and the content size,
 * with the scale converting pixels to points. A failure at one step ends the whole measurement
 * with no result.
 */
#include "Features/Animations/WindowProxyShadowCapture.h"

#include <cmath>

namespace Vorazar {

namespace {

constexpr std::uint8_t shadowAlpha = 2;
constexpr std::uint8_t contentAlpha = 249;

std::optional<qsizetype> firstAbove(const QList<std::uint8_t> &samples, std::uint8_t threshold)
{
    for (qsizetype i = 0; i < samples.size(); ++i) {
        if (samples[i] > threshold)
            return i;
    }
    return std::nullopt;
}

std::optional<qsizetype> lastAbove(const QList<std::uint8_t> &samples, std::uint8_t threshold)
{
    for (qsizetype i = samples.size() - 1; i >= 0; --i) {
        if (samples[i] > threshold)
            return i;
    }
    return std::nullopt;
}

// Where shadow and content begin and end along one line.
struct Extent {
    // Indexes into the sampled line. Both ends are inclusive, so a length needs one added, while
    // the distance between two starts or two ends does not.
    qsizetype shadowStart = 0;
    qsizetype contentStart = 0;
    qsizetype shadowEnd = 0;
    qsizetype contentEnd = 0;
};

std::optional<Extent> extent(const QList<std::uint8_t> &samples)
{
    const auto a = firstAbove(samples, shadowAlpha);
    const auto b = firstAbove(samples, contentAlpha);
    const auto e = lastAbove(samples, shadowAlpha);
    const auto f = lastAbove(samples, contentAlpha);
    // Alpha above the content threshold is also above the shadow one, so a line with content has
    // both. It also keeps the shadow indexes outside or level with the content ones, and the
    // insets cannot become negative.
    if (!a || !b || !e || !f)
        return std::nullopt;
    return Extent{*a, *b, *e, *f};
}

} // namespace

std::optional<QList<std::uint8_t>> WindowProxyShadowCapture::alphaSamples(const QImage &image, const QRect &cropping)
{
    if (cropping.isEmpty() || !image.rect().contains(cropping))
        return std::nullopt;
    // The conversion gives 32 bits per pixel with alpha in QRgb layout, which the cast of the scan
    // line below relies on. Cropping first converts only the wanted part.
    const QImage part = image.copy(cropping).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (part.isNull() || part.width() <= 0 || part.height() <= 0)
        return std::nullopt;
    QList<std::uint8_t> samples;
    samples.reserve(qsizetype(part.width()) * part.height());
    for (int y = 0; y < part.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(part.constScanLine(y));
        for (int x = 0; x < part.width(); ++x)
            samples.append(std::uint8_t(qAlpha(line[x])));
    }
    return samples;
}

std::optional<WindowProxyShadowCapture> WindowProxyShadowCapture::make(const QImage &image, double scale)
{
    const int w = image.width();
    const int h = image.height();
    if (w < 5 || h < 5 || !std::isfinite(scale) || !(scale > 0))
        return std::nullopt;
    const QRect content(0, 0, w, h);
    // Conversion to int drops the half: a height of 5 samples row 2, a height of 6 samples row 3.
    const auto row = alphaSamples(image, QRect(0, int(content.y() + content.height() / 2.0), w, 1));
    const auto column = alphaSamples(image, QRect(int(content.x() + content.width() / 2.0), 0, 1, h));
    if (!row || !column)
        return std::nullopt;
    const auto horizontal = extent(*row);
    const auto vertical = extent(*column);
    if (!horizontal || !vertical)
        return std::nullopt;

    // Passed as left, top, right, bottom. A row of 0, 10, 100, 255, 255, 80, 0 has shadow from 1
    // to 5 and content from 3 to 4, so at scale 2 the left inset is 1 point and the right one 0.5.
    const auto insets =
        WindowProxyShadowInsets::make(double(horizontal->contentStart - horizontal->shadowStart) / scale,
                                      double(vertical->contentStart - vertical->shadowStart) / scale,
                                      double(horizontal->shadowEnd - horizontal->contentEnd) / scale,
                                      double(vertical->shadowEnd - vertical->contentEnd) / scale);
    if (!insets)
        return std::nullopt;
    // The same row gives a crop 5 pixels wide starting at 1, which drops the empty pixel on either
    // side.
    const QRect crop(int(horizontal->shadowStart), int(vertical->shadowStart),
                     int(horizontal->shadowEnd + 1 - horizontal->shadowStart),
                     int(vertical->shadowEnd + 1 - vertical->shadowStart));
    if (crop.width() <= 0 || crop.height() <= 0 || !image.rect().contains(crop))
        return std::nullopt;
    const QImage cropped = image.copy(crop);
    if (cropped.isNull())
        return std::nullopt;
    return WindowProxyShadowCapture{cropped,
                                    *insets,
                                    {cropped.width() / scale, cropped.height() / scale},
                                    {double(horizontal->contentEnd + 1 - horizontal->contentStart) / scale,
                                     double(vertical->contentEnd + 1 - vertical->contentStart) / scale}};
}

} // namespace Vorazar
