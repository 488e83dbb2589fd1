/*
 * Pins the pure rules that the tiling controller's commit path rests on, by calling its static
 * functions with plain rects. Most cases share one display 1000 points wide and 800 high, with a
 * neighbour that begins exactly at x = 1000, so a frame whose right edge passes 1000 reaches it.
 * The same move, from (650, 500, 300, 200) to (800, 100, 150, 690), runs through the tests for
 * write lists, frames, staging and correction, so a change in the write order shows up in several
 * of them. The last tests cover the checks that decide whether geometry, participants or a
 * preparation still match.
 */
#include "Features/TilingAnimation/TilingTestDisplay.h"
#include "Features/TilingAnimation/WindowTilingAnimationController.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace Vorazar {
namespace {

using Controller = WindowTilingAnimationController;
using Attribute = WindowAccessibilityAttribute;
using Reason = WindowAnimationFailureReason;

using TilingTest::display;
const Rect rightNeighbour{1000, 0, 1000, 800};

// The tolerance applies to each of x, y, width and height on its own, and the lists must pair up
// one to one.
TEST(WindowTilingCommitRules, NoOpNeedsNoStageAndEveryWindowWithinFourPoints)
{
    const QList<Rect> tiles{{0, 0, 500, 800}, {500, 0, 500, 800}};
    // The first frame is off by 3, 2, 3 and 4 points, so its height of 804 against 800 sits right
    // on the limit and still counts as in place.
    const QList<std::optional<Rect>> near{Rect{3, 2, 497, 804}, Rect{500, 0, 500, 800}};
    const QList<std::optional<Rect>> fiveOff{Rect{5, 0, 500, 800}, Rect{500, 0, 500, 800}};
    EXPECT_FALSE(Controller::isNoOp(near, tiles, true));
    EXPECT_TRUE(Controller::isNoOp(near, tiles, false));
    EXPECT_FALSE(Controller::isNoOp(fiveOff, tiles, false));
    // An unknown source frame cannot be taken as in place, and neither can a list shorter than the
    // tiles, even when the frames it has are close enough. Two empty lists do pass.
    EXPECT_FALSE(Controller::isNoOp({std::nullopt, near[1]}, tiles, false));
    EXPECT_FALSE(Controller::isNoOp({near[0]}, tiles, false));
    EXPECT_TRUE(Controller::isNoOp({}, {}, false));
}

TEST(WindowTilingCommitRules, WriteListsAvoidTheNeighbourWhereOneOrderCan)
{
    const auto size = [](double w, double h) { return Attribute::makeSize({w, h}); };
    const auto position = [](double x, double y) { return Attribute::makePosition({x, y}); };
    // The last two fields are the frames of the other displays and the exact writes wanted, in
    // order.
    struct Case {
        const char *name;
        Rect source;
        Rect destination;
        QList<Rect> others;
        QList<Attribute> expected;
    };
    // Size first takes the window through (650, 500, 150, 690). That frame hangs down to y = 1190,
    // below the display, but ends at x = 800, so it stays off the neighbour and its list wins. An
    // unchanged size leaves a single position write, and an unchanged frame leaves no writes at
    // all.
    const Case cases[] = {
        // Position first would pass (800, 100, 300, 200), which reaches the neighbour.
        {"size first keeps off the neighbour",
         {650, 500, 300, 200},
         {800, 100, 150, 690},
         {rightNeighbour},
         {size(150, 690), position(800, 100), size(150, 690), position(800, 100)}},
        {"without a neighbour the immediate order holds",
         {650, 500, 300, 200},
         {800, 100, 150, 690},
         {},
         {position(800, 100), size(150, 690), position(800, 100), size(150, 690), position(800, 100)}},
        {"size only: size, position, size, position",
         {0, 0, 300, 200},
         {0, 0, 400, 300},
         {},
         {size(400, 300), position(0, 0), size(400, 300), position(0, 0)}},
        {"origin only", {10, 10, 300, 200}, {20, 30, 300, 200}, {}, {position(20, 30)}},
        {"nothing changes", {10, 10, 300, 200}, {10, 10, 300, 200}, {}, {}},
        // Every list starts on the neighbour: the first order's list stands.
        {"source already on the neighbour",
         {900, 0, 200, 200},
         {100, 100, 300, 300},
         {rightNeighbour},
         {position(100, 100), size(300, 300), position(100, 100), size(300, 300), position(100, 100)}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Controller::commitAttributes(c.source, c.destination, display, c.others), c.expected);
    }
}

// The frames are the source followed by the window's frame after each write, so four writes give
// five frames. A write that repeats the current value still adds its frame.
TEST(WindowTilingCommitRules, CommitFramesAndCoverageFollowTheWrites)
{
    const Rect source{650, 500, 300, 200};
    const Rect destination{800, 100, 150, 690};
    const QList<Rect> expected{
        source, {650, 500, 150, 690}, {800, 100, 150, 690}, {800, 100, 150, 690}, {800, 100, 150, 690}};
    EXPECT_EQ(Controller::commitFrames(source, destination, display, {rightNeighbour}), expected);
    // The coverage is the union of those frames: x runs from 650 to 950, and y from 100 at the
    // destination to 1190 after the first size write, hence 300 by 1090.
    EXPECT_EQ(Controller::commitCoverage(source, destination, display, {rightNeighbour}), (Rect{650, 100, 300, 1090}));
    // Without writes the source is still there as the single frame.
    EXPECT_EQ(Controller::commitFrames(source, source, display, {}), QList<Rect>{source});
}

// A null result means that staging may go ahead; otherwise the reason tells the caller which check
// failed.
TEST(WindowTilingCommitRules, StagingFailureNamesTheFirstFailingTest)
{
    struct Case {
        const char *name;
        QList<std::optional<Rect>> sources;
        QList<Rect> destinations;
        std::optional<Reason> expected;
    };
    // The neighbour is passed in for each case. The source at x = 900 is 200 wide and overlaps it
    // by 100 points, whereas the second tile ends at exactly 1000 and passes, so a shared edge is
    // no overlap. A destination that is empty or lies below y = 800 is reported as
    // sourceOffDisplay too, although its source is fine.
    const Case cases[] = {
        {"no sources", {}, {}, Reason::geometryUnavailable},
        {"lengths differ", {Rect{0, 0, 10, 10}}, {}, Reason::geometryUnavailable},
        {"missing source", {std::nullopt}, {{0, 0, 10, 10}}, Reason::geometryUnavailable},
        {"neighbour avoided by size first", {Rect{650, 500, 300, 200}}, {{800, 100, 150, 690}}, std::nullopt},
        {"source on the neighbour", {Rect{900, 0, 200, 200}}, {{100, 100, 300, 300}}, Reason::crossDisplay},
        {"destination below the display", {Rect{100, 100, 200, 200}}, {{100, 900, 200, 200}}, Reason::sourceOffDisplay},
        {"zero-width destination", {Rect{100, 100, 200, 200}}, {{100, 100, 0, 200}}, Reason::sourceOffDisplay},
        {"two windows already in place",
         {Rect{0, 0, 500, 800}, Rect{500, 0, 500, 800}},
         {{0, 0, 500, 800}, {500, 0, 500, 800}},
         std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Controller::commitStagingFailure(c.sources, c.destinations, display, {rightNeighbour}), c.expected);
    }
}

TEST(WindowTilingCommitRules, DisplayAndNeighbourRechecksAreExact)
{
    const Rect a{0, 0, 100, 100};
    const Rect b{100, 0, 100, 100};
    EXPECT_TRUE(Controller::neighboringGeometryMatches({a, a}, {a, b}));
    // A different number of neighbours is a mismatch even when the frames themselves are equal.
    EXPECT_FALSE(Controller::neighboringGeometryMatches({a}, {a, a}));
    EXPECT_TRUE(Controller::neighboringGeometryMatches({}, {}));
    // No tolerance here, unlike the no-op rule: half a point in height is a mismatch.
    EXPECT_FALSE(Controller::neighboringGeometryMatches({a}, {{0, 0, 100, 100.5}}));

    // The visible frame leaves out the top 25 points of the display, so the two rects can change
    // separately and both are compared.
    const Rect visible{0, 25, 1000, 775};
    EXPECT_TRUE(Controller::displayGeometryMatches(7, display, visible, 7u, display, visible));
    EXPECT_FALSE(Controller::displayGeometryMatches(7, display, visible, 7u, display, Rect{0, 25, 1000, 700}));
    // A display id or frame that can no longer be read counts as changed.
    EXPECT_FALSE(Controller::displayGeometryMatches(7, display, visible, std::nullopt, display, visible));
    EXPECT_FALSE(Controller::displayGeometryMatches(7, display, visible, 8u, display, visible));
    EXPECT_FALSE(Controller::displayGeometryMatches(7, display, visible, 7u, std::nullopt, visible));
}

TEST(WindowTilingCommitRules, CorrectionAndCoverage)
{
    const QList<Rect> tiles{{0, 0, 500, 800}};
    // The first frame fits its tile exactly; the extra one without a tile is enough to ask for a
    // correction.
    EXPECT_TRUE(Controller::needsVisualCorrection({{0, 0, 500, 800}, {0, 0, 1, 1}}, tiles));
    // Both x and width are off by 4, the largest difference that is still accepted.
    EXPECT_FALSE(Controller::needsVisualCorrection({{4, 0, 496, 800}}, tiles));
    EXPECT_TRUE(Controller::needsVisualCorrection({{0, 0, 0, 800}}, tiles));

    // NaN makes ordinary comparisons false, so an overlap test alone would let such a frame
    // through. It has to be refused even with no neighbour to hit.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(Controller::canCoverCommitFrame({nan, 0, 100, 100}, {}));
    // The right edge is at 1050, 50 points into the neighbour.
    EXPECT_FALSE(Controller::canCoverCommitFrame({950, 0, 100, 100}, {rightNeighbour}));
    EXPECT_TRUE(Controller::canCoverCommitFrame({-300, 0, 100, 100}, {rightNeighbour})); // off every display

    // This destination lies wholly on the neighbour, so no write order can help. The next move has
    // an order that stays clear, size first, and is accepted.
    EXPECT_FALSE(
        Controller::canCoverCorrection({100, 100, 200, 200}, {1100, 100, 200, 200}, display, {rightNeighbour}));
    EXPECT_TRUE(Controller::canCoverCorrection({650, 500, 300, 200}, {800, 100, 150, 690}, display, {rightNeighbour}));
}

TEST(WindowTilingCommitRules, CarryingAndReuseDecisions)
{
    const Rect visible{0, 25, 1000, 775};
    // The order of the window ids does not matter, but the set, the display id and both frames
    // must agree.
    EXPECT_TRUE(Controller::canRetarget({1, 2}, 7u, display, visible, {2, 1}, 7u, display, visible));
    // Equal but empty inputs are no match: neither an empty group nor two missing display ids may
    // carry a stage over.
    EXPECT_FALSE(Controller::canRetarget({}, 7u, display, visible, {}, 7u, display, visible));
    EXPECT_FALSE(
        Controller::canRetarget({1, 2}, std::nullopt, display, visible, {1, 2}, std::nullopt, display, visible));
    EXPECT_FALSE(Controller::canRetarget({1, 2}, 7u, display, visible, {1, 2, 3}, 7u, display, visible));
    EXPECT_FALSE(Controller::canRetarget({1, 2}, 7u, display, visible, {1, 2}, 7u, display, display));

    // The value must lie strictly above 0.001. NaN fails that comparison, and a false flag refuses
    // whatever the value is.
    EXPECT_TRUE(Controller::canReserveForRetarget(true, 0.0011f));
    EXPECT_FALSE(Controller::canReserveForRetarget(true, 0.001f));
    EXPECT_FALSE(Controller::canReserveForRetarget(true, std::nanf("")));
    EXPECT_FALSE(Controller::canReserveForRetarget(false, 1.0f));

    // Window ids mapped to their owners; the two windows share one owner.
    const Controller::Owners owners{{7, 501}, {12, 501}};
    EXPECT_TRUE(Controller::identitiesMatch(owners, owners));
    EXPECT_FALSE(Controller::identitiesMatch({}, {}));
    EXPECT_FALSE(Controller::identitiesMatch(owners, {{7, 501}}));
    EXPECT_TRUE(Controller::sameParticipantSet({7, 12}, {12, 7}));
    EXPECT_FALSE(Controller::sameParticipantSet({}, {}));

    const QList<Rect> sources{{0, 0, 10, 10}, {20, 0, 10, 10}};
    EXPECT_TRUE(Controller::canReusePreparation(3, sources, owners, 3u, sources, owners));
    EXPECT_FALSE(Controller::canReusePreparation(3, sources, owners, std::nullopt, sources, owners));
    EXPECT_FALSE(Controller::canReusePreparation(3, {}, owners, 3u, {}, owners));
    // Sources are compared by position, so the same two frames swapped are a different
    // preparation.
    EXPECT_FALSE(Controller::canReusePreparation(3, sources, owners, 3u, {sources[1], sources[0]}, owners));
    // The frames and the number agree, but window 12 now has another owner.
    EXPECT_FALSE(Controller::canReusePreparation(3, sources, owners, 3u, sources, {{7, 501}, {12, 502}}));
}

} // namespace
} // namespace Vorazar
