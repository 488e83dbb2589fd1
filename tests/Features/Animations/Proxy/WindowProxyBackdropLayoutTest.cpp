#include "Features/Animations/Proxy/WindowProxyBackdropLayout.h"
#include "Features/Animations/WindowProxyCornerSlice.h"

#include <QPainterPath>

#include <gtest/gtest.h>

using namespace Vorazar;

namespace {

TEST(WindowProxyBackdropLayoutTest, FramesMoveIntoTheBackdropLayer)
{
    const auto path = WindowProxyBackdropLayout::path({{60, 30, 100, 80}}, {50, 20, 400, 300});
    EXPECT_EQ(path, LayerPath::rects({{10, 10, 100, 80}}));
    EXPECT_EQ(path.boundingBox(), (Rect{10, 10, 100, 80}));

    // Nothing covered: the whole backdrop is hidden.
    EXPECT_TRUE(WindowProxyBackdropLayout::path({}, {50, 20, 400, 300}).isEmpty());

    // Overlapping frames show their union.
    const auto overlap = WindowProxyBackdropLayout::path({{0, 0, 100, 100}, {50, 50, 100, 100}}, {0, 0, 400, 300});
    const QPainterPath filled = overlap.toPainterPath();
    EXPECT_TRUE(filled.contains(QPointF(75, 75)));
    EXPECT_TRUE(filled.contains(QPointF(140, 140)));
    EXPECT_FALSE(filled.contains(QPointF(140, 20)));
}

TEST(WindowProxyBackdropLayoutTest, BackdropImagesSitOnTheirScreenOnly)
{
    // Two displays side by side, 900 points high; the stage spans both, its backdrop layer starts
    // 100 points into it.
    const double primaryHeight = 900;
    const Rect left{0, 0, 1440, 900};
    const Rect stage{0, 0, 3360, 1080};
    const Rect backdropLayer{100, 0, 3000, 900};
    const Rect leftBackdrop{0, 0, 1440, 900}; // accessibility space
    const Rect rightBackdrop{1440, -180, 1920, 1080};
    EXPECT_EQ(WindowProxyBackdropLayout::imageFrame(leftBackdrop, primaryHeight, left, stage, backdropLayer),
              (Rect{-100, 0, 1440, 900}));
    // The right display's backdrop does not meet the left screen: no layer there.
    EXPECT_EQ(WindowProxyBackdropLayout::imageFrame(rightBackdrop, primaryHeight, left, stage, backdropLayer),
              std::nullopt);
    EXPECT_EQ(WindowProxyBackdropLayout::imageFrame(rightBackdrop, primaryHeight, {1440, 0, 1920, 1080}, stage,
                                                    backdropLayer),
              (Rect{1340, 0, 1920, 1080}));
}

TEST(WindowProxyBackdropLayoutTest, ShadowInsetsGrowTheContentIntoTheLayerFrame)
{
    const auto insets = WindowProxyShadowInsets::make(10, 20, 10, 0); // left, top, right, bottom
    ASSERT_TRUE(insets);
    EXPECT_EQ(insets->layerFrame({100, 100, 300, 200}), (Rect{90, 100, 320, 220}));
    EXPECT_EQ(insets->contentFrame({90, 100, 320, 220}), (Rect{100, 100, 300, 200}));
    EXPECT_EQ(insets->contentFrame({0, 0, 5, 5}).size, (Size{0, 0})); // never negative
}

} // namespace
