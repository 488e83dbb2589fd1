/*
 * Checks the pure functions that prepare still captures: the settings they build, the size chosen
 * for a thumbnail and the screenshot form of a configuration. Nothing is captured and no scheduler
 * is needed, as each test compares returned values directly. The last two tests belong together,
 * because the shadow flags set by the window configuration decide whether a screenshot form
 * exists.
 */
#include "Core/Capture/ScreenCaptureStillConfiguration.h"
#include "Core/Capture/ThumbnailSizing.h"
#include "Core/Capture/WindowProxyStillCapture.h"

#include <gtest/gtest.h>

#include <limits>

using namespace Vorazar;

TEST(ScreenCaptureStillConfigurationTest, BuildersSetTheirSettings)
{
    // Sizes of zero or below are raised to 1, so a configuration never asks for an empty image.
    const auto preview = ScreenCaptureStillConfiguration::makeWindowPreview(0, -5);
    EXPECT_EQ(preview.width, 1);
    EXPECT_EQ(preview.height, 1);
    EXPECT_EQ(preview.queueDepth, 1);
    EXPECT_FALSE(preview.showsCursor);
    EXPECT_FALSE(preview.capturesAudio);
    EXPECT_EQ(preview.captureResolution, 1);
    // This setting is optional: false is an explicit choice, while an empty value, as in the
    // backdrop below, sets nothing.
    EXPECT_EQ(preview.includeChildWindows, false);
    EXPECT_TRUE(preview.ignoreShadowsSingleWindow);
    EXPECT_TRUE(preview.ignoreGlobalClipSingleWindow);
    EXPECT_TRUE(preview.scalesToFit);
    EXPECT_FALSE(preview.shouldBeOpaque);

    const auto backdrop = ScreenCaptureStillConfiguration::makeBackdrop(1440, 900);
    EXPECT_EQ(backdrop.width, 1440);
    EXPECT_EQ(backdrop.height, 900);
    EXPECT_EQ(backdrop.includeChildWindows, std::nullopt); // left at the platform's default
    EXPECT_FALSE(backdrop.ignoreShadowsDisplay);
    EXPECT_FALSE(backdrop.ignoreShadowsSingleWindow);
}

TEST(ThumbnailSizingTest, FitsWithoutEnlarging)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        Size source;
        Size maximum;
        std::optional<Size> expected;
    };
    // The scale is the smaller of the two ratios and at most 1. For 1600 x 1000 the ratios are
    // 194/1600 = 0.12125 and 132/1000 = 0.132, so the result is 194 x 121.25. For 100 x 50 both
    // exceed 1 and the size stays. A zero, negative or NaN side gives no size at all.
    const Case cases[] = {
        {{1600, 1000}, {194, 132}, Size{194, 121.25}}, {{100, 50}, {194, 132}, Size{100, 50}},
        {{1000, 2000}, {194, 132}, Size{66, 132}},     {{100, 0}, {194, 132}, std::nullopt},
        {{100, 50}, {nan, 132}, std::nullopt},         {{nan, 50}, {194, 132}, std::nullopt},
        {{100, 50}, {194, -1}, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.source.width << "x" << c.source.height);
        EXPECT_EQ(ThumbnailSizing::targetSize(c.source, c.maximum), c.expected);
    }
}

TEST(WindowProxyStillCaptureTest, WindowConfigurationFollowsTheShadowFlags)
{
    const auto tiny = WindowProxyStillCapture::windowConfiguration(0, -5, false, false);
    EXPECT_EQ(tiny.width, 1);
    EXPECT_EQ(tiny.height, 1);

    struct Case {
        bool includesShadow;
        bool clipsShadow;
        bool scalesToFit;
        bool ignoresShadow;
        bool ignoresClip;
    };
    // Without a shadow the second flag changes nothing: the window is scaled to the canvas and
    // both shadow and clip are ignored. With a shadow the window is not scaled, and the clip is
    // respected only when clipping is asked for.
    const Case cases[] = {
        {false, false, true, true, true},
        {false, true, true, true, true},
        {true, false, false, false, true},
        {true, true, false, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.includesShadow << c.clipsShadow);
        const auto configuration =
            WindowProxyStillCapture::windowConfiguration(800, 600, c.includesShadow, c.clipsShadow);
        EXPECT_EQ(configuration.scalesToFit, c.scalesToFit);
        EXPECT_FALSE(configuration.preservesAspectRatio);
        EXPECT_EQ(configuration.ignoreShadowsSingleWindow, c.ignoresShadow);
        EXPECT_EQ(configuration.ignoreGlobalClipSingleWindow, c.ignoresClip);
        EXPECT_EQ(configuration.includeChildWindows, false);
        EXPECT_FALSE(configuration.shouldBeOpaque);
    }
}

TEST(WindowProxyStillCaptureTest, ScreenshotFormReadsTheFlagsOfItsContent)
{
    using Content = WindowProxyStillCapture::Content;
    // This gives a window whose shadow is kept while the clip is ignored, the one pair from the
    // table above with no screenshot form. Asking for display content reads the display flags of
    // the same configuration, so it succeeds.
    auto keepsShadowIgnoresClip = WindowProxyStillCapture::windowConfiguration(10, 10, true, false);
    EXPECT_EQ(WindowProxyStillCapture::screenshotConfiguration(keepsShadowIgnoresClip, Content::window), std::nullopt);
    // The display flags are the platform defaults here (neither ignored): a screenshot is fine.
    const auto display = WindowProxyStillCapture::screenshotConfiguration(keepsShadowIgnoresClip, Content::display);
    ASSERT_TRUE(display);
    EXPECT_FALSE(display->ignoreShadows);
    EXPECT_FALSE(display->ignoreClipping);

    // Here both flags are set and agree, so the form exists and carries the size and both flags
    // over.
    const auto shadowless = WindowProxyStillCapture::screenshotConfiguration(
        WindowProxyStillCapture::windowConfiguration(30, 20, false, false), Content::window);
    ASSERT_TRUE(shadowless);
    EXPECT_EQ(shadowless->width, 30);
    EXPECT_EQ(shadowless->height, 20);
    EXPECT_TRUE(shadowless->ignoreShadows);
    EXPECT_TRUE(shadowless->ignoreClipping);
    EXPECT_EQ(shadowless->dynamicRange, 0);
    EXPECT_EQ(shadowless->displayIntent, 1);
}
