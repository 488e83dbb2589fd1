/*
 * Checks which displays a window move touches and what part of each one a stage must cover. The
 * move is taken as the union of four frames: the start, the target, and the two in-between frames
 * seen when either the position or the size changes first. That union is padded and cut at the
 * display edges, giving one stage per display reached. Input frames have y growing downwards, and
 * the Cocoa frames are flipped around the primary display's height. The static queries at the end
 * answer whether a set of captured displays is enough for a later move.
 */
#include "Features/Animations/WindowProxyDisplayCoverage.h"
#include "support/NumericValues.h"

#include <gtest/gtest.h>

#include <limits>

namespace Vorazar {
namespace {

using Display = WindowProxyDisplayCoverage::Display;

// Flipping uses this height for displays other than the primary one as well: Cocoa y = 900 - (y +
// height).
constexpr double primaryHeight = 900;

// The primary display, one to its right and one below it.
const Display left{1, {0, 0, 1440, 900}, 2};
// Shares the edge x = 1440 with the left display but is 180 points taller, so its Cocoa y is 900 -
// 1080 = -180.
const Display right{2, {1440, 0, 1920, 1080}, 1};
const Display below{3, {0, 900, 1440, 900}, 2};
const QList<Display> displays{left, right, below};

TEST(WindowProxyDisplayCoverage, MoveWithinOneDisplayNeedsOneStage)
{
    const Rect start{100, 100, 400, 300};
    const Rect target{600, 200, 400, 300};
    const auto coverage = WindowProxyDisplayCoverage::make(start, target, displays, primaryHeight, 64);
    ASSERT_TRUE(coverage);
    EXPECT_EQ(coverage->sourceDisplayID(), 1u);
    EXPECT_EQ(coverage->targetDisplayID(), 1u);
    // The union runs from x = 100 to 1000 and from y = 100 to 500.
    EXPECT_EQ(coverage->exposedFrameAccessibility(), Rect(100, 100, 900, 400));
    // Position first means the target's origin with the start's size, and size first means the
    // start's origin with the target's size. Both sizes are equal here, so these two match the
    // target and the start.
    EXPECT_EQ(coverage->positionFirstFrameAccessibility(), Rect(600, 200, 400, 300));
    EXPECT_EQ(coverage->sizeFirstFrameAccessibility(), Rect(100, 100, 400, 300));
    ASSERT_EQ(coverage->stages().size(), 1);
    // The covered frame is the union grown by 64 on each side: 100 - 64 = 36 and 900 + 128 = 1028
    // wide. The stage takes the whole display, while the input shield takes only the covered part,
    // flipped: 900 - (36 + 528) = 336.
    const WindowProxyDisplayCoverage::Stage expected{
        left,
        {36, 36, 1028, 528},
        {0, 0, 1440, 900},
        {36, 336, 1028, 528},
        true,
        true,
        {{600, 200, 400, 300}, {100, 100, 400, 300}},
        primaryHeight,
    };
    EXPECT_EQ(coverage->stages().first(), expected);
    EXPECT_EQ(coverage->displayIDs(), QList<std::uint32_t>{1});
    EXPECT_EQ(coverage->displayFrames(), QList<Rect>{left.frameAccessibility});
}

TEST(WindowProxyDisplayCoverage, MoveAcrossDisplaysGetsAStagePerDisplay)
{
    // Ends at x = 1300 on the left display. Given the target's size of 600 by 500 first, it would
    // reach x = 1500 and cross the edge at 1440.
    const Rect start{900, 100, 400, 300};
    const Rect target{1700, 200, 600, 500};
    const auto coverage = WindowProxyDisplayCoverage::make(start, target, displays, primaryHeight, 64);
    ASSERT_TRUE(coverage);
    EXPECT_EQ(coverage->sourceDisplayID(), 1u);
    EXPECT_EQ(coverage->targetDisplayID(), 2u);
    EXPECT_EQ(coverage->displayIDs(), (QList<std::uint32_t>{1, 2}));
    EXPECT_EQ(coverage->displayFrames(), (QList<Rect>{left.frameAccessibility, right.frameAccessibility}));

    const auto &first = coverage->stages()[0];
    // The padded union spans x = 836 to 2364 and y = 36 to 764. Cut at 1440 it leaves 604 points
    // here and 924 on the right display.
    EXPECT_EQ(first.coveredFrameAccessibility, Rect(836, 36, 604, 728));
    EXPECT_EQ(first.stageFrameCocoa, Rect(0, 0, 1440, 900));
    // Flipped from the bottom edge at y = 764: 900 - 764 = 136. The second stage's shield has the
    // same y, although that display is taller.
    EXPECT_EQ(first.inputShieldFrameCocoa, Rect(836, 136, 604, 728));
    EXPECT_TRUE(first.containsSource);
    EXPECT_FALSE(first.containsTarget);
    // The position-first frame lies wholly on the right display: only the clipped size-first one.
    EXPECT_EQ(first.intermediateFramesAccessibility, (QList<Rect>{{900, 100, 540, 500}}));

    const auto &second = coverage->stages()[1];
    EXPECT_EQ(second.coveredFrameAccessibility, Rect(1440, 36, 924, 728));
    EXPECT_EQ(second.stageFrameCocoa, Rect(1440, -180, 1920, 1080));
    EXPECT_EQ(second.inputShieldFrameCocoa, Rect(1440, 136, 924, 728));
    EXPECT_FALSE(second.containsSource);
    EXPECT_TRUE(second.containsTarget);
    // The position-first frame is whole, and the size-first frame keeps only the 60 points beyond
    // x = 1440. The order is position first, then size first.
    EXPECT_EQ(second.intermediateFramesAccessibility, (QList<Rect>{{1700, 200, 400, 300}, {1440, 100, 60, 500}}));
}

TEST(WindowProxyDisplayCoverage, PaddedAreaTouchingADisplayEdgeGetsNoStage)
{
    // The bottom edge is at 500 + 336 = 836, and 64 points of padding bring it to exactly 900.
    const Rect start{100, 500, 400, 336};
    const Rect target{600, 500, 400, 336};
    // Padded bottom edge at y = 900: it only touches the display below.
    const auto touching = WindowProxyDisplayCoverage::make(start, target, displays, primaryHeight, 64);
    ASSERT_TRUE(touching);
    EXPECT_EQ(touching->displayIDs(), QList<std::uint32_t>{1});
    // One more point of padding reaches into it.
    const auto reaching = WindowProxyDisplayCoverage::make(start, target, displays, primaryHeight, 65);
    ASSERT_TRUE(reaching);
    EXPECT_EQ(reaching->displayIDs(), (QList<std::uint32_t>{1, 3}));
    // A strip one point high is enough for a stage. It is 35 to 1065 wide, that is 1000 - 100 plus
    // 65 on both sides.
    EXPECT_EQ(reaching->stages()[1].coveredFrameAccessibility, Rect(35, 900, 1030, 1));
    EXPECT_FALSE(reaching->stages()[1].containsSource);
    // Only padding reaches this display. The window's own frames stop at y = 836, so there is no
    // source and no in-between frame here.
    EXPECT_TRUE(reaching->stages()[1].intermediateFramesAccessibility.isEmpty());
}

TEST(WindowProxyDisplayCoverage, SourceAndTargetDisplaysByCentreThenFirstOverlap)
{
    struct Case {
        const char *name;
        Rect start;
        std::uint32_t sourceID;
    };
    // The centres in order are x = 1300, 1440, 1600 and -100, then y = 950. A display owns its
    // left edge but not its right one, so 1440 counts as the right display. The fourth centre lies
    // on no display, and the overlap from x = 0 to 100 decides instead.
    const Case cases[] = {
        {"centre on the left display", {1100, 100, 400, 300}, 1},
        {"centre on the shared edge belongs to the right display", {1240, 100, 400, 300}, 2},
        {"mostly on the right display", {1400, 100, 400, 300}, 2},
        {"centre off every display, overlapping the left one", {-300, 100, 400, 300}, 1},
        // The centre decides before list order: the overlap with the left display comes first.
        {"centre on the display below", {100, 800, 400, 300}, 3},
    };
    const Rect target{1700, 200, 400, 300};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto coverage = WindowProxyDisplayCoverage::make(c.start, target, displays, primaryHeight, 64);
        ASSERT_TRUE(coverage);
        EXPECT_EQ(coverage->sourceDisplayID(), c.sourceID);
        EXPECT_EQ(coverage->targetDisplayID(), 2u);
    }
}

TEST(WindowProxyDisplayCoverage, RefusesInvalidInputAsAWhole)
{
    const Rect start{100, 100, 400, 300};
    const Rect target{600, 200, 400, 300};
    // Far from the move, yet a bad display fails the whole list.
    const Display unscaled{4, {5000, 0, 800, 600}, 0};
    const Display nanScale{4, {5000, 0, 800, 600}, notANumber};
    const Display zeroWidth{4, {5000, 0, 0, 600}, 1};
    const Display infiniteOrigin{4, {infinite, 0, 800, 600}, 1};
    struct Case {
        const char *name;
        Rect start;
        Rect target;
        QList<Display> displays;
        double height;
        double padding;
    };
    // Each row changes one input and expects no coverage at all, not a partial one. The last two
    // have valid rectangles that simply meet no display.
    const Case cases[] = {
        {"unusable start", {100, 100, 0, 300}, target, displays, primaryHeight, 64},
        {"unusable target", start, {notANumber, 200, 400, 300}, displays, primaryHeight, 64},
        {"null target", start, Rect::null(), displays, primaryHeight, 64},
        {"zero height", start, target, displays, 0, 64},
        {"NaN height", start, target, displays, notANumber, 64},
        {"negative padding", start, target, displays, primaryHeight, -1},
        {"infinite padding", start, target, displays, primaryHeight, infinite},
        {"no displays", start, target, {}, primaryHeight, 64},
        {"backing scale 0", start, target, {left, unscaled}, primaryHeight, 64},
        {"backing scale NaN", start, target, {left, nanScale}, primaryHeight, 64},
        {"display of zero width", start, target, {left, zeroWidth}, primaryHeight, 64},
        {"display with an infinite origin", start, target, {left, infiniteOrigin}, primaryHeight, 64},
        {"start on no display", {-900, 100, 400, 300}, target, displays, primaryHeight, 64},
        {"target on no display", start, {600, 2000, 400, 300}, displays, primaryHeight, 64},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WindowProxyDisplayCoverage::make(c.start, c.target, c.displays, c.height, c.padding), std::nullopt);
    }
    // Negative zero compares equal to 0, so it counts as no padding and not as a negative value.
    EXPECT_TRUE(WindowProxyDisplayCoverage::make(start, target, displays, primaryHeight, -0.0));
}

