/*
 * Checks how SplitCycleResolver picks the next split width when a cycling shortcut is pressed
 * again. The left cycle runs half, two-thirds, three-quarters, quarter, third and back to half. A
 * pending step outranks the window's current frame, a matching frame outranks a recent
 * continuation, and with none of these the cycle starts at the half. Further tests cover how long
 * a continuation holds, which request may clear a pending intent, and when a shortcut maps to a
 * cycle.
 */
#include "Features/Layouts/SplitCycleResolver.h"
#include "Features/Layouts/WindowLayoutDestination.h"

#include <gtest/gtest.h>

#include <limits>

using namespace Vorazar;

namespace {

const Rect visible{0, 25, 1440, 875};
constexpr double gap = 8;

// Only for actions that have a frame in this area, because the optional is dereferenced without a
// check.
Rect frameOf(WindowAction action) { return *WindowLayoutDestination::quantizedFrame(action, visible, gap); }
// Moves the origin by the same distance on both axes and keeps the size, to probe the matching
// tolerance.
Rect shifted(Rect r, double d) { return {r.minX() + d, r.minY() + d, r.width(), r.height()}; }

// One press: the cycle asked for, the window's frame at that moment, and what earlier presses left
// behind. An empty expected value means that the action is not a cycle.
struct StepCase {
    const char *name;
    WindowAction cycle;
    Rect current;
    std::optional<WindowAction> continuing;
    std::optional<WindowAction> pending;
    std::optional<WindowAction> expected;
};

TEST(SplitCycleResolverTest, NextStepTable)
{
    using A = WindowAction;
    // Matches no step of either cycle, so the result depends on the continuation or falls back to
    // the half.
    const Rect nowhere{100, 100, 500, 400};
    // The two shifted rows mark the edge of the tolerance. Three-quarters moved by 2 still matches
    // and wraps to the quarter; moved by 3 it matches nothing and starts again at the half.
    const StepCase cases[] = {
        {"nowhere goes to the half", A::cycleLeftSplit, nowhere, {}, {}, A::leftHalf},
        {"half to two-thirds", A::cycleLeftSplit, frameOf(A::leftHalf), {}, {}, A::leftTwoThirds},
        {"two-thirds to three-quarters", A::cycleLeftSplit, frameOf(A::leftTwoThirds), {}, {}, A::leftThreeQuarters},
        {"three-quarters wraps to quarter",
         A::cycleLeftSplit,
         shifted(frameOf(A::leftThreeQuarters), 2),
         {},
         {},
         A::leftQuarter},
        {"quarter to third", A::cycleLeftSplit, frameOf(A::leftQuarter), {}, {}, A::leftThird},
        {"third to half", A::cycleLeftSplit, frameOf(A::leftThird), {}, {}, A::leftHalf},
        {"3 pt off every step: the half, not the quarter",
         A::cycleLeftSplit,
         shifted(frameOf(A::leftThreeQuarters), 3),
         {},
         {},
         A::leftHalf},
        {"continuation when no frame matches",
         A::cycleRightSplit,
         nowhere,
         A::rightTwoThirds,
         {},
         A::rightThreeQuarters},
        {"frame match beats continuation",
         A::cycleRightSplit,
         frameOf(A::rightQuarter),
         A::rightTwoThirds,
         {},
         A::rightThird},
        {"pending step beats the frame",
         A::cycleRightSplit,
         frameOf(A::rightQuarter),
         {},
         A::rightHalf,
         A::rightTwoThirds},
        {"a left continuation does not continue the right cycle",
         A::cycleRightSplit,
         nowhere,
         A::leftThird,
         {},
         A::rightHalf},
        {"no cycle", A::leftHalf, nowhere, {}, {}, std::nullopt},
    };
    for (const StepCase &c : cases) {
        EXPECT_EQ(SplitCycleResolver::nextAction(c.cycle, c.current, visible, gap, c.continuing, c.pending), c.expected)
            << c.name;
    }
}

TEST(SplitCycleResolverTest, CoincidingFramesTheEarlierStepWins)
{
    // So narrow that quarter and third round to frames within 2 pt of each other.
    const Rect narrow{0, 0, 40, 300};
    const Rect quarter = *WindowLayoutDestination::quantizedFrame(WindowAction::leftQuarter, narrow, 0);
    // A match with the quarter leads to the third, while a match with the third would lead to the
    // half. Getting the third therefore shows that the quarter, earlier in the cycle, was chosen.
    EXPECT_EQ(SplitCycleResolver::nextAction(WindowAction::cycleLeftSplit, quarter, narrow, 0, {}, {}),
              WindowAction::leftThird);
}

TEST(SplitCycleResolverTest, ContinuationHoldsForOneSecondInclusive)
{
    using A = WindowAction;
    // A continuation needs the same window, the same cycle and at most one second. NaN must give
    // none as well; any comparison with it is false, so a check written as "too old" would let it
    // through.
    const struct {
        double elapsed;
        bool sameWindow;
        A cycle;
        std::optional<A> expected;
    } cases[] = {
        {0.0, true, A::cycleLeftSplit, A::leftHalf},
        {1.0, true, A::cycleLeftSplit, A::leftHalf},
        {1.01, true, A::cycleLeftSplit, std::nullopt},
        {0.5, false, A::cycleLeftSplit, std::nullopt},
        {0.5, true, A::cycleRightSplit, std::nullopt},
        {std::numeric_limits<double>::quiet_NaN(), true, A::cycleLeftSplit, std::nullopt},
    };
    for (const auto &c : cases) {
        // The earlier step is stamped 100.0. Both 100.0 and 101.0 are exact doubles, so rounding
        // cannot blur the inclusive limit.
        EXPECT_EQ(SplitCycleResolver::continuation(A::cycleLeftSplit, A::leftHalf, 100.0, c.cycle, c.sameWindow,
                                                   100.0 + c.elapsed),
                  c.expected)
            << c.elapsed;
    }
}

TEST(SplitCycleResolverTest, PendingIntentContinuesOnlyItsWindowAndAction)
{
    SplitCyclePendingIntent intent;
    const QUuid first = QUuid::createUuid();
    intent.submit(first, WindowAction::cycleLeftSplit, WindowAction::leftTwoThirds);
    EXPECT_EQ(intent.continuingAction(WindowAction::cycleLeftSplit, true), WindowAction::leftTwoThirds);
    EXPECT_EQ(intent.continuingAction(WindowAction::cycleLeftSplit, false), std::nullopt);
    EXPECT_EQ(intent.continuingAction(WindowAction::cycleRightSplit, true), std::nullopt);
    // Finishing with an unknown id must leave the intent pending; only the id it was submitted
    // with clears it.
    intent.finish(QUuid::createUuid());
    EXPECT_TRUE(intent.isPending());
    intent.finish(first);
    EXPECT_FALSE(intent.isPending());
}

TEST(SplitCycleResolverTest, ShortcutMappingOnlyWithCycling)
{
    EXPECT_EQ(SplitCycleResolver::shortcutAction(WindowAction::leftHalf, true), WindowAction::cycleLeftSplit);
    EXPECT_EQ(SplitCycleResolver::shortcutAction(WindowAction::rightHalf, true), WindowAction::cycleRightSplit);
    EXPECT_EQ(SplitCycleResolver::shortcutAction(WindowAction::leftHalf, false), WindowAction::leftHalf);
    // Actions other than the two halves pass through unchanged even with cycling on.
    EXPECT_EQ(SplitCycleResolver::shortcutAction(WindowAction::maximize, true), WindowAction::maximize);
}

} // namespace
