#include "Shared/DevicePixels.h"

#include <gtest/gtest.h>

using namespace Vorazar;

namespace {

// A right monitor 1280 device pixels in, at Qt's scale 2: Qt has it at 1280,0 640x450.
const QRect rightScreen(1280, 0, 640, 450);

TEST(DevicePixelsTest, AScreensTopLeftIsTheSameInBothAndItsSizeScales)
{
    EXPECT_EQ(deviceGeometry(rightScreen, 2), QRect(1280, 0, 1280, 900));
    EXPECT_EQ(deviceGeometry(QRect(0, 0, 1440, 900), 1), QRect(0, 0, 1440, 900));
    EXPECT_EQ(deviceGeometry(QRect(0, 0, 1000, 600), 1.5), QRect(0, 0, 1500, 900));
}

TEST(DevicePixelsTest, RectanglesOnAScreenScaleFromItsTopLeft)
{
    struct Case {
        QRect logical;
        QRect device;
    };
    const Case cases[] = {
        {{1280, 0, 640, 450}, {1280, 0, 1280, 900}}, // the whole screen
        {{1330, 30, 100, 80}, {1380, 60, 200, 160}},
        {{1280, 225, 320, 225}, {1280, 450, 640, 450}}, // its bottom left quarter
    };
    for (const Case &c : cases) {
        EXPECT_EQ(deviceOnScreen(c.logical, rightScreen, 2), c.device);
        EXPECT_EQ(logicalOnScreen(c.device, rightScreen, 2), c.logical);
    }
    // Odd device pixels go to the nearest logical one.
    EXPECT_EQ(logicalOnScreen(QRect(1381, 61, 201, 159), rightScreen, 2), QRect(1331, 31, 101, 80));
    EXPECT_EQ(logicalOnScreen(QRect(1380, 60, 200, 160), rightScreen, 1), QRect(1380, 60, 200, 160));
}

TEST(DevicePixelsTest, TheLogicalCoverHoldsEveryDevicePixel)
{
    EXPECT_EQ(logicalCover(QRect(100, 100, 200, 200), 2), QRect(50, 50, 100, 100));
    EXPECT_EQ(logicalCover(QRect(101, 99, 3, 2), 2), QRect(50, 49, 2, 2));
    EXPECT_EQ(logicalCover(QRect(-7, -7, 5, 5), 2), QRect(-4, -4, 3, 3));
}

TEST(DevicePixelsTest, RootPointsGoToTheNearestLogicalPixelEdgeByEdge)
{
    // A card of 208x165 points at 12,35 in a view at scale 2: each edge rounds on its own, so the
    // far edges stay within a device pixel of where the points put them.
    EXPECT_EQ(logicalFromRoot(QRectF(12, 35, 208, 165), 2), QRect(6, 18, 104, 82));
    EXPECT_EQ(logicalFromRoot(QRectF(12, 35, 208, 165), 1), QRect(12, 35, 208, 165));
    EXPECT_EQ(logicalFromRoot(QRectF(0, 0, 30, 30), 1.5), QRect(0, 0, 20, 20));
    EXPECT_EQ(logicalFromRoot(QPointF(277, 15), 2), QPoint(139, 8));
}

} // namespace
