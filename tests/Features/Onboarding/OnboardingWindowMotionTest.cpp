/*
 * Checks the timing and curves used when sample windows are placed or dropped and when previews
 * appear or change target. The motion functions take the animation setting and the reduced-motion
 * setting as plain arguments and return no value when nothing should be animated. The tests
 * compare durations and Bézier control points without running an animation.
 */
#include "Features/Onboarding/OnboardingWindowMotion.h"
#include "support/NumericValues.h"

#include <gtest/gtest.h>

using namespace Vorazar;

namespace {

// Expected for a placement, and for a drop that isn't a fast throw.
const std::array<float, 4> standardMotionCurve{0.2f, 0.8f, 0.2f, 1.0f};

} // namespace

TEST(OnboardingWindowMotionTest, NoMotionWhileAnimationsAreOffOrMotionIsReduced)
{
    const Rect from{0, 0, 400, 300};
    const Rect to{800, 0, 400, 300};
    // These are the three flag pairs that forbid motion; the remaining pair, enabled without
    // reduction, is the one the other tests use. Even a 3000-point throw gives no motion here.
    for (const auto &[enabled, reduce] : {std::pair{false, false}, {true, true}, {false, true}}) {
        EXPECT_EQ(OnboardingWindowMotion::placement(0.3, enabled, reduce), std::nullopt);
        EXPECT_EQ(OnboardingWindowMotion::drop(from, to, MotionVector{3000, 0}, 0.3, enabled, reduce), std::nullopt);
    }
}

TEST(OnboardingWindowMotionTest, PlacementClampsTheDurationOnTheStandardCurve)
{
    // Durations are held between 0.06 and 0.45: 1.0 is cut to 0.45, 0.01 is raised to 0.06 and
    // 0.25 stays. A value that isn't a number can't be clamped, so it becomes 0.18.
    const struct {
        double duration;
        double expected;
    } cases[] = {{1.0, 0.45}, {0.01, 0.06}, {notANumber, 0.18}, {0.25, 0.25}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.duration);
        const auto motion = OnboardingWindowMotion::placement(c.duration, true, false);
        ASSERT_TRUE(motion);
        EXPECT_DOUBLE_EQ(motion->duration, c.expected);
        EXPECT_EQ(motion->controlPoints, standardMotionCurve);
    }
}

TEST(OnboardingWindowMotionTest, OnlyAFastThrowShortensADrop)
{
    const Rect from{0, 0, 400, 300};
    const Rect to{800, 0, 400, 300};
    // The target lies straight to the right of the start. A velocity of 80 on both axes is treated
    // like none and keeps 0.3, while 4000 toward the target shortens the drop to 0.25 and changes
    // the curve.
    const struct {
        const char *name;
        std::optional<MotionVector> velocity;
        double expectedDuration;
        std::array<float, 4> expectedCurve;
    } cases[] = {
        {"no velocity", std::nullopt, 0.3, standardMotionCurve},
        {"slow", MotionVector{80, 80}, 0.3, standardMotionCurve},
        {"fast toward the target", MotionVector{4000, 0}, 0.25, {0.08f, 0.85f, 0.2f, 1.0f}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto motion = OnboardingWindowMotion::drop(from, to, c.velocity, 0.3, true, false);
        ASSERT_TRUE(motion);
        EXPECT_DOUBLE_EQ(motion->duration, c.expectedDuration);
        EXPECT_EQ(motion->controlPoints, c.expectedCurve);
    }
    const auto appear = OnboardingPreviewMotion::appear();
    EXPECT_EQ(appear.durationMilliseconds(), 120);
    EXPECT_EQ(OnboardingPreviewMotion::retarget().controlPoints, (std::array<float, 4>{0.16f, 1.0f, 0.3f, 1.0f}));
    // An easing curve has to finish at its target; the tolerance allows for the numeric solution
    // of the Bézier curve.
    EXPECT_NEAR(OnboardingPreviewMotion::retarget().easingCurve().valueForProgress(1.0), 1.0, 1e-6);
}
