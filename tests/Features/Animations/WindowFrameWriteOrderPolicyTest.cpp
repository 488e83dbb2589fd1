/*
 * Decides how a window gets from one frame to another when position and size are written
 * separately, and which display it belongs to on the way. Between the two writes the window
 * briefly has a mixed frame: the new origin with the old size, or the old origin with the new
 * size. The write order is picked so that this mixed frame stays on its display or clear of other
 * ones, and is then expanded into a list of attribute writes. The remaining tests cover staging,
 * handoff between displays and reuse of a catalogued window, using plain rectangles and no shared
 * state beyond one constant display.
 */
#include "Features/Animations/WindowFrameWriteOrderPolicy.h"
#include "Features/Animations/WindowProxyCatalogTargetPolicy.h"
#include "Features/Animations/WindowProxyRetargetTiming.h"
#include "Features/Animations/WindowProxySourceCoveragePolicy.h"
#include "support/NumericValues.h"

#include <gtest/gtest.h>

#include <limits>

namespace Vorazar {
namespace {

using Order = WindowFrameWriteOrder;
using Attribute = WindowAccessibilityAttribute;

const Rect display{0, 0, 1000, 800};

TEST(WindowFrameWriteOrderPolicy, ImmediateOrderKeepsTheIntermediateOnTheDisplay)
{
    struct Case {
        const char *name;
        std::optional<Rect> from;
        Rect to;
        Order expected;
    };
    // Position-first is kept as long as its mixed frame fits: 500 + 501 = 1001 is one point past
    // the edge and is tolerated. When neither mixed frame fits, the size change decides. Growing
    // in one dimension is enough to count as growing: 1300 by 300 moves first although its area is
    // smaller than that of 1200 by 400.
    const Case cases[] = {
        {"no source", std::nullopt, {0, 0, 10, 10}, Order::positionFirst},
        // Target origin with the old size sticks out by exactly 1 point: still on the display.
        {"position-first sticks out by 1", Rect{0, 0, 501, 400}, {500, 0, 400, 400}, Order::positionFirst},
        // By 1.5 points it is off; the size-first intermediate (old origin, new size) stays on.
        {"position-first sticks out by 1.5", Rect{0, 0, 501.5, 400}, {500, 0, 400, 400}, Order::sizeFirst},
        // Both intermediates leave the display: a shrinking move resizes first...
        {"shrinking, both off", Rect{-300, 0, 1200, 400}, {700, 0, 500, 300}, Order::sizeFirst},
        // ...a growing one moves first.
        {"growing, both off", Rect{-300, 0, 1200, 400}, {700, 0, 1300, 300}, Order::positionFirst},
        {"NaN size counts as growing", Rect{-300, 0, 1200, 400}, {700, 0, notANumber, 300}, Order::positionFirst},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WindowFrameWriteOrderPolicy::immediateOrder(c.from, c.to, display), c.expected);
    }
}

TEST(WindowFrameWriteOrderPolicy, AttributesFollowTheWriteTable)
{
    const Rect target{100, 100, 400, 300};
    // P and Z carry the final values, so no write sends an intermediate frame. The sequences
    // differ only in order and repetition.
    const auto P = Attribute::makePosition(target.origin);
    const auto Z = Attribute::makeSize(target.size);
    const Rect moved{0, 0, 400, 300};
    const Rect resized{100, 100, 200, 200};
    const Rect both{0, 0, 200, 200};
    struct Case {
        const char *name;
        std::optional<Rect> from;
        Order order;
        bool positionSettable;
        bool recoverSize;
        QList<Attribute> writes;
    };
    // With an unchanged size a single P is enough, whatever the order or flags. A pure resize
    // sends Z, followed by P if the position is settable, which puts the origin back should the
    // resize have moved it. When both change, P is always last, and recovery appends another Z and
    // P. A missing source is treated as if both had changed, and equal frames need no writes.
    const Case cases[] = {
        {"position only, position first", moved, Order::positionFirst, true, true, {P}},
        {"position only, size first", moved, Order::sizeFirst, false, true, {P}},
        {"size only, not settable", resized, Order::positionFirst, false, true, {Z}},
        {"size only, settable", resized, Order::sizeFirst, true, false, {Z, P}},
        {"size only, settable, recover", resized, Order::positionFirst, true, true, {Z, P, Z, P}},
        {"both, position first", both, Order::positionFirst, false, false, {P, Z, P}},
        {"both, position first, recover", both, Order::positionFirst, false, true, {P, Z, P, Z, P}},
        {"no source, position first", std::nullopt, Order::positionFirst, false, false, {P, Z, P}},
        {"both, size first", both, Order::sizeFirst, false, false, {Z, P}},
        {"both, size first, recover", both, Order::sizeFirst, true, true, {Z, P, Z, P}},
        {"unchanged frame", target, Order::positionFirst, true, true, {}},
        {"a 0.0001-point move is a move", Rect{100.0001, 100, 400, 300}, Order::sizeFirst, false, false, {P}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WindowFrameWriteOrderPolicy::attributes(c.from, target, c.order, c.positionSettable, c.recoverSize),
                  c.writes);
    }
    // immediateAttributes uses the immediate order: a shrinking move that leaves the display.
    EXPECT_EQ(WindowFrameWriteOrderPolicy::immediateAttributes(Rect{-300, 0, 1200, 400}, {700, 0, 500, 300}, display,
                                                               false, false),
              (QList<Attribute>{Attribute::makeSize({500, 300}), Attribute::makePosition({700, 0})}));
}

TEST(WindowFrameWriteOrderPolicy, PreferredOrderAvoidsOtherDisplays)
{
    const QList<Rect> other{{1000, 0, 1000, 800}};
    // Moving right and shrinking: position-first puts the old size over the other display.
    const Rect from{200, 0, 700, 400};
    const Rect to{600, 0, 300, 300};
    struct Case {
        const char *name;
        QList<Rect> avoiding;
        double padding;
        std::optional<Order> expected;
    };
    // Position-first would span x 600 to 1300 and cross into the other display at 1000, while
    // size-first spans 200 to 500. Padding of 600 extends the avoided area to x 400, which
    // size-first touches as well, so no order is left. Negative or non-finite padding is refused
    // even with nothing to avoid, but -0.0 compares equal to zero and passes.
    const Case cases[] = {
        {"nothing to avoid", {}, 0, Order::positionFirst},         {"size first avoids", other, 0, Order::sizeFirst},
        {"padding makes both touch", other, 600, std::nullopt},    {"negative padding", {}, -1, std::nullopt},
        {"infinite padding", {}, infinite, std::nullopt},          {"NaN padding", {}, notANumber, std::nullopt},
        {"negative zero padding", {}, -0.0, Order::positionFirst},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WindowFrameWriteOrderPolicy::preferredOrder(from, to, c.avoiding, c.padding), c.expected);
    }
}

