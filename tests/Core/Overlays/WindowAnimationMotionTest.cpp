/*
 * Checks the translation between a window's move from one frame to another and the layer animation
 * that plays it. One direction builds a group of a position and a bounds animation, and the other
 * reads a pose back from such a group. The reader accepts just the shape the builder makes, plus a
 * missing curve, and returns nothing for the altered groups tried here.
 */
#include "Core/Overlays/WindowAnimationMotion.h"

#include <gtest/gtest.h>

#include <functional>

namespace Vorazar {
namespace {

const WindowProxyMotionPose::Owner owner{9, 2};
const Rect start(10, 20, 100, 60);
const Rect target(300, 400, 200, 120);
const WindowProxyMotionPose::Curve momentum{0.2, 0.8, 0.2, 1.0};

LayerAnimation motion() { return WindowAnimationMotion::group(start, target, 0.3, 5, momentum); }

TEST(WindowAnimationMotion, GroupIsPositionThenBoundsWithNothingElseSet)
{
    const LayerAnimation group = motion();
    ASSERT_EQ(group.kind, LayerAnimation::Kind::group);
    EXPECT_EQ(group.timing.duration, 0.3);
    EXPECT_EQ(group.timing.beginTime, 5);
    EXPECT_EQ(group.timingFunction, momentum);
    ASSERT_EQ(group.animations.size(), 2);
    EXPECT_EQ(group.animations[0].keyPath, "position");
    // Position is the centre of the frame: 10 + 100 / 2 = 60 and 20 + 60 / 2 = 50. The target
    // gives 300 + 100 = 400 and 400 + 60 = 460.
    EXPECT_EQ(std::get<Point>(group.animations[0].fromValue), (Point{60, 50}));
    EXPECT_EQ(std::get<Point>(group.animations[0].toValue), (Point{400, 460}));
    EXPECT_EQ(group.animations[1].keyPath, "bounds");
    // Bounds carry the size alone, with the origin at zero, since the position already holds the
    // place.
    EXPECT_EQ(std::get<Rect>(group.animations[1].toValue), Rect(0, 0, 200, 120));
    for (const LayerAnimation &child : group.animations)
        EXPECT_EQ(child.timing, LayerMediaTiming{});

    // Reading back must undo the centring, so the original frames return exactly.
    const auto pose = WindowAnimationMotion::pose(group, owner);
    ASSERT_TRUE(pose);
    EXPECT_EQ(pose->start, start);
    EXPECT_EQ(pose->target, target);
    EXPECT_EQ(pose->beginTime, 5);
    EXPECT_EQ(pose->duration, 0.3);
    EXPECT_EQ(pose->curve, momentum);
    EXPECT_EQ(pose->owner, owner);
}

TEST(WindowAnimationMotion, NoTimingFunctionReadsAsLinear)
{
    LayerAnimation group = motion();
    group.timingFunction.reset();
    const auto pose = WindowAnimationMotion::pose(group, owner);
    ASSERT_TRUE(pose);
    EXPECT_EQ(pose->curve, (WindowProxyMotionPose::Curve{0, 0, 1, 1}));
}

TEST(WindowAnimationMotion, PoseRefusesEveryOtherShape)
{
    // Each change breaks one property of a group that is otherwise accepted, so a refusal can be
    // traced to that property.
    const std::pair<const char *, std::function<void(LayerAnimation &)>> cases[] = {
        {"three children", [](LayerAnimation &g) { g.animations.append(g.animations[0]); }},
        {"child curve", [](LayerAnimation &g) { g.animations[0].timingFunction = momentum; }},
        {"additive child", [](LayerAnimation &g) { g.animations[1].isAdditive = true; }},
        {"child begin", [](LayerAnimation &g) { g.animations[1].timing.beginTime = 1; }},
        {"child own duration", [](LayerAnimation &g) { g.animations[0].timing.duration = 0.5; }},
        {"bounds origin", [](LayerAnimation &g) { g.animations[1].fromValue = Rect(1, 0, 100, 60); }},
        {"overshooting curve",
         [](LayerAnimation &g) {
             // The 1.2 exceeds 1, so the curve is refused where momentum with 0.8 is accepted.
             g.timingFunction = WindowProxyMotionPose::Curve{0.2, 1.2, 0.2, 1};
         }},
        {"group speed", [](LayerAnimation &g) { g.timing.speed = 2; }},
        {"kept after end", [](LayerAnimation &g) { g.isRemovedOnCompletion = false; }},
        {"fill forwards", [](LayerAnimation &g) { g.timing.fillMode = LayerFillMode::forwards; }},
        {"no begin time", [](LayerAnimation &g) { g.timing.beginTime = 0; }},
        {"point as rect", [](LayerAnimation &g) { g.animations[0].toValue = Rect(0, 0, 1, 1); }},
        {"no position", [](LayerAnimation &g) { g.animations[0].keyPath = "opacity"; }},
    };
    for (const auto &[name, change] : cases) {
        // A fresh group for each case keeps the changes from adding up.
        LayerAnimation group = motion();
        change(group);
        EXPECT_FALSE(WindowAnimationMotion::pose(group, owner)) << name;
    }
    // The group itself is valid here, and the owner's zero alone causes the refusal.
    EXPECT_FALSE(WindowAnimationMotion::pose(motion(), {0, 2})) << "window 0";
}

} // namespace
} // namespace Vorazar
