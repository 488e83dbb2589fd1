/*
 * Drives the gesture example with a virtual clock and checks its loop, its Reduce Motion state and
 * its width. Showing the widget starts the loop at progress 0 and hiding it stops the loop, so the
 * tests show it first and then advance the scheduler to reach an exact moment.
 */
#include "Features/Settings/FeaturePages/GestureFeatureExample.h"

#include "Shared/VirtualScheduler.h"

#include <QLabel>

#include <gtest/gtest.h>

using namespace Vorazar;

namespace {

struct GestureExampleFixture : testing::Test {
    VirtualScheduler scheduler;
};

TEST_F(GestureExampleFixture, LoopTicksWhileShownAndRestartsOnEachShow)
{
    GestureFeatureExample example(true, scheduler, false);
    example.resize(500, 400);
    EXPECT_FALSE(example.isAnimating());
    example.show();
    EXPECT_TRUE(example.isAnimating());
    EXPECT_EQ(example.progress(), 0);
    // One second in, the gesture is half done; at 1.4 s, checked further down, it has reached its
    // end.
    scheduler.advance(1.0);
    EXPECT_NEAR(example.progress(), 0.5, 1e-9);
    EXPECT_TRUE(example.isAnimating());

    example.hide();
    EXPECT_FALSE(example.isAnimating());
    // Time spent hidden must not count: the next show starts at 0 again, not 11 seconds into the
    // loop.
    scheduler.advance(10);
    example.show();
    EXPECT_TRUE(example.isAnimating());
    EXPECT_EQ(example.progress(), 0);
    scheduler.advance(1.4);
    EXPECT_NEAR(example.progress(), 1, 1e-9);
}

TEST_F(GestureExampleFixture, ReduceMotionHoldsTheEndStateWithTheNote)
{
    for (bool isShake : {true, false}) {
        GestureFeatureExample example(isShake, scheduler, true);
        example.show();
        EXPECT_FALSE(example.isAnimating());
        EXPECT_EQ(example.progress(), 1);
        EXPECT_TRUE(example.note()->isVisible());
        EXPECT_EQ(example.note()->text(),
                  "Preview animation is paused because Reduce Motion is enabled in the system.");

        // Lifting it resumes from the stored start, wherever the loop has got to.
        scheduler.advance(5.0);
        // The start was stored at show(), so this lands 5 s into the loop, where progress is 0.5
        // just as it is at 1 s.
        example.setReduceMotion(false);
        EXPECT_TRUE(example.isAnimating());
        EXPECT_FALSE(example.note()->isVisible());
        EXPECT_NEAR(example.progress(), 0.5, 1e-9);
    }
}

TEST_F(GestureExampleFixture, DesktopWidthFollowsTheArea)
{
    GestureFeatureExample example(false, scheduler, false);
    const struct {
        // The desktop is as wide as the area up to a cap of 376: 600 is cut to 376, while 190
        // stays 190.
        int width;
        double desktop;
    } cases[] = {{600, 376}, {376, 376}, {190, 190}};
    for (const auto &c : cases) {
        example.resize(c.width, 400);
        example.show();
        EXPECT_EQ(example.desktopWidth(), c.desktop) << c.width;
        // Paints without trouble at any width.
        EXPECT_FALSE(example.grab().isNull());
    }
    EXPECT_EQ(example.area()->accessibleName(),
              "Example: both Notes windows minimize into the panel; the file manager window stays open");
}

} // namespace
