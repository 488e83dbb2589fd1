/*
 * Checks the arithmetic that turns elapsed time into window frames: eased interpolation between
 * two rectangles, the choice of sampling rate, raw progress and the rounding of sampled frames.
 * Inputs go in as literal tables and results are compared exactly, apart from the sampling
 * interval, so even a changed rounding step shows up. The tests share no state and drive no clock;
 * elapsed time is just an argument.
 */
#include "Features/Animations/WindowAnimationTimeline.h"
#include "Features/Animations/WindowFrameInterpolation.h"
#include "support/NumericValues.h"

#include <gtest/gtest.h>

#include <limits>

namespace Vorazar {
namespace {

TEST(WindowFrameInterpolation, SmoothstepBetweenStandardizedFrames)
{
    const Rect from{0, 0, 100, 100};
    const Rect to{100, 200, 300, 100};
    struct Case {
        const char *name;
        double progress;
        Rect expected;
    };
    // Smoothstep is p * p * (3 - 2 * p): at 0.25 that is 0.0625 * 2.5 = 0.15625, so x becomes
    // 15.625 and the width 100 + 200 * 0.15625 = 131.25. Progress outside 0 to 1 is held at the
    // nearer end, and NaN gives the start.
    const Case cases[] = {
        {"before the start", -0.5, from},
        {"not a number", notANumber, from},
        {"midpoint", 0.5, {50, 100, 200, 100}},
        {"a quarter eases to 0.15625", 0.25, {15.625, 31.25, 131.25, 100}},
        {"end", 1.0, to},
        {"past the end", 7.0, to},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WindowFrameInterpolation::frame(from, to, c.progress), c.expected);
    }
    // A negative width is read as the standardized frame (80, 0, 20, 10).
    EXPECT_EQ(WindowFrameInterpolation::frame({100, 0, -20, 10}, {80, 0, 20, 10}, 0.5), Rect(80, 0, 20, 10));
}

TEST(WindowAnimationTimeline, EffectiveRateAndInterval)
{
    struct Case {
        double requested;
        std::optional<int> displayMaximum;
        double expected;
    };
    // A zero, negative or non-finite request falls back to 30. A positive display maximum caps the
    // rate, while a maximum of zero or less is ignored.
    const Case cases[] = {
        {0, std::nullopt, 30},
        {-5, std::nullopt, 30},
        {infinite, std::nullopt, 30},
        {notANumber, std::nullopt, 30},
        {120, 60, 60},
        {24, 60, 24},
        {60, 0, 60},
        {60, -30, 60},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.requested << " / " << c.displayMaximum.value_or(-1));
        EXPECT_EQ(WindowAnimationTimeline::effectiveFramesPerSecond(c.requested, c.displayMaximum), c.expected);
        EXPECT_DOUBLE_EQ(WindowAnimationTimeline::sampleInterval(c.requested, c.displayMaximum), 1 / c.expected);
    }
}

// Elapsed is divided by duration and floored at 0, but may pass 1. A duration that is zero,
// negative or NaN counts as finished, which avoids the division.
TEST(WindowAnimationTimeline, ProgressIsNotClampedAbove)
{
    EXPECT_EQ(WindowAnimationTimeline::progress(5, 0), 1);
    EXPECT_EQ(WindowAnimationTimeline::progress(5, -1), 1);
    EXPECT_EQ(WindowAnimationTimeline::progress(5, notANumber), 1);
    EXPECT_EQ(WindowAnimationTimeline::progress(-1, 2), 0);
    EXPECT_EQ(WindowAnimationTimeline::progress(notANumber, 2), 0);
    EXPECT_EQ(WindowAnimationTimeline::progress(3, 2), 1.5);
}

TEST(WindowAnimationTimeline, SampleFrames)
{
    const Rect fractionalTarget{110.4, 20.6, 300.3, 200.7};
    const Rect start{10.4, 20.6, 300, 200};
    struct Case {
        const char *name;
        Rect from;
        Rect to;
        double elapsed;
        double duration;
        Rect expected;
    };
    // A move that keeps the size rounds only the origin and takes the target size unrounded; any
    // other sample rounds all four values. Halfway from x 10.4 to 110.4 is 60.4, so 60. A width
    // differing by 0.00001 already counts as a resize, hence 100 instead of 100.4. Halfway from -4
    // to -1 is -2.5, which rounds to -3.
    const Case cases[] = {
        {"zero duration gives the exact target", start, fractionalTarget, 0.1, 0, fractionalTarget},
        {"elapsed equal to duration gives the unrounded target", start, fractionalTarget, 2, 2, fractionalTarget},
        {"before the start: the rounded start", {10.4, 20.6, 300.3, 200}, fractionalTarget, -1, 2, {10, 21, 300, 200}},
        {"before the start of a pure move keeps the target size",
         {10.4, 20.6, 300.3, 200.7},
         fractionalTarget,
         -1,
         2,
         {10, 21, 300.3, 200.7}},
        {"pure move halfway", start, {110.4, 20.6, 300, 200}, 1, 2, {60, 21, 300, 200}},
        {"sizes differing in the fifth decimal are rounded",
         {0, 0, 100.40001, 50},
         {10, 0, 100.4, 50},
         1,
         2,
         {5, 0, 100, 50}},
        {"halves go away from zero", {-4, 0, 10, 10}, {-1, 0, 10, 10}, 1, 2, {-3, 0, 10, 10}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WindowAnimationTimeline::frame(c.from, c.to, c.elapsed, c.duration), c.expected);
    }
}

TEST(WindowAnimationTimeline, RoundingAndWriteDecisions)
{
    EXPECT_EQ(WindowAnimationTimeline::rounded(2.5), 3);
    EXPECT_EQ(WindowAnimationTimeline::rounded(-2.5), -3);
    EXPECT_EQ(WindowAnimationTimeline::rounded(2.49), 2);
    EXPECT_EQ(WindowAnimationTimeline::quantizedOrigin({1.5, -1.5, 10.25, 3.75}), Rect(2, -2, 10.25, 3.75));
    EXPECT_EQ(WindowAnimationTimeline::quantized({1.5, -1.5, 10.25, 3.75}), Rect(2, -2, 10, 4));

    const Rect frame{1, 2, 3, 4};
    // Only a frame that differs from the other one is worth writing.
    EXPECT_FALSE(WindowAnimationTimeline::shouldApply(frame, frame));
    EXPECT_TRUE(WindowAnimationTimeline::shouldApply({1, 2, 3, 5}, frame));
    EXPECT_TRUE(WindowAnimationTimeline::shouldStopAfterFailedWrite(true));
    EXPECT_FALSE(WindowAnimationTimeline::shouldStopAfterFailedWrite(false));
}

} // namespace
} // namespace Vorazar
