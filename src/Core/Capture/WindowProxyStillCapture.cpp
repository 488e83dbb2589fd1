/*
 * Builds the settings of a window still and takes stills through one of two platform calls. The
 * stream configuration is the common input: captureImage asks screenshotConfiguration to translate
 * it, and passes the configuration itself to the image call when the platform has no screenshot
 * call or the translation gives nothing. Nothing is kept between calls.
 */
#include "Core/Capture/WindowProxyStillCapture.h"

#include "Core/Capture/ScreenCaptureStillConfiguration.h"

namespace Vorazar::WindowProxyStillCapture {

using Platform::CaptureError;

Platform::StreamConfiguration windowConfiguration(int width, int height, bool includesShadow, bool clipsShadow)
{
    auto configuration = ScreenCaptureStillConfiguration::make(width, height, false);
    configuration.scalesToFit = !includesShadow;
    configuration.preservesAspectRatio = false;
    configuration.ignoreShadowsSingleWindow = !includesShadow;
    // Clipping is honoured only when both flags are true. With the shadow included but not
    // clipped, shadows are kept and the clip is ignored, so screenshotConfiguration returns
    // nothing and captureImage takes the image call.
    configuration.ignoreGlobalClipSingleWindow = !(includesShadow && clipsShadow);
    configuration.shouldBeOpaque = false;
    return configuration;
}

std::optional<Platform::ScreenshotConfiguration>
screenshotConfiguration(const Platform::StreamConfiguration &configuration, Content content)
{
    // The content picks which pair of flags counts, the single-window or the display one; the
    // other pair is not read.
    const bool ignoresShadows =
        content == Content::window ? configuration.ignoreShadowsSingleWindow : configuration.ignoreShadowsDisplay;
    const bool ignoresClipping =
        content == Content::window ? configuration.ignoreGlobalClipSingleWindow : configuration.ignoreGlobalClipDisplay;
    if (!ignoresShadows && ignoresClipping)
        return std::nullopt;
    Platform::ScreenshotConfiguration screenshot;
    screenshot.width = configuration.width;
    screenshot.height = configuration.height;
    screenshot.showsCursor = configuration.showsCursor;
    screenshot.sourceRect = configuration.sourceRect;
    screenshot.includeChildWindows = configuration.includeChildWindows;
    screenshot.ignoreShadows = ignoresShadows;
    screenshot.ignoreClipping = ignoresClipping;
    screenshot.dynamicRange = 0;
    screenshot.displayIntent = 1;
    return screenshot;
}

QCoro::Task<Platform::CaptureResult<QImage>> captureImage(Platform::ScreenCapture &capture,
                                                          Platform::ContentFilter contentFilter,
                                                          Platform::StreamConfiguration configuration, Content content,
                                                          std::stop_token token, Platform::CapturePriority priority)
{
    if (token.stop_requested())
        co_return std::unexpected(CaptureError::cancelled);
    if (capture.supportsScreenshots()) {
        // The translation only reads the configuration, and the filter is moved only on a path
        // that returns, so the image call below still gets both intact.
        if (const auto screenshot = screenshotConfiguration(configuration, content)) {
            auto output = co_await capture.captureScreenshot(std::move(contentFilter), *screenshot, priority, token);
            // A failed screenshot ends the capture here; it is not tried again through the image
            // call.
            if (!output)
                co_return std::unexpected(output.error());
            if (!output->sdrImage)
                co_return std::unexpected(CaptureError::missingImage);
            co_return std::move(*output->sdrImage);
        }
    }
    co_return co_await capture.captureImage(std::move(contentFilter), std::move(configuration), priority, token);
}

} // namespace Vorazar::WindowProxyStillCapture