TEST(WindowFrameWriteOrderPolicy, CoveredCorrectionNeedsATargetClearOfAvoidedFrames)
{
    // The enlarged target spans 100 to 700 on both axes and contains the avoided square at 500, so
    // no order is returned even though position-first would leave the window where it is until the
    // resize. The second target is only a 20 point move and stays well clear.
    const Rect from{100, 100, 200, 200};
    // Both intermediates stay clear of the avoided frame, but the target overlaps it.
    EXPECT_EQ(WindowFrameWriteOrderPolicy::coveredCorrectionOrder(from, {100, 100, 600, 600}, {{500, 500, 50, 50}}),
              std::nullopt);
    EXPECT_EQ(WindowFrameWriteOrderPolicy::coveredCorrectionOrder(from, {120, 100, 200, 200}, {{500, 500, 50, 50}}),
              Order::positionFirst);
}

TEST(WindowProxySourceCoveragePolicy, CanStageOnlyAWindowOnOneDisplay)
{
    const Rect stage{0, 0, 1000, 800};
    // Being partly on the stage is enough, as long as the window touches none of the other
    // displays. Windows wholly off the stage, empty ones and ones with a non-finite size are
    // refused.
    EXPECT_TRUE(WindowProxySourceCoveragePolicy::canStage({-50, -50, 100, 100}, stage, {}));
    EXPECT_FALSE(WindowProxySourceCoveragePolicy::canStage({900, 0, 200, 100}, stage, {{1000, 0, 1000, 800}}));
    EXPECT_FALSE(WindowProxySourceCoveragePolicy::canStage({2000, 0, 100, 100}, stage, {}));
    EXPECT_FALSE(WindowProxySourceCoveragePolicy::canStage({0, 0, 0, 100}, stage, {}));
    EXPECT_FALSE(WindowProxySourceCoveragePolicy::canStage({0, 0, infinite, 100}, stage, {}));
}

