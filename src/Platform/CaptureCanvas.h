#pragma once

#include "Platform/ScreenCapture.h"

#include <QImage>

#include <optional>

namespace Vorazar::Platform {

// Turns the captured content, at its natural pixels, into the image a configuration asks for.
// Shared by every capture backend. Pure.
namespace CaptureCanvas {

// `content` holds the filter's content at `scale` pixels per point. The configuration's source
// rectangle (content-local points) is cut out first. Then, scaling to fit: the rest is scaled to
// width x height (by one factor and centred when the aspect ratio is preserved, with a
// transparent margin); otherwise it keeps its pixels, centred in a transparent canvas of
// width x height and clipped to it. Content that already has the asked size comes back as it is
// (shared, in its own format), without a canvas. Nothing for an empty content or a source
// rectangle outside it.
std::optional<QImage> render(const QImage &content, double scale, const StreamConfiguration &configuration);

// The pixel rectangle of `content` that a source rectangle in points selects, clipped to the
// content; the whole content for a null rectangle; nothing when they do not meet.
std::optional<QRect> sourcePixels(QSize content, double scale, Rect sourceRect);

} // namespace CaptureCanvas

} // namespace Vorazar::Platform
