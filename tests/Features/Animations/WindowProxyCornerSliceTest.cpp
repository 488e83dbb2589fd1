/*
 * Checks the arithmetic that turns a window's size into a capture and a stretchable image: shadow
 * insets, the fraction of the image that may stretch, point sizes, pixel sizes and the capture
 * settings built from them. The helpers return an empty optional for unusable sizes or scales, so
 * the tests pair worked numbers with refusals. Borders are given in points, while the stretchable
 * centre is a fraction of the image, which is why several expectations multiply back by the image
 * size.
 */
#include "Features/Animations/WindowProxyAnimationGeometry.h"
#include "Features/Animations/WindowProxyCaptureConfiguration.h"
#include "Features/Animations/WindowProxyCornerSlice.h"
#include "support/NumericValues.h"

#include <gtest/gtest.h>

#include <limits>

using namespace Vorazar;

namespace {

TEST(WindowProxyCornerSliceTest, ShadowInsets)
{
    // 96 on every side is still accepted, 96.5 is not. In the loop one bad side is enough to
    // refuse, since the other three are a valid 0.
    EXPECT_TRUE(WindowProxyShadowInsets::make(96, 96, 96, 96));
    for (const double bad : {96.5, -0.5, infinite, notANumber}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(WindowProxyShadowInsets::make(0, bad, 0, 0));
    }
    // The first and fourth insets move the origin, the second and third only add size: x = 100 -
    // 10, y = 100 - 40, width = 200 + 10 + 30, height = 100 + 20 + 40.
    const auto insets = *WindowProxyShadowInsets::make(10, 20, 30, 40);
    EXPECT_EQ(insets.maximum(), 40);
    EXPECT_EQ(insets.layerFrame(Rect(100, 100, 200, 100)), Rect(90, 60, 240, 160));
    EXPECT_EQ(insets.contentFrame(Rect(90, 60, 240, 160)), Rect(100, 100, 200, 100));
    // The insets take 40 points of width and 60 of height, more than the 20 there are. The size
    // stops at 0 instead of going negative, and the origin still shifts.
    EXPECT_EQ(insets.contentFrame(Rect(0, 0, 20, 20)), Rect(10, 40, 0, 0));
}

TEST(WindowProxyCornerSliceTest, ContentsCenter)
{
    const auto older = WindowProxyChromeMetrics::forMajorVersion(26);
    const auto newer = WindowProxyChromeMetrics::forMajorVersion(27);
    EXPECT_EQ(older, (WindowProxyChromeMetrics{30, 84}));
    EXPECT_EQ(newer, (WindowProxyChromeMetrics{26, 74}));

    const auto plain = *WindowProxyCornerSlice::contentsCenter({800, 600}, {800, 600}, older);
    // The wide border of 84 is on the left and 30 on the other sides: 84 / 800 = 0.105, 30 / 600 =
    // 0.05, (800 - 84 - 30) / 800 = 0.8575 and (600 - 60) / 600 = 0.9.
    EXPECT_NEAR(plain.minX(), 0.105, 1e-12);
    EXPECT_NEAR(plain.minY(), 0.05, 1e-12);
    EXPECT_NEAR(plain.width(), 0.8575, 1e-12);
    EXPECT_NEAR(plain.height(), 0.9, 1e-12);

    // 84 + 30 does not fit the 92 stretchable points of a 100-point image.
    const auto narrow = *WindowProxyCornerSlice::contentsCenter({100, 600}, {100, 600}, older);
    // Both borders shrink by the same factor, 92 / 114, so the left one drops from 84 to about
    // 67.8 and 8 points remain as the centre.
    EXPECT_NEAR(narrow.minX() * 100, 84 * 92.0 / 114, 1e-9);
    EXPECT_NEAR(narrow.width(), 0.08, 1e-12);

    // The allowance adds to every border: 94 left, 46 elsewhere.
    const auto shadowed = *WindowProxyCornerSlice::contentsCenter({800, 600}, {800, 600},
                                                                  *WindowProxyShadowInsets::make(0, 20, 0, 0), newer);
    // Only one side has an inset, yet the borders grow by its 20 points all round: 74 + 20 = 94
    // and 26 + 20 = 46.
    EXPECT_NEAR(shadowed.minX() * 800, 94, 1e-9);
    EXPECT_NEAR(shadowed.minY() * 600, 46, 1e-9);
    EXPECT_NEAR(shadowed.width() * 800, 800 - 94 - 46, 1e-9);

    // With 8 points kept for the centre, an 8-point side leaves nothing for the borders.
    EXPECT_FALSE(WindowProxyCornerSlice::contentsCenter({8, 600}, {800, 600}, older));
    EXPECT_FALSE(WindowProxyCornerSlice::contentsCenter({800, 600}, {800, 8}, older));
    EXPECT_FALSE(WindowProxyCornerSlice::contentsCenter({notANumber, 600}, {800, 600}, older));
}

TEST(WindowProxyCornerSliceTest, PointSizes)
{
    // Pixels divided by the scale give points, unless the flag is set: then the size has to be
    // passed in, and its absence is a refusal rather than a guess from the pixels.
    EXPECT_EQ(WindowProxyCornerSlice::imagePointSize(Size{200, 100}, 2, false, std::nullopt), (Size{100, 50}));
    EXPECT_EQ(WindowProxyCornerSlice::imagePointSize(Size{200, 100}, 2, true, std::nullopt), std::nullopt);
    EXPECT_EQ(WindowProxyCornerSlice::imagePointSize(Size{200, 100}, 2, true, Size{90, 40}), (Size{90, 40}));
    EXPECT_EQ(WindowProxyCornerSlice::imagePointSize(Size{0, 100}, 2, false, std::nullopt), std::nullopt);
    EXPECT_EQ(WindowProxyCornerSlice::imagePointSize(Size{200, 100}, 0, false, std::nullopt), std::nullopt);
    EXPECT_EQ(WindowProxyCornerSlice::imagePointSize(Size{90, 40}, Size{100, 50}), (Size{90, 40}));
    EXPECT_EQ(WindowProxyCornerSlice::imagePointSize(Size{90, 40}, Size{0, 50}), std::nullopt);
    // The smaller value wins on each axis separately, so the result can mix the two sizes.
    EXPECT_EQ(WindowProxyCornerSlice::renderedPointSize({800, 400}, {600, 500}), (Size{600, 400}));
    EXPECT_EQ(WindowProxyCornerSlice::renderedPointSize({800, 400}, {notANumber, 500}), std::nullopt);
}

TEST(WindowProxyCornerSliceTest, PixelSize)
{
    using Pixels = WindowProxyAnimationPixelSize;
    struct Case {
        Size points;
        double scale;
        std::optional<std::int64_t> maximum;
        std::optional<Pixels> expected;
    };
    // Without a cap, fractions round up: 100.2 by 50.1 becomes 101 by 51. With a cap both sides
    // shrink by the square root of cap / pixels and round down: 2000 by 1000 under 1,000,000 gives
    // 1414 by 707. A side does not fall below 1, so 10000 by 1 under a cap of 100 becomes 1000 by
    // 1, which is still over the cap. The last row overflows to infinity.
    const Case cases[] = {
        {{1000, 500}, 2, 1'000'000, Pixels{1414, 707}},
        {{1000, 500}, 2, std::nullopt, Pixels{2000, 1000}},
        {{100.2, 50.1}, 1, std::nullopt, Pixels{101, 51}},
        {{10000, 1}, 1, 100, Pixels{1000, 1}},
        {{1000, 500}, 2, 0, std::nullopt},
        {{1000, 500}, 2, -5, std::nullopt},
        {{0, 500}, 2, std::nullopt, std::nullopt},
        {{1000, 500}, notANumber, std::nullopt, std::nullopt},
        {{1e300, 1}, 1e10, std::nullopt, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.points.width << "x" << c.points.height << " @" << c.scale);
        EXPECT_EQ(WindowProxyAnimationGeometry::pixelSize(c.points, c.scale, c.maximum), c.expected);
    }
}

TEST(WindowProxyCornerSliceTest, WindowCaptureConfiguration)
{
    // The first scale wins when it is usable, the second is the fallback, and with neither there
    // is no scale.
    EXPECT_EQ(WindowProxyCapture::captureScale(2, 1), 2);
    EXPECT_EQ(WindowProxyCapture::captureScale(0, 1.5), 1.5);
    EXPECT_EQ(WindowProxyCapture::captureScale(notANumber, 0), std::nullopt);

    Platform::ContentFilter filter;
    // A filter scale of 0 makes the passed scale of 2 count, hence 700 * 2 = 1400 and 880 * 2 =
    // 1760.
    filter.pointPixelScale = 0;
    const auto plain = WindowProxyCapture::windowCaptureConfiguration(filter, {700, 880}, 2, 0, true);
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->includesShadow);
    EXPECT_EQ(plain->scale, 2);
    EXPECT_EQ(plain->configuration.width, 1400);
    EXPECT_EQ(plain->configuration.height, 1760);
    EXPECT_TRUE(plain->configuration.scalesToFit);
    EXPECT_TRUE(plain->configuration.ignoreShadowsSingleWindow);
    EXPECT_EQ(plain->configuration.queueDepth, 1);
    EXPECT_EQ(plain->configuration.includeChildWindows, false);

