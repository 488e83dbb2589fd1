/*
 * Checks the maths behind throwing and restoring a dragged window. Pointer samples become a
 * release velocity, which together with the travel to the target decides duration and easing
 * curve. A separate restore motion places a resizing frame under the moving pointer, and a small
 * predictor leads the pointer by its recent velocity. The predictor is the one object here that
 * carries state from call to call, so its calls must come in time order.
 */
#include "Features/Animations/WindowDragMomentumPolicy.h"
#include "Features/Animations/WindowDragRestoreMotion.h"
#include "support/NumericValues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace Vorazar {
namespace {

using Sample = WindowDragMomentumPolicy::Sample;

TEST(WindowProxyMotionCurve, ProgressSolvesTheCubicForTime)
{
    // Control points (0, 0) and (1, 1) make the curve the identity, so a correct solver returns
    // the time it was given.
    const auto linear = WindowProxyMotionPose::Curve::make(0, 0, 1, 1);
    ASSERT_TRUE(linear);
    for (const double t : {0.1, 0.25, 0.5, 0.9})
        EXPECT_NEAR(linear->progress(t), t, 1e-9) << t;
    const auto standard = WindowDragMomentumPolicy::standardCurve();
    EXPECT_EQ(standard.progress(-1), 0);
    EXPECT_EQ(standard.progress(notANumber), 0);
    EXPECT_EQ(standard.progress(1), 1);
    EXPECT_EQ(standard.progress(3), 1);
    // An ease-out curve is well ahead of time early on and monotonic.
    EXPECT_GT(standard.progress(0.2), 0.5);
    double previous = 0;
    for (int i = 1; i < 100; ++i) {
        const double p = standard.progress(i / 100.0);
        EXPECT_GE(p, previous);
        previous = p;
    }
    // The x control values must lie within 0 to 1, because otherwise the curve could run backwards
    // in time and one time would have several progress values. The y values have no such limit.
    EXPECT_FALSE(WindowProxyMotionPose::Curve::make(notANumber, 0, 1, 1));
    EXPECT_FALSE(WindowProxyMotionPose::Curve::make(1.5, 0, 1, 1));
    EXPECT_TRUE(WindowProxyMotionPose::Curve::make(0.2, 1.5, 0.2, 1)); // overshoot in y is allowed
}

TEST(WindowDragMomentumPolicy, ReleaseVelocity)
{
    struct Case {
        const char *name;
        QList<Sample> samples;
        Point release;
        double releaseTime;
        MotionVector expected;
    };
    // Velocity is the distance from the oldest usable sample to the release, divided by the time
    // between them. In the second case 100 points in 0.10 s give 1000. A span of 0.01 s is too
    // short to trust and gives zero, and 600 points in 0.1 s would be 6000, so the cap applies.
    // When only stale samples exist the newest one serves: 100 points in 0.5 s give 200.
    const Case cases[] = {
        {"no samples", {}, {100, 0}, 1, {0, 0}},
        // The 0.05 s sample is 0.15 s old; only the 0.10 s one is kept: dt = 0.10.
        {"only recent samples count", {{{0, 0}, 0.0}, {{50, 0}, 0.05}, {{100, 0}, 0.10}}, {200, 0}, 0.20, {1000, 0}},
        {"too short a span", {{{0, 0}, 0.99}}, {100, 0}, 1.0, {0, 0}},
        {"capped at 4500", {{{0, 0}, 0.0}}, {600, 0}, 0.1, {4500, 0}},
        {"stale samples fall back to the last one", {{{0, 0}, 0.0}, {{10, 0}, 0.5}}, {110, 0}, 1.0, {200, 0}},
        {"no movement", {{{5, 5}, 0.0}}, {5, 5}, 0.1, {0, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const MotionVector v = WindowDragMomentumPolicy::releaseVelocity(c.samples, c.release, c.releaseTime);
        EXPECT_NEAR(v.dx, c.expected.dx, 1e-6);
        EXPECT_NEAR(v.dy, c.expected.dy, 1e-6);
    }
}

TEST(WindowDragMomentumPolicy, MomentumDuration)
{
    const Rect start{0, 0, 100, 100};
    const Rect far{600, 0, 100, 100}; // centres 600 points apart
    struct Case {
        const char *name;
        double base;
        Rect target;
        std::optional<MotionVector> velocity;
        std::optional<MotionVector> direction;
        double expected;
    };
    // Only speed towards the target shortens the base duration: 600 points at 3000 per second turn
    // 0.3 into 0.25, while the same speed in the opposite direction leaves 0.3. An assisting
    // direction replaces the line to the target, so a horizontal throw measured along (0, 1) has
    // no speed. Results stay between 0.06 and 0.45, and a NaN base still yields a finite 0.18.
    const Case cases[] = {
        {"no velocity", 0.3, far, std::nullopt, std::nullopt, 0.3},
        {"fast throw", 0.3, far, MotionVector{3000, 0}, std::nullopt, 0.25},
        {"slow on both axes", 0.3, far, MotionVector{70, 75}, std::nullopt, 0.3},
        {"short travel", 0.3, {1, 1, 100, 100}, MotionVector{3000, 0}, std::nullopt, 0.3},
        {"throw away from the target", 0.3, far, MotionVector{-3000, 0}, std::nullopt, 0.3},
        {"base below the floor", 0.03, far, MotionVector{4500, 0}, std::nullopt, 0.06},
        {"never above the ceiling", 1.0, far, MotionVector{100, 0}, std::nullopt, 0.45},
        {"assisting direction decides the speed", 0.3, far, MotionVector{3000, 0}, MotionVector{0, 1}, 0.3},
        {"zero direction is ignored", 0.3, far, MotionVector{3000, 0}, MotionVector{0, 0}, 0.25},
        {"not-a-number base", notANumber, far, MotionVector{3000, 0}, std::nullopt, 0.18},
        {"a throw never lengthens", 0.1, far, MotionVector{1000, 0}, std::nullopt, 0.1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(WindowDragMomentumPolicy::momentumDuration(c.base, start, c.target, c.velocity, c.direction),
                    c.expected, 1e-12);
    }
}

TEST(WindowDragMomentumPolicy, TimingFunction)
{
    const Rect start{0, 0, 100, 100};
    const Rect far{600, 0, 100, 100};
    using namespace WindowDragMomentumPolicy;
    EXPECT_EQ(timingFunction(true, std::nullopt, start, far, std::nullopt), displayReversalCurve());
    EXPECT_EQ(timingFunction(false, std::nullopt, start, far, std::nullopt), standardCurve());
    // Without any distance to travel the throw has no direction to help, so the standard curve
    // stays.
    EXPECT_EQ(timingFunction(false, MotionVector{1000, 0}, start, start, std::nullopt), standardCurve());
    // Both limits are exclusive: exactly 150 is still standard and exactly 450 is still a quick
    // throw.
    EXPECT_EQ(timingFunction(false, MotionVector{150, 0}, start, far, std::nullopt), standardCurve());
    EXPECT_EQ(timingFunction(false, MotionVector{151, 0}, start, far, std::nullopt), quickThrowCurve());
    EXPECT_EQ(timingFunction(false, MotionVector{450, 0}, start, far, std::nullopt), quickThrowCurve());
    EXPECT_EQ(timingFunction(false, MotionVector{451, 0}, start, far, std::nullopt), fastThrowCurve());
}

TEST(WindowDragRestoreMotion, Construction)
{
    const Rect start{100, 100, 1200, 800};
    // Construction returns nothing for an empty start or restored size, a NaN pointer coordinate,
    // or a duration that is negative or NaN.
    EXPECT_FALSE(WindowDragRestoreMotion::make({100, 100, 0, 800}, {150, 110}, {600, 400}, 0.2));
    EXPECT_FALSE(WindowDragRestoreMotion::make(start, {notANumber, 110}, {600, 400}, 0.2));
    EXPECT_FALSE(WindowDragRestoreMotion::make(start, {150, 110}, {600, 0}, 0.2));
    EXPECT_FALSE(WindowDragRestoreMotion::make(start, {150, 110}, {600, 400}, -0.1));
    EXPECT_FALSE(WindowDragRestoreMotion::make(start, {150, 110}, {600, 400}, notANumber));
    const auto motion = WindowDragRestoreMotion::make(start, {150, 110}, {600, 400}, 0.06);
    ASSERT_TRUE(motion);
    // A valid but very short duration is raised to 0.12 instead of being refused.
    EXPECT_EQ(motion->duration(), 0.12);

    EXPECT_FALSE(motion->growsAfterMotion());
    EXPECT_EQ(motion->revealProgress(), 0.985);
    EXPECT_EQ(motion->coveredSize(), Size(600, 400));
    // Here the window becomes wider, from 600 to 1200. The covered size stays at the smaller
    // width, and the reveal waits for full progress instead of 0.985.
    const auto growing = WindowDragRestoreMotion::make({0, 0, 600, 400}, {10, 10}, {1200, 400}, 0.3);
    ASSERT_TRUE(growing);
    EXPECT_TRUE(growing->growsAfterMotion());
    EXPECT_EQ(growing->revealProgress(), 1.0);
    EXPECT_EQ(growing->coveredSize(), Size(600, 400));
}

TEST(WindowDragRestoreMotion, PlacesFramesForThePointer)
{
    using Anchoring = WindowDragRestoreMotion::Anchoring;
    // Grabbed a quarter of the way across, 10 points below the top edge.
    const auto motion = WindowDragRestoreMotion::make({100, 100, 1200, 800}, {400, 110}, {600, 400}, 0.3);
    ASSERT_TRUE(motion);
    const Point pointer{1000, 500};
    // Pointer anchoring keeps the grabbed fraction: 300 of 1200 is a quarter, so x is 1000 - 0.25
    // * 600 = 850. Grip anchoring keeps the grabbed distance in points, so x is 1000 - 300 = 700.
    // Both keep the pointer 10 points below the top edge.
    EXPECT_EQ(motion->frame({600, 400}, pointer, Anchoring::pointer), Rect(850, 490, 600, 400));
    EXPECT_EQ(motion->frame({600, 400}, pointer, Anchoring::grip), Rect(700, 490, 600, 400));
    EXPECT_EQ(motion->startFrame(pointer), Rect(700, 490, 1200, 800));
    // Halfway the size is 900 by 600, and a quarter of 900 is 225, so x is 775. Progress beyond 0
    // to 1 is held at the end sizes.
    EXPECT_EQ(motion->coverFrame(0.5, pointer, Anchoring::pointer), Rect(775, 490, 900, 600));
    EXPECT_EQ(motion->coverFrame(2, pointer, Anchoring::pointer), Rect(850, 490, 600, 400));
    EXPECT_EQ(motion->coverFrame(-1, pointer, Anchoring::pointer), Rect(700, 490, 1200, 800));

    // A grab 30 points left of the frame puts the pointer at the left edge; a grab above the top
    // edge keeps the top edge at the pointer.
    const auto outside = WindowDragRestoreMotion::make({100, 100, 1200, 800}, {70, 90}, {600, 400}, 0.3);
    ASSERT_TRUE(outside);
    EXPECT_EQ(outside->frame({600, 400}, pointer, Anchoring::pointer), Rect(1000, 500, 600, 400));
    // A grab offset deeper than the restored height is limited to it.
    const auto deep = WindowDragRestoreMotion::make({100, 100, 1200, 800}, {400, 700}, {600, 400}, 0.3);
    ASSERT_TRUE(deep);
    // The grab was 600 points below the top, but only 400 are left after restoring, so y is 500 -
    // 400 = 100.
    EXPECT_EQ(deep->frame({600, 400}, pointer, Anchoring::pointer), Rect(850, 100, 600, 400));

    // The anchoring is chosen by which placement lies nearer to the actual frame. The candidates
    // are x 850 for the pointer and 700 for the grip; 702 is 2 points from the grip, and 775 is 75
    // from both.
    EXPECT_EQ(motion->anchoring({850, 490, 600, 400}, pointer), Anchoring::pointer);
    EXPECT_EQ(motion->anchoring({702, 490, 600, 400}, pointer), Anchoring::grip);
    EXPECT_EQ(motion->anchoring({775, 490, 600, 400}, pointer), Anchoring::pointer); // a tie
}

TEST(WindowDragRestoreMotion, ProgressFollowsTheCurve)
{
    const auto motion = WindowDragRestoreMotion::make({0, 0, 100, 100}, {10, 10}, {50, 50}, 0.2);
    ASSERT_TRUE(motion);
    EXPECT_EQ(motion->progress(0), 0);
    EXPECT_EQ(motion->progress(notANumber), 0);
    // Infinite elapsed time counts as invalid, like NaN, and not as finished.
    EXPECT_EQ(motion->progress(std::numeric_limits<double>::infinity()), 0);
    EXPECT_EQ(motion->progress(0.2), 1);
    EXPECT_EQ(motion->progress(5), 1);
    EXPECT_DOUBLE_EQ(motion->progress(0.1), WindowDragRestoreMotion::curve().progress(0.5));
}

TEST(WindowDragPointerPrediction, LeadsThePointerByItsRecentVelocity)
{
    WindowDragPointerPrediction prediction;
    // The first call has no earlier point to measure from, so it returns the pointer unchanged.
    EXPECT_EQ(prediction.predict({100, 100}, 1.0, 1.016), Point(100, 100));
    // 16 points in 16 ms: 1000 pt/s, blended halfway from rest to 500 pt/s; lead 16 ms.
    const Point second = prediction.predict({116, 100}, 1.016, 1.032);
    EXPECT_NEAR(second.x, 116 + 500 * 0.016, 1e-9);
    EXPECT_NEAR(second.y, 100, 1e-9);
    // Keeps moving: the lead never exceeds 40 points, even with a long presentation delay.
    Point p{116, 100};
    double t = 1.016;
    for (int i = 0; i < 20; ++i) {
        p.x += 64;
        t += 0.016;
        // 64 points in 16 ms is 4000 points per second, so a full second of delay would lead by
        // thousands of points without the limit.
        const Point predicted = prediction.predict(p, t, t + 1);
        EXPECT_LE(predicted.x - p.x, 40 + 1e-9);
    }
    // A gap of 0.2 s resets the velocity and returns the pointer.
    EXPECT_EQ(prediction.predict({0, 0}, t + 0.2, t + 0.25), Point(0, 0));
    // The stored velocity must be cleared too, or the next prediction would blend with motion from
    // before the gap.
    EXPECT_EQ(prediction.velocity, MotionVector{});
}

} // namespace
} // namespace Vorazar
