/*
 * Pins the rectangle rules that window animations rest on, through the static functions of
 * WindowProxyAnimationGeometry and WindowProxyBackdropCoverage. Usability comes first: a rectangle
 * with no area or a non-finite value matches nothing and covers nothing. Matching, conversion
 * between the two global coordinate spaces, coverage and list pruning are then checked on top of
 * it. The tests share no state, and the table-driven ones name the failing row through
 * SCOPED_TRACE.
 */
#include "Features/Animations/WindowProxyAnimationGeometry.h"
#include "Features/Animations/WindowProxyBackdropCoverage.h"
#include "support/NumericValues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace Vorazar {
namespace {

TEST(RectangleRules, UsableRejectsDegenerateRectangles)
{
    struct Case {
        const char *name;
        Rect rect;
        bool usable;
    };
    // A negative size is still usable because it only names the opposite corner: {100, 50, -20,
    // 10} spans x from 80 to 100. Zero sizes and non-finite values have no such reading.
    const Case cases[] = {
        {"plain", {0, 0, 10, 10}, true},
        {"negative width is standardized", {100, 50, -20, 10}, true},
        {"zero width", {0, 0, 0, 10}, false},
        {"zero height", {0, 0, 10, 0}, false},
        {"null", Rect::null(), false},
        {"infinite", Rect::infinite(), false},
        {"NaN origin", {notANumber, 0, 10, 10}, false},
        {"NaN width", {0, 0, notANumber, 10}, false},
        {"infinite height", {0, 0, 10, infinite}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WindowProxyAnimationGeometry::isUsable(c.rect), c.usable);
    }
}

TEST(RectangleRules, ApproximateMatchHonoursToleranceAndUsability)
{
    const Rect base{100, 100, 400, 300};
    struct Case {
        const char *name;
        Rect other;
        double tolerance;
        bool matches;
    };
    // The limit is inclusive, so a difference of exactly 4 passes at tolerance 4. An invalid
    // tolerance refuses even identical frames, while -0.0 counts as zero. The last row
    // standardizes {500, 100, -400, 300} to the base itself, so it matches at tolerance 0.
    const Case cases[] = {
        {"exactly 4 off in x and height", {104, 100, 400, 304}, 4, true},
        {"4.5 off in y", {100, 104.5, 400, 300}, 4, false},
        {"negative tolerance", base, -1, false},
        {"infinite tolerance", base, infinite, false},
        {"NaN tolerance", base, notANumber, false},
        {"negative zero tolerance", base, -0.0, true},
        {"subnormal tolerance", base, std::numeric_limits<double>::denorm_min(), true},
        {"zero width never matches", {100, 100, 0, 300}, 1000, false},
        {"standardized negative width", {500, 100, -400, 300}, 0, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WindowProxyAnimationGeometry::framesApproximatelyMatch(base, c.other, c.tolerance), c.matches);
    }
    // Identical zero-width frames do not match either.
    EXPECT_FALSE(WindowProxyAnimationGeometry::framesApproximatelyMatch({0, 0, 0, 5}, {0, 0, 0, 5}, 4));
}

TEST(RectangleRules, ConversionBetweenGlobalSpacesFlipsAroundThePrimaryHeight)
{
    // A window 100 points below the top of a 900-point primary display, 200 high.
    const Rect accessibility{10, 100, 300, 200};
    // The flip measures from the other edge, so the height is subtracted too: 900 - 100 - 200 =
    // 600. Applying the reverse conversion must give back the starting rectangle.
    const Rect cocoa = WindowProxyAnimationGeometry::cocoaRect(accessibility, 900);
    EXPECT_EQ(cocoa, Rect(10, 600, 300, 200));
    EXPECT_EQ(WindowProxyAnimationGeometry::accessibilityRect(cocoa, 900), accessibility);
    // Negative sizes are folded into the origin first.
    EXPECT_EQ(WindowProxyAnimationGeometry::cocoaRect({100, 50, -20, 10}, 900), Rect(80, 840, 20, 10));
    // Null has to survive the conversion, so that callers can still recognize it afterwards.
    EXPECT_TRUE(WindowProxyAnimationGeometry::cocoaRect(Rect::null(), 900).isNull());
}

TEST(RectangleRules, CoversNeedsEveryPointOfTheFrame)
{
    const Rect frame{0, 0, 100, 100};
    struct Case {
        const char *name;
        QList<Rect> backdrops;
        bool covered;
    };
    // Coverage is judged on the union, so no single backdrop has to contain the frame, and shared
    // edges leave no gap. The row with a hole has four bands that reach every side yet leave x and
    // y from 40 to 60 bare, which a check of edges or corners alone would miss.
    const Case cases[] = {
        {"equal rectangle", {frame}, true},
        {"two overlapping halves", {{0, 0, 60, 100}, {40, 0, 60, 100}}, true},
        {"a 1-point gap", {{0, 0, 50, 100}, {51, 0, 49, 100}}, false},
        {"empty list", {}, false},
        {"four quadrants meeting at edges", {{0, 0, 50, 50}, {50, 0, 50, 50}, {0, 50, 50, 50}, {50, 50, 50, 50}}, true},
        {"an unusable rectangle is skipped", {{0, 0, 50, 100}, {50, 0, 0, 100}}, false},
        {"a hole in the middle", {{0, 0, 100, 40}, {0, 60, 100, 40}, {0, 0, 40, 100}, {60, 0, 40, 100}}, false},
        {"bigger backdrop", {{-64, -64, 228, 228}}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WindowProxyBackdropCoverage::covers(frame, c.backdrops), c.covered);
    }
    // An unusable frame is not covered even by a backdrop that surrounds it.
    EXPECT_FALSE(WindowProxyBackdropCoverage::covers({0, 0, 0, 100}, {{-10, -10, 200, 200}}));
}

TEST(RectangleRules, RetainingDropsRedundantRectangles)
{
    const Rect a{0, 0, 100, 100};
    const Rect inside{10, 10, 20, 20};
    const Rect around{-10, -10, 200, 200};
    const Rect beside{200, 0, 50, 50};
    // Redundancy works in both directions: a new rectangle inside a kept one is dropped, and a new
    // one around a kept one replaces it.
    EXPECT_EQ(WindowProxyBackdropCoverage::retaining({a}, {inside}), QList<Rect>{a});
    EXPECT_EQ(WindowProxyBackdropCoverage::retaining({a}, {around}), QList<Rect>{around});
    EXPECT_EQ(WindowProxyBackdropCoverage::retaining({a}, {Rect::null(), {5, 5, 0, 10}}), QList<Rect>{a});
    // Kept rectangles that are not swallowed keep their order; the new one goes last.
    EXPECT_EQ(WindowProxyBackdropCoverage::retaining({beside, inside, a}, {{-1, -1, 50, 50}}),
              (QList<Rect>{beside, a, Rect{-1, -1, 50, 50}}));
}

} // namespace
} // namespace Vorazar
