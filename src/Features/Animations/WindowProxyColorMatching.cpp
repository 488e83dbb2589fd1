/*
 * Decides per display whether an image has to change colour space, and converts it for several
 * displays in parallel. colorSpaces() collects the displays that need work, and the map overload
 * of matched() runs one renderer for each entry of that map, the single-image matched() by
 * default. Selection and single-image conversion both ask needsMatching(), so they agree on which
 * images stay as they are. No state is kept between calls.
 */
#include "Features/Animations/WindowProxyColorMatching.h"

#include <future>
#include <utility>
#include <vector>

namespace Vorazar {

namespace {

using Model = Platform::ColorSpace::Model;

// Goes by the pixel format alone, not by the attached colour space. Formats not listed count as
// RGB.
Model model(const QImage &image)
{
    switch (image.format()) {
    case QImage::Format_Grayscale8:
    case QImage::Format_Grayscale16:
    case QImage::Format_Alpha8:
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
        return Model::grey;
    case QImage::Format_Indexed8:
        return Model::other;
    default:
        return Model::rgb;
    }
}

} // namespace

bool WindowProxyColorMatching::needsMatching(const QImage &image, const std::optional<Platform::ColorSpace> &colorSpace)
{
    // An untagged image is left alone, because there is no source space to convert from.
    if (!colorSpace || !colorSpace->space.isValid() || image.isNull() || !image.colorSpace().isValid())
        return false;
    if (colorSpace->model != Model::rgb || model(image) != Model::rgb)
        return false;
    return image.colorSpace() != colorSpace->space;
}

QImage WindowProxyColorMatching::matched(const QImage &image, const std::optional<Platform::ColorSpace> &colorSpace)
{
    if (!needsMatching(image, colorSpace))
        return image;
    // Same pixel size, so every pixel maps to one pixel and only the colour changes.
    const QImage bgra = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // A failed conversion yields a null image; the caller then gets the unconverted original
    // rather than nothing.
    if (bgra.isNull())
        return image;
    QImage converted = bgra.convertedToColorSpace(colorSpace->space);
    if (converted.isNull() || converted.size() != image.size())
        return image;
    return converted;
}

WindowProxyColorMatching::ColorSpaces WindowProxyColorMatching::colorSpaces(const QImage &image,
                                                                            const QList<std::uint32_t> &displayIDs,
                                                                            const QList<Platform::Screen> &screens)
{
    ColorSpaces result;
    for (const std::uint32_t displayID : displayIDs) {
        for (const auto &screen : screens) {
            if (screen.displayID != displayID)
                continue;
            if (screen.colorSpace && needsMatching(image, screen.colorSpace))
                result.insert(displayID, *screen.colorSpace);
            // The first screen with the ID settles the display, even when it adds no entry.
            break;
        }
    }
    return result;
}

QMap<std::uint32_t, QImage> WindowProxyColorMatching::matched(const QImage &image, const ColorSpaces &colorSpaces,
                                                              const Renderer &render)
{
    QMap<std::uint32_t, QImage> result;
    if (colorSpaces.isEmpty())
        return result;
    const Renderer draw = render ? render : [](const QImage &source, const Platform::ColorSpace &space) {
        return matched(source, std::optional(space));
    };
    std::vector<std::pair<std::uint32_t, std::future<QImage>>> children;
    for (auto it = colorSpaces.cbegin(); it != colorSpaces.cend(); ++it) {
        const Platform::ColorSpace space = it.value();
        // The async policy starts each drawing at once; a deferred one would run only inside
        // get(), one after another. Each task holds its own copies of renderer, image and space,
        // so none refers to the loop's variables.
        children.emplace_back(it.key(),
                              std::async(std::launch::async, [draw, image, space] { return draw(image, space); }));
    }
    // Blocks until each drawing is done, so the call takes about as long as the slowest one.
    for (auto &[displayID, child] : children)
        result.insert(displayID, child.get());
    return result;
}

} // namespace Vorazar