TEST(WindowProxyDisplayCoverage, CoversOnlyMovesWithinTheCapturedDisplays)
{
    // The displays that exist, as opposed to the captured ones. A move is covered only if the
    // existing displays it reaches are among the captured.
    const QList<Rect> among{left.frameAccessibility, right.frameAccessibility, below.frameAccessibility};
    const QList<Rect> captured{left.frameAccessibility, right.frameAccessibility};
    const Rect source{900, 100, 400, 300};
    struct Case {
        const char *name;
        Rect source;
        Rect target;
        QList<Rect> captured;
        double padding;
        bool covered;
    };
    // In the row with padding 64 the target's bottom edge is 860 + 64 = 924, past the display
    // below at 900; with padding 0 it stays at 860. A target across two displays is refused even
    // though both are captured. A captured frame must equal the display's current frame exactly,
    // so a shift of one point is enough to refuse.
    const Case cases[] = {
        {"within the left display", {100, 100, 400, 300}, {600, 200, 400, 300}, captured, 64, true},
        {"to the right display", source, {1700, 200, 400, 300}, captured, 64, true},
        {"right display not captured", source, {1700, 200, 400, 300}, {left.frameAccessibility}, 64, false},
        {"padding reaches the uncaptured display below", source, {600, 560, 400, 300}, captured, 64, false},
        {"padding 0 stays above it", source, {600, 560, 400, 300}, captured, 0, true},
        {"target across two displays", source, {1300, 200, 400, 300}, captured, 64, false},
        {"target off every display", source, {6000, 200, 400, 300}, captured, 64, false},
        {"captured display moved by a point",
         {100, 100, 400, 300},
         {600, 200, 400, 300},
         {{1, 0, 1440, 900}, right.frameAccessibility},
         64,
         false},
        {"unusable source", Rect::null(), {600, 200, 400, 300}, captured, 64, false},
        {"negative padding", source, {1700, 200, 400, 300}, captured, -1, false},
        {"NaN padding", source, {1700, 200, 400, 300}, captured, notANumber, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WindowProxyDisplayCoverage::covers(c.source, c.target, among, c.captured, c.padding), c.covered);
    }

    // A coverage built for a move on the left display serves only moves that stay there.
    const auto coverage =
        WindowProxyDisplayCoverage::make({100, 100, 400, 300}, {600, 200, 400, 300}, displays, primaryHeight, 64);
    ASSERT_TRUE(coverage);
    EXPECT_TRUE(coverage->covers({100, 100, 400, 300}, {800, 300, 400, 300}, among, 64));
    // The stored stages include only the left display, so a target on the right one would need a
    // new coverage.
    EXPECT_FALSE(coverage->covers({100, 100, 400, 300}, {1700, 200, 400, 300}, among, 64));
}

