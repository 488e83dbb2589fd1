#pragma once

#include "Shared/Geometry.h"

#include <QImage>

#include <cstdint>
#include <functional>
#include <optional>

namespace Vorazar {

// The last resort of a thumbnail: the window server's capture of the window's backing store,
// scaled into the thumbnail box. The owner is checked before and after the image is taken, so a
// number reused by another process, or a window closing meanwhile, gives nothing.
namespace WindowThumbnailFallbackCapture {

struct Dependencies {
    // Whether screen capture is allowed.
    std::function<bool()> hasPermission;
    // The owner process of a window number, from the window server's list.
    std::function<std::optional<std::int32_t>(std::uint32_t windowID)> windowOwner;
    // The window's backing store; empty on a platform without that capture.
    std::function<std::optional<QImage>(std::uint32_t windowID)> backingImage;
};

// An image of at most `maximumSize` points (aspect kept, never enlarged) at `scale` pixels per
// point (1 below 1), its pixel size rounded half away from zero, at least 1 x 1; its device pixel
// ratio is the pixel scale. Nothing when any step fails. Synchronous.
std::optional<QImage> capture(std::uint32_t windowID, std::int32_t processIdentifier, Size maximumSize, double scale,
                              const Dependencies &dependencies);

} // namespace WindowThumbnailFallbackCapture

} // namespace Vorazar
