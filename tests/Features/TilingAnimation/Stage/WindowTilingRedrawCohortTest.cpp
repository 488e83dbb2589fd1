/*
 * Checks the bookkeeping behind the first live renders and the retained coverage, without any
 * stage or window server. A cohort takes landed frames and buffered captures per window, and hands
 * the captures out together once each window is ready. After publishing it is open and buffers no
 * more, until a changed landing or an invalidation closes it. The payload is a plain int, so the
 * tests can tell which capture was kept.
 */
#include "Features/TilingAnimation/WindowTilingRedrawCohort.h"
#include "Features/TilingAnimation/WindowTilingRetainedCoverage.h"

#include <gtest/gtest.h>

namespace Vorazar {
namespace {

using Cohort = WindowTilingRedrawCohort<int>;

const Rect tileA{0, 0, 400, 300};
const Rect tileB{400, 0, 400, 300};

TEST(WindowTilingRedrawCohort, TheFirstRendersWaitForEveryWindow)
{
    Cohort cohort({1, 2});
    cohort.registerTarget(1, tileA, true);
    // Three points off the landed frame is still accepted; the 5 points tried for the second
    // window are not.
    EXPECT_TRUE(cohort.buffer(1, tileA.offsetBy(3, 0), 10));
    EXPECT_FALSE(cohort.readyCaptures()); // window 2 has not landed
    cohort.registerTarget(2, tileB, true);
    EXPECT_FALSE(cohort.readyCaptures()); // nor been captured
    EXPECT_FALSE(cohort.buffer(2, tileB.offsetBy(5, 0), 20)); // 5 points off its landed frame
    EXPECT_TRUE(cohort.buffer(2, tileB, 21));
    const auto ready = cohort.readyCaptures();
    ASSERT_TRUE(ready);
    EXPECT_EQ(ready->size(), 2);
    // The refused capture 20 left nothing behind, so the payload is the later 21.
    EXPECT_EQ(ready->value(2).payload, 21);

    cohort.didPublish();
    EXPECT_TRUE(cohort.isOpen);
    EXPECT_TRUE(cohort.pending.isEmpty());
    EXPECT_FALSE(cohort.targets.value(1).needsRedraw);
    cohort.registerTarget(1, tileA, false); // the same landed frame again keeps it open
    EXPECT_TRUE(cohort.isOpen);
    EXPECT_FALSE(cohort.buffer(1, tileA, 30)); // open: later renders are published one by one
}

TEST(WindowTilingRedrawCohort, AMovedLandingOrAnInvalidationClosesIt)
{
    // Each case starts with a capture buffered for window 1 and changes only that window. The
    // capture survives just when the new landing is at most 4 points away and a redraw is still
    // needed.
    struct Case {
        const char *name;
        std::function<void(Cohort &)> change;
        bool keepsCapture;
    };
    const Case cases[] = {
        {"landed again within 4 points", [](Cohort &c) { c.registerTarget(1, tileA.offsetBy(4, 0), true); }, true},
        {"landed 5 points away", [](Cohort &c) { c.registerTarget(1, tileA.offsetBy(5, 0), true); }, false},
        {"no longer needs a redraw", [](Cohort &c) { c.registerTarget(1, tileA, false); }, false},
        {"invalidated", [](Cohort &c) { c.invalidate(1); }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Cohort cohort({1, 2});
        cohort.registerTarget(1, tileA, true);
        cohort.registerTarget(2, tileB, false);
        ASSERT_TRUE(cohort.buffer(1, tileA, 1));
        c.change(cohort);
        EXPECT_EQ(cohort.pending.contains(1), c.keepsCapture);
        EXPECT_FALSE(cohort.isOpen);
    }
    EXPECT_FALSE(Cohort().readyCaptures()); // no windows: never ready
    // Window 9 is not a member of the cohort, so registering it must not create a target.
    Cohort unknown({1});
    unknown.registerTarget(9, tileA, true);
    EXPECT_TRUE(unknown.targets.isEmpty());
}

TEST(WindowTilingRetainedCoverage, KeepsOneOfEachFrameAndRetiresWhatWasPublished)
{
    WindowTilingRetainedCoverage coverage;
    coverage.append(tileA, 1);
    coverage.append(tileA, 1);
    coverage.append(tileB, 2);
    EXPECT_EQ(coverage.frames(1), QList<Rect>{tileA});
    EXPECT_EQ(coverage.allFrames().size(), 2);
    // Nothing retires without a published frame, nor with one 5 points off. At 4 points the frame
    // counts as the same and the entry goes.
    coverage.retirePublishedCoverage(1, tileA, std::nullopt);
    coverage.retirePublishedCoverage(1, tileA, tileA.offsetBy(5, 0));
    EXPECT_TRUE(coverage.framesByWindow.contains(1));
    coverage.retirePublishedCoverage(1, tileA, tileA.offsetBy(4, 0));
    EXPECT_FALSE(coverage.framesByWindow.contains(1));
    // Only window 2 still has coverage at this point, so keeping just window 1 empties the map.
    coverage.retain({1});
    EXPECT_TRUE(coverage.framesByWindow.isEmpty());
    coverage.append(tileB, 2);
    // The flag decides: false leaves the coverage alone, true clears it.
    coverage.retireSettledCoverage(false);
    EXPECT_FALSE(coverage.framesByWindow.isEmpty());
    coverage.retireSettledCoverage(true);
    EXPECT_TRUE(coverage.framesByWindow.isEmpty());
}

} // namespace
} // namespace Vorazar
