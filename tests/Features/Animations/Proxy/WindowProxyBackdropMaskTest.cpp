/*
 * Checks two pieces of proxy geometry: the mask that leaves only the covered parts of a backdrop
 * visible, and the insets that convert between a window's content frame and its layer frame. Both
 * work on plain values, so no desktop is set up.
 */
#include "Features/Animations/Proxy/WindowProxyBackdropMask.h"
#include "Features/Animations/WindowProxyCornerSlice.h"

#include <QPainterPath>

#include <gtest/gtest.h>

using namespace Vorazar;

namespace {

TEST(WindowProxyBackdropMaskTest, FramesMoveIntoTheBackdropLayer)
{
    // The backdrop's origin is subtracted from each frame: 60 - 50 = 10 and 30 - 20 = 10.
    const auto path = WindowProxyBackdropMask::path({{60, 30, 100, 80}}, {50, 20, 400, 300});
    EXPECT_EQ(path, LayerPath::rects({{10, 10, 100, 80}}));
    EXPECT_EQ(path.boundingBox(), (Rect{10, 10, 100, 80}));

    // Nothing covered: the whole backdrop is hidden.
    EXPECT_TRUE(WindowProxyBackdropMask::path({}, {50, 20, 400, 300}).isEmpty());

    // Overlapping frames show their union.
    const auto overlap = WindowProxyBackdropMask::path({{0, 0, 100, 100}, {50, 50, 100, 100}}, {0, 0, 400, 300});
    const QPainterPath filled = overlap.toPainterPath();
    EXPECT_TRUE(filled.contains(QPointF(75, 75)));
    EXPECT_TRUE(filled.contains(QPointF(140, 140)));
    EXPECT_FALSE(filled.contains(QPointF(140, 20)));
}

TEST(WindowProxyBackdropMaskTest, ShadowInsetsGrowTheContentIntoTheLayerFrame)
{
    const auto insets = WindowProxyShadowInsets::make(10, 20, 10, 0); // left, top, right, bottom
    ASSERT_TRUE(insets);
    // Only the left and bottom insets move the origin: y stays 100 - 0, while the height grows to
    // 200 + 20 + 0 = 220.
    EXPECT_EQ(insets->layerFrame({100, 100, 300, 200}), (Rect{90, 100, 320, 220}));
    EXPECT_EQ(insets->contentFrame({90, 100, 320, 220}), (Rect{100, 100, 300, 200}));
    EXPECT_EQ(insets->contentFrame({0, 0, 5, 5}).size, (Size{0, 0})); // never negative
}

} // namespace