    filter.pointPixelScale = 1;
    // Now the filter's own scale of 1 beats the passed 2, and the padding goes on both sides: 700
    // + 30 + 30 = 760.
    const auto shadowed = WindowProxyCapture::windowCaptureConfiguration(filter, {700, 880}, 2, 30, true);
    ASSERT_TRUE(shadowed);
    EXPECT_TRUE(shadowed->includesShadow);
    EXPECT_EQ(shadowed->configuration.width, 760);
    EXPECT_FALSE(shadowed->configuration.scalesToFit);
    EXPECT_FALSE(shadowed->configuration.ignoreGlobalClipSingleWindow);

    // A padded canvas over the pixel cap drops the shadow; the window itself is capped.
    const auto huge = WindowProxyCapture::windowCaptureConfiguration(filter, {4000, 3999}, 2, 30, true);
    // Padded, 4060 by 4059 is 16,479,540 pixels, over the 16,000,000 limit. Unpadded, 4000 by 3999
    // is 15,996,000, so the scale stays close to 1.
    ASSERT_TRUE(huge);
    EXPECT_FALSE(huge->includesShadow);
    EXPECT_LE(std::int64_t(huge->configuration.width) * huge->configuration.height, 16'000'000);
    EXPECT_NEAR(huge->scale, 1, 0.01);

    EXPECT_FALSE(WindowProxyCapture::windowCaptureConfiguration(filter, {0, 100}, 2, 0, true));
    filter.pointPixelScale = 0;
    EXPECT_FALSE(WindowProxyCapture::windowCaptureConfiguration(filter, {100, 100}, 0, 0, true));
}

} // namespace