TEST(WindowProxyDisplayCoverage, RetargetDisplaysAroundADisplay)
{
    const Display far{5, {6000, 0, 800, 600}, 1};
    // Zero width. When the search starts from another display this entry is passed over, whereas
    // make() refuses a whole list that contains such a display.
    const Display broken{6, {0, 0, 0, 900}, 1};
    const QList<Display> list{left, right, below, far, broken};
    struct Case {
        const char *name;
        std::uint32_t around;
        double padding;
        QSet<std::uint32_t> ids;
    };
    // The display's frame is grown by the padding and the displays it then overlaps are collected,
    // itself included. Grown by 64, the right display starts at x = 1376 and ends at y = 1144,
    // which overlaps both the left display and the one below. Unknown or unusable input gives an
    // empty set, not an error.
    const Case cases[] = {
        // Displays sharing only an edge do not intersect here.
        {"padding 0", 1, 0, {1}},
        {"padding 1 reaches the neighbours", 1, 1, {1, 2, 3}},
        {"the right display", 2, 64, {1, 2, 3}},
        {"a far display", 5, 64, {5}},
        {"unknown identifier", 9, 64, {}},
        {"unusable frame", 6, 64, {}},
        {"negative padding", 1, -1, {}},
        {"infinite padding", 1, infinite, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WindowProxyDisplayCoverage::retargetDisplayIDs(c.around, list, c.padding), c.ids);
    }
}

} // namespace
} // namespace Vorazar
