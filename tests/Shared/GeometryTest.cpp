/*
 * Fixes the rectangle rules by small worked examples: the null rectangle, negative sizes, insets,
 * rounding outward, and overlap. Each test builds its own values and shares no state with the
 * others. The null rectangle links them, since an inset that goes too far and an intersection
 * without overlap both answer with it.
 */
#include "Shared/Geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Vorazar;

TEST(Geometry, NullRectangleRules)
{
    const Rect null = Rect::null();
    EXPECT_TRUE(null.isNull());
    EXPECT_TRUE(null.isEmpty());
    EXPECT_FALSE(null.isFinite());
    EXPECT_EQ(null.width(), 0);
    EXPECT_TRUE(std::isinf(null.minX()));
    // Null adds nothing to a union, so a running union can start from it.
    EXPECT_TRUE(null.united(Rect(1, 2, 3, 4)) == Rect(1, 2, 3, 4));
    EXPECT_TRUE(null.intersection(Rect(1, 2, 3, 4)).isNull());
    EXPECT_FALSE(null.contains(Point{0, 0}));
}

TEST(Geometry, StandardizedAccessorsForNegativeSizes)
{
    const Rect r(10, 20, -4, -6);
    EXPECT_EQ(r.standardized(), Rect(6, 14, 4, 6));
    EXPECT_EQ(r.minX(), 6);
    EXPECT_EQ(r.maxX(), 10);
    EXPECT_EQ(r.midY(), 17);
    EXPECT_EQ(r.width(), 4);
}

TEST(Geometry, InsetTurningNegativeIsNull)
{
    EXPECT_EQ(Rect(0, 0, 100, 50).insetBy(10, 5), Rect(10, 5, 80, 40));
    // Twice 50 off a width of 100 leaves 0, still a placed rectangle; 51 would leave -2, which
    // becomes null.
    EXPECT_EQ(Rect(0, 0, 100, 50).insetBy(50, 25), Rect(50, 25, 0, 0));
    EXPECT_TRUE(Rect(0, 0, 100, 50).insetBy(51, 0).isNull());
    EXPECT_TRUE(Rect(0, 0, 100, 50).insetBy(0, std::nan("")).isNull());
    EXPECT_EQ(Rect(0, 0, 100, 50).insetBy(-5, -5), Rect(-5, -5, 110, 60));
}

TEST(Geometry, IntegralContainsTheRectangle)
{
    // Edges round outward, not the size: 0.5 to 10.5 becomes 0 to 11.
    EXPECT_EQ(Rect(0.5, 1.2, 10, 10).integral(), Rect(0, 1, 11, 11));
    EXPECT_EQ(Rect(-0.5, -1.5, 1, 1).integral(), Rect(-1, -2, 2, 2));
    EXPECT_TRUE(Rect::null().integral().isNull());
}

TEST(Geometry, IntersectionUnionAndContainment)
{
    const Rect a(0, 0, 100, 100), b(50, 50, 100, 100), c(200, 0, 10, 10);
    EXPECT_EQ(a.intersection(b), Rect(50, 50, 50, 50));
    EXPECT_TRUE(a.intersection(c).isNull());
    EXPECT_EQ(a.united(c), Rect(0, 0, 210, 100));
    EXPECT_TRUE(a.intersects(b));
    EXPECT_FALSE(a.intersects(Rect(100, 0, 10, 10))); // touching edges do not overlap
    EXPECT_TRUE(a.contains(Point{0, 0}));
    EXPECT_FALSE(a.contains(Point{100, 50})); // max edge is outside
    // A rectangle may share the max edge (10 + 90 = 100), unlike a point.
    EXPECT_TRUE(a.contains(Rect(10, 10, 90, 90)));
    EXPECT_FALSE(a.contains(b));
    const Rect fractional(0.1, 0, 0.2, 1); // 0.1 + 0.2 rounds; containment must not
    EXPECT_TRUE(fractional.contains(fractional));
}
