/*
 * Checks how a running animation's frame is worked out from the clock and how it is handed on once
 * the motion stops. A pose holds an owner, two frames, a begin time, a duration and a curve, and
 * answers only for that owner. The state object keeps either the submitted motion or a frozen
 * frame, and a frozen frame may pass to a later generation of the same window.
 */
#include "Features/Animations/WindowProxyMotionPose.h"
#include "support/NumericValues.h"

#include <gtest/gtest.h>

#include <limits>

namespace Vorazar {
namespace {

using Owner = WindowProxyMotionPose::Owner;
const Owner owner{7, 3};
const WindowProxyMotionPose::Curve linear{0, 0, 1, 1};

// Returns nothing because ASSERT_TRUE needs a void function. A failed assertion leaves only this
// helper, and the calling test goes on.
void expectNear(const std::optional<Rect> &actual, const Rect &expected)
{
    ASSERT_TRUE(actual);
    EXPECT_NEAR(actual->minX(), expected.minX(), 1e-9);
    EXPECT_NEAR(actual->minY(), expected.minY(), 1e-9);
    EXPECT_NEAR(actual->width(), expected.width(), 1e-9);
    EXPECT_NEAR(actual->height(), expected.height(), 1e-9);
}

WindowProxyMotionPose pose()
{
    // Begins at 10 and lasts 2, so time 11 is half way: x = 50, y = 100, width = 200, height =
    // 100.
    return *WindowProxyMotionPose::make(owner, Rect(0, 0, 100, 50), Rect(100, 200, 300, 150), 10, 2, linear);
}

TEST(WindowProxyMotionPose, MakeRefusesWhatCannotBeReplayed)
{
    const Rect good(0, 0, 10, 10);
    EXPECT_TRUE(WindowProxyMotionPose::make(owner, good, good, 1, 1, linear));
    EXPECT_FALSE(WindowProxyMotionPose::make({0, 3}, good, good, 1, 1, linear));
    EXPECT_FALSE(WindowProxyMotionPose::make(owner, Rect(0, 0, 0, 10), good, 1, 1, linear));
    EXPECT_FALSE(WindowProxyMotionPose::make(owner, good, Rect(0, infinite, 10, 10), 1, 1, linear));
    // A begin time of 0 is refused here, although 0 is accepted later as a time to ask for.
    EXPECT_FALSE(WindowProxyMotionPose::make(owner, good, good, 0, 1, linear));
    EXPECT_FALSE(WindowProxyMotionPose::make(owner, good, good, 1, 0, linear));
    EXPECT_FALSE(WindowProxyMotionPose::make(owner, good, good, notANumber, 1, linear));
    EXPECT_FALSE(WindowProxyMotionPose::make(owner, good, good, 1e308, 1e308, linear)); // end overflows
}

TEST(WindowProxyMotionPose, FrameFollowsTheClockForItsOwnerOnly)
{
    const auto p = pose();
    EXPECT_EQ(p.frame(0, owner), p.start); // time 0 is a valid time, before the begin
    expectNear(p.frame(11, owner), Rect(50, 100, 200, 100));
    // After the end at 12 the pose holds the target and does not run past it.
    EXPECT_EQ(p.frame(99, owner), p.target);
    EXPECT_FALSE(p.frame(-1, owner));
    EXPECT_FALSE(p.frame(notANumber, owner));
    EXPECT_FALSE(p.frame(11, Owner{7, 4}));
    EXPECT_FALSE(p.frame(11, Owner{8, 3}));
}

TEST(WindowProxyMotionPoseState, SubmitFreezeAndRebind)
{
    WindowProxyMotionPoseState state;
    state.submit(pose());
    expectNear(state.activeFrame(11, owner, pose(), true), Rect(50, 100, 200, 100));
    // The stored motion alone is not enough: the flag must be true and a pose must be passed for
    // comparison.
    EXPECT_FALSE(state.activeFrame(11, owner, pose(), false));
    EXPECT_FALSE(state.activeFrame(11, owner, std::nullopt, true));
    EXPECT_FALSE(state.frozenFrame(owner, false));

    const Rect frozen(5, 5, 40, 40);
    // Freezing replaces the motion, so the state does not hold both at once.
    state.freeze(frozen, owner);
    EXPECT_FALSE(state.motion);
    EXPECT_EQ(state.frozenFrame(owner, false), frozen);
    EXPECT_FALSE(state.frozenFrame(owner, true));
    EXPECT_FALSE(state.frozenFrame(Owner{7, 4}, false));

    const Owner next{7, 4};
    EXPECT_FALSE(state.rebindFrozenFrame(owner, next, Rect(5, 5, 40, 40.0001), false)); // not exactly certified
    EXPECT_FALSE(state.rebindFrozenFrame(owner, Owner{8, 4}, frozen, false)); // another window
    EXPECT_FALSE(state.rebindFrozenFrame(owner, owner, frozen, false)); // same generation
    EXPECT_FALSE(state.rebindFrozenFrame(owner, next, frozen, true)); // still moving
    EXPECT_TRUE(state.rebindFrozenFrame(owner, next, frozen, false));
    EXPECT_EQ(state.frozenFrame(next, false), frozen);

    state.freeze(Rect(0, 0, 0, 10), next); // invalid: records nothing
    // The frame frozen earlier is gone as well, so a refused freeze does not leave the old value
    // behind.
    EXPECT_FALSE(state.frozen);
    state.freeze(frozen, Owner{0, 4});
    EXPECT_FALSE(state.frozen);
}

TEST(WindowProxyMotionPose, DisplayFramesDuration)
{
    EXPECT_EQ(displayFramesDuration(1, 60), 16'666'667);
    EXPECT_EQ(displayFramesDuration(0, 60), 16'666'667); // at least one frame
    EXPECT_EQ(displayFramesDuration(0, 0), 16'666'667); // a 0 Hz screen counts as 60
    EXPECT_EQ(displayFramesDuration(1, 0.5), 16'666'667); // below 1 too
    // 1 / 120 s is 8,333,333.3 ns, so the result rounds up, not to the nearest.
    EXPECT_EQ(displayFramesDuration(1, 120), 8'333'334);
    // Rounding happens once, after multiplying: three frames rounded singly would give 50,000,001.
    EXPECT_EQ(displayFramesDuration(3, 60), 50'000'000);
}

} // namespace
} // namespace Vorazar
