#pragma once

#include "Platform/Displays.h"

#include <QImage>
#include <QList>
#include <QMap>

#include <cstdint>
#include <functional>
#include <optional>

namespace Vorazar {

// Redraws a proxy capture into the colour spaces of the displays that show it, so the proxy
// looks like the window it stands for. Only RGB images go to another RGB space.
namespace WindowProxyColorMatching {

using ColorSpaces = QMap<std::uint32_t, Platform::ColorSpace>;
// Safe to call from any thread.
using Renderer = std::function<QImage(const QImage &, const Platform::ColorSpace &)>;

// True exactly when both the image and the given space are RGB and the spaces differ. Pure.
bool needsMatching(const QImage &image, const std::optional<Platform::ColorSpace> &colorSpace);

// The image drawn pixel for pixel into the space as premultiplied BGRA (no interpolation); the
// image itself when it needs no matching or the drawing fails.
QImage matched(const QImage &image, const std::optional<Platform::ColorSpace> &colorSpace);

// The stage displays (in order) whose screen has a colour space the image needs matching to;
// displays without a screen or colour space are skipped. Pure.
ColorSpaces colorSpaces(const QImage &image, const QList<std::uint32_t> &displayIDs,
                        const QList<Platform::Screen> &screens);

// One rendered image per display of the map, drawn concurrently; an empty map draws nothing.
QMap<std::uint32_t, QImage> matched(const QImage &image, const ColorSpaces &colorSpaces, const Renderer &render = {});

} // namespace WindowProxyColorMatching

} // namespace Vorazar
