#pragma once

#include "Platform/ScreenCapture.h"

#include <optional>

namespace Vorazar {

// The capture settings of single stills. Pure.
namespace ScreenCaptureStillConfiguration {

// Width and height in pixels (below 1 taken as 1), queue depth 1, no cursor, no audio, best
// resolution; child windows set only when a value is given.
Platform::StreamConfiguration make(int width, int height, std::optional<bool> includeChildWindows = std::nullopt);
// A window thumbnail: without child windows, shadow or clipping, scaled to fit, transparent.
Platform::StreamConfiguration makeWindowPreview(int width, int height);
// The display behind a moving window, with the shadows of windows.
Platform::StreamConfiguration makeBackdrop(int width, int height);

} // namespace ScreenCaptureStillConfiguration

} // namespace Vorazar
