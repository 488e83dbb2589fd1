/*
 * Builds the stream configurations for single still captures from one common base. make() fills in
 * the shared values, and the window preview and the backdrop each start from its result and change
 * only what differs for them. Fields not assigned here keep the defaults of the platform type.
 */
#include "Core/Capture/ScreenCaptureStillConfiguration.h"

#include <algorithm>

namespace Vorazar::ScreenCaptureStillConfiguration {

Platform::StreamConfiguration make(int width, int height, std::optional<bool> includeChildWindows)
{
    Platform::StreamConfiguration configuration;
    configuration.width = std::max(width, 1);
    configuration.height = std::max(height, 1);
    configuration.queueDepth = 1;
    configuration.showsCursor = false;
    configuration.capturesAudio = false;
    configuration.captureResolution = 1;
    // Tests whether a value was given, not the value itself: makeWindowPreview() passes false, and
    // that false is written.
    if (includeChildWindows)
        configuration.includeChildWindows = includeChildWindows;
    return configuration;
}

Platform::StreamConfiguration makeWindowPreview(int width, int height)
{
    auto configuration = make(width, height, false);
    configuration.ignoreShadowsSingleWindow = true;
    configuration.ignoreGlobalClipSingleWindow = true;
    configuration.scalesToFit = true;
    configuration.shouldBeOpaque = false;
    return configuration;
}

Platform::StreamConfiguration makeBackdrop(int width, int height)
{
    auto configuration = make(width, height);
    configuration.ignoreShadowsDisplay = false;
    configuration.ignoreShadowsSingleWindow = false;
    return configuration;
}

} // namespace Vorazar::ScreenCaptureStillConfiguration
