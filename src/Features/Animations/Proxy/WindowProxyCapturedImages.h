#pragma once

#include "Features/Animations/WindowProxyShadowCapture.h"
#include "Platform/ScreenCapture.h"
#include "Shared/Geometry.h"

#include <QImage>
#include <QList>

#include <optional>

namespace Vorazar {

// One display behind the moving window, as planned: frame in accessibility points (the
// listing's display frame), scale in pixels per point of the configured image.
struct BackdropCapture {
    Platform::ContentFilter filter;
    Platform::StreamConfiguration configuration;
    Rect frame;
    double scale = 1;

    bool operator==(const BackdropCapture &) const = default;
};

struct CapturedBackdrop {
    QImage image;
    Rect frame;
    double scale = 1;

    bool operator==(const CapturedBackdrop &) const = default;
};

// What one capture of a proxy run produced. The backdrops come in the order their stills
// finished; match them by frame.
struct CapturedImages {
    QImage window;
    // Measured on the window image when the capture kept the shadow and a shadow was found.
    std::optional<WindowProxyShadowCapture> shadow;
    QList<CapturedBackdrop> backdrops;

    bool operator==(const CapturedImages &) const = default;
};

} // namespace Vorazar