TEST(WindowProxyRetargetTiming, DisplayChangesAndSettledHandoff)
{
    const QList<Rect> displays{{0, 0, 1000, 800}, {1000, 0, 1000, 800}};
    const Rect left{100, 100, 200, 200};
    const Rect right{1100, 100, 200, 200};
    const Rect outside{5000, 5000, 100, 100};

    EXPECT_FALSE(WindowProxyRetargetTiming::changesDestinationDisplay(std::nullopt, right, displays));
    EXPECT_TRUE(WindowProxyRetargetTiming::changesDestinationDisplay(left, right, displays));
    EXPECT_FALSE(WindowProxyRetargetTiming::changesDestinationDisplay(left, left.offsetBy(50, 0), displays));
    // A frame on no display does not count as a change of display, just as a missing previous
    // frame does not.
    EXPECT_FALSE(WindowProxyRetargetTiming::changesDestinationDisplay(left, outside, displays));

    // The last argument forces a settled handoff even for identical frames. Without it, one is
    // needed when the display changes or, unlike above, when the new frame lies on no known
    // display.
    EXPECT_TRUE(WindowProxyRetargetTiming::requiresSettledHandoff(left, left, displays, true));
    EXPECT_FALSE(WindowProxyRetargetTiming::requiresSettledHandoff(left, left.offsetBy(50, 0), displays, false));
    EXPECT_TRUE(WindowProxyRetargetTiming::requiresSettledHandoff(left, right, displays, false));
    EXPECT_TRUE(WindowProxyRetargetTiming::requiresSettledHandoff(left, outside, displays, false));
}

TEST(WindowProxyRetargetTiming, HandoffDisplayIndexFallsBackToTheOnlyOverlappingDisplay)
{
    // Two displays with a gap between them.
    const QList<Rect> gapped{{0, 0, 1000, 800}, {1100, 0, 1000, 800}};
    // Centre (1050, 400) lies in the gap, the frame overlaps both: ambiguous.
    EXPECT_EQ(WindowProxyRetargetTiming::handoffDisplayIndex({950, 300, 200, 200}, gapped), std::nullopt);
    // Centre in the gap, overlapping only the right display.
    EXPECT_EQ(WindowProxyRetargetTiming::handoffDisplayIndex({1010, 300, 100, 200}, gapped), 1);
    // A centre on the far edge of a display belongs to it (closed bounds as the last resort).
    EXPECT_EQ(WindowProxyRetargetTiming::handoffDisplayIndex({1900, 700, 400, 200}, {{0, 0, 2100, 800}}), 0);
    // An empty frame has no display, although its origin lies on the first one.
    EXPECT_EQ(WindowProxyRetargetTiming::handoffDisplayIndex({0, 0, 0, 10}, gapped), std::nullopt);
}

TEST(WindowProxyCatalogTargetPolicy, UsesTheSameOnScreenWindowWhateverItsFrame)
{
    // Identity and visibility decide; the two frames here differ completely and the window is
    // still usable.
    EXPECT_TRUE(WindowProxyCatalogTargetPolicy::canUseWindow(42, 42, true, {0, 0, 1, 1}, {500, 500, 300, 300}));
    EXPECT_FALSE(WindowProxyCatalogTargetPolicy::canUseWindow(42, 42, false, {}, {}));
    EXPECT_FALSE(WindowProxyCatalogTargetPolicy::canUseWindow(42, 43, true, {}, {}));
}

} // namespace
} // namespace Vorazar
