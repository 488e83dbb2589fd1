/*
 * Pins down how far a window may differ from its target and still pass as rounded by its
 * application, and when such a frame counts as placed instead of unverified. Both policy functions
 * are called with literal frames, so no window or clock takes part.
 */
#include "Core/Windows/WindowImmediateRoundingPolicy.h"

#include <gtest/gtest.h>

using namespace Vorazar;

namespace {

TEST(WindowImmediateRoundingPolicyTest, AcceptsOnlyASizeRoundedByAtMostFourPointsThatDidNotMove)
{
    const Rect target{0, 25, 720, 875};
    const Rect visible{0, 25, 1440, 875};
    struct Case {
        const char *name;
        Rect observed;
        Rect beforeRewrite;
        std::optional<Rect> visibleFrame;
        std::optional<Rect> appKitVisibleFrame;
        bool accepted;
    };
    const Rect narrower{0, 25, 716, 875};
    // The cases sit on both sides of a limit. A top edge of 24 is 1 point off the target, which
    // the position rule allows, so it is refused for leaving the visible frame. The Dock case is
    // only 3 points short, within the rounding limit, but its bottom edge of 25 + 872 = 897 is
    // exactly that of the second visible frame, so the lost height is not the application's
    // rounding.
    const Case cases[] = {
        {"4 points narrower", narrower, narrower, visible, std::nullopt, true},
        {"4.5 points narrower", {0, 25, 715.5, 875}, {0, 25, 715.5, 875}, visible, std::nullopt, false},
        {"moved by 0.5 since the rewrite", narrower, {0, 25, 716.5, 875}, visible, std::nullopt, true},
        {"moved by 0.6 since the rewrite", narrower, {0, 25, 716.6, 875}, visible, std::nullopt, false},
        {"1 point off in position", {1, 26, 716, 873}, {1, 26, 716, 873}, visible, std::nullopt, true},
        {"1.5 points off in position", {1.5, 25, 716, 875}, {1.5, 25, 716, 875}, visible, std::nullopt, false},
        {"no visible frame", narrower, narrower, std::nullopt, std::nullopt, false},
        {"sticks out of the visible frame by 0.5",
         {0, 24.5, 718, 876},
         {0, 24.5, 718, 876},
         visible,
         std::nullopt,
         true},
        {"sticks out of the visible frame by 1", {0, 24, 718, 876}, {0, 24, 718, 876}, visible, std::nullopt, false},
        // The Dock takes 3 points at the bottom that the layout did not know of.
        {"the Dock's reservation explains it",
         {0, 25, 720, 872},
         {0, 25, 720, 872},
         visible,
         Rect{0, 25, 1440, 872},
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WindowImmediateRoundingPolicy::accepts(c.observed, target, c.beforeRewrite, c.visibleFrame,
                                                         c.appKitVisibleFrame),
                  c.accepted);
    }
}

TEST(WindowImmediateRoundingPolicyTest, AFrameThatMayNotHaveMovedIsUnverified)
{
    // Differences of 0.5 in x and height still count as the same frame, so nothing shows that the
    // write had an effect. One point of height is enough to show it.
    const Rect observed{0, 25, 717, 875};
    EXPECT_EQ(WindowImmediateRoundingPolicy::placement(observed, std::nullopt), WindowPlacementOutcome::unverified);
    EXPECT_EQ(WindowImmediateRoundingPolicy::placement(observed, Rect{0.5, 25, 717, 874.5}),
              WindowPlacementOutcome::unverified);
    EXPECT_EQ(WindowImmediateRoundingPolicy::placement(observed, Rect{0, 25, 717, 874}),
              WindowPlacementOutcome::placed);
}

} // namespace
