#pragma once

#include "Platform/ScreenCapture.h"

#include <QCoro/QCoroTask>
#include <QImage>

#include <optional>
#include <stop_token>

namespace Vorazar {

// The one place where animation stills are taken: the same settings for every capturing
// subsystem and the same choice between the screenshot call and the image call.
namespace WindowProxyStillCapture {

// Which shadow and clipping settings apply.
enum class Content { window, display };

// A window still: at least 1 x 1 pixels; scaled to fit and without its shadow unless the shadow
// is included; clipping ignored unless the shadow is included and clipped.
Platform::StreamConfiguration windowConfiguration(int width, int height, bool includesShadow, bool clipsShadow);

// The screenshot form of a configuration; nothing when it keeps the shadow but ignores the clip,
// which a screenshot cannot express.
std::optional<Platform::ScreenshotConfiguration>
screenshotConfiguration(const Platform::StreamConfiguration &configuration, Content content);

// Cancelled at once for a stopped token. With the screenshot call and a screenshot form, a
// screenshot (missingImage without its standard image); otherwise the image call. Errors pass
// on unchanged. Warm-up stills ask for utility priority; everything else is user-initiated.
QCoro::Task<Platform::CaptureResult<QImage>>
captureImage(Platform::ScreenCapture &capture, Platform::ContentFilter contentFilter,
             Platform::StreamConfiguration configuration, Content content, std::stop_token token = {},
             Platform::CapturePriority priority = Platform::CapturePriority::userInitiated);

} // namespace WindowProxyStillCapture

} // namespace Vorazar
