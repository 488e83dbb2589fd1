/*
 * Checks how WindowProxyShadowCapture::make measures a window's shadow from the alpha of an image.
 * The image helper paints only the two middle lines; each result is compared as insets and sizes
 * in points and as a crop in pixels. Alpha up to 2 counts as clear, 3 to 249 as shadow and 250
 * upwards as content. Input that cannot be measured gives an empty result.
 */
#include "Features/Animations/WindowProxyShadowCapture.h"

#include <gtest/gtest.h>

using namespace Vorazar;

namespace {

// A transparent image whose middle row and middle column carry the given alpha runs.
QImage image(int width, int height, const QList<std::pair<int, int>> &row, const QList<std::pair<int, int>> &column)
{
    QImage result(width, height, QImage::Format_ARGB32);
    result.fill(Qt::transparent);
    int x = 0;
    for (const auto &[count, alpha] : row) {
        for (int i = 0; i < count; ++i, ++x)
            result.setPixel(x, height / 2, qRgba(0, 0, 0, alpha));
    }
    // The column is painted last, so its alpha wins at the crossing pixel (width / 2, height / 2),
    // which also belongs to the row.
    int y = 0;
    for (const auto &[count, alpha] : column) {
        for (int i = 0; i < count; ++i, ++y)
            result.setPixel(width / 2, y, qRgba(0, 0, 0, alpha));
    }
    return result;
}

TEST(WindowProxyShadowCaptureTest, MeasuresTheShadowAlongTheMiddleLinesAndCropsToIt)
{
    // 20 clear, 30 shadow, 100 content, 30 shadow, 20 clear; 10 shadow above and 30 below 60.
    const auto measured = WindowProxyShadowCapture::make(
        image(200, 100, {{20, 0}, {30, 120}, {100, 255}, {30, 120}, {20, 0}}, {{0, 0}, {10, 60}, {60, 255}, {30, 60}}),
        2);
    ASSERT_TRUE(measured);
    // Pixels divided by the scale of 2, as left, top, right, bottom: 30 / 2 = 15, 10 / 2 = 5, 30 /
    // 2 = 15, 30 / 2 = 15.
    EXPECT_EQ(measured->insets, (WindowProxyShadowInsets{15, 5, 15, 15}));
    // Only the clear ends are cut off: 200 - 20 - 20 = 160 pixels, while the column has none and
    // keeps its 100.
    EXPECT_EQ(measured->image.width(), 160);
    EXPECT_EQ(measured->image.height(), 100);
    EXPECT_EQ(measured->pointSize, (Size{80, 50}));
    EXPECT_EQ(measured->contentPointSize, (Size{50, 30}));
    // The crop starts where the shadow starts.
    EXPECT_EQ(qAlpha(measured->image.pixel(0, 50)), 120);
}

TEST(WindowProxyShadowCaptureTest, ThresholdsAreExclusive)
{
    struct Case {
        const char *name;
        int shadow;
        int content;
        // In points at scale 2: 4 shadow pixels give 2, and content at 249 joins them, so 8 / 2 =
        // 4.
        double leftInset;
    };
    const Case cases[] = {
        {"2 is clear, 250 content", 2, 250, 0},
        {"3 is shadow", 3, 250, 2},
        {"249 is shadow too", 3, 249, 4},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto measured = WindowProxyShadowCapture::make(
            image(40, 40, {{2, 0}, {4, c.shadow}, {4, c.content}, {30, 255}}, {{40, 255}}), 2);
        ASSERT_TRUE(measured);
        EXPECT_EQ(measured->insets.left, c.leftInset);
    }
}

TEST(WindowProxyShadowCaptureTest, RefusesWhatCannotBeMeasured)
{
    QImage opaque(100, 60, QImage::Format_ARGB32);
    opaque.fill(Qt::white);
    // An image opaque to its edges is still measurable: no shadow and no crop.
    const auto whole = WindowProxyShadowCapture::make(opaque, 1);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->insets, (WindowProxyShadowInsets{0, 0, 0, 0}));
    EXPECT_EQ(whole->image.size(), opaque.size());

    QImage narrow(4, 60, QImage::Format_ARGB32);
    narrow.fill(Qt::white);
    EXPECT_FALSE(WindowProxyShadowCapture::make(narrow, 1));
    for (const double scale : {0.0, -1.0, std::nan("")})
        EXPECT_FALSE(WindowProxyShadowCapture::make(opaque, scale));
    // 97 points of shadow at scale 1 on the left.
    EXPECT_FALSE(WindowProxyShadowCapture::make(image(300, 20, {{97, 100}, {203, 255}}, {{20, 255}}), 1));
    // Opaque middle row, a middle column that never reaches 250.
    EXPECT_FALSE(WindowProxyShadowCapture::make(image(60, 60, {{60, 255}}, {{60, 200}}), 1));
}

} // namespace
