#pragma once

#include "Features/Animations/Proxy/WindowProxyAnimationDriving.h"
#include "Features/Animations/Proxy/WindowProxyCapturedImages.h"
#include "Features/Animations/WindowProxyShadowCapture.h"

#include <QImage>
#include <QList>
#include <QMap>

#include <cstdint>
#include <optional>

namespace Vorazar {

// What a finished preparation hands to staging.
struct WindowProxyPreparedCapture {
    // The measured shadow's image, the window image, or the shadowless recapture.
    QImage image;
    // None after a shadowless recapture or when the capture left the shadow out.
    std::optional<WindowProxyShadowCapture> shadow;
    // Pixels per point and scalesToFit of the configuration that produced the image.
    double scale = 1;
    bool scalesToFit = false;
    QList<CapturedBackdrop> backdrops;
    // The image drawn into the colour space of each display that needs it; other displays show
    // the image unchanged.
    QMap<std::uint32_t, QImage> matchedImages;
    // The caller's newer target; none when it gave no resolver or the resolver none.
    std::optional<WindowProxyPreparedTarget> target;
};

} // namespace Vorazar
