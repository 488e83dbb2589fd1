/*
 * Checks the geometry used to put a window back after a retarget: which display a frame belongs
 * to, how far down it must move to clear the band at the top, and whether a set of displays can
 * cover some frames with padding around them. All three are plain functions over rectangles, fed
 * from tables. An unusable input gives an empty optional or false, so callers must be ready for no
 * answer.
 */
#include "Features/Animations/WindowProxyRetargetRestoration.h"
#include "support/NumericValues.h"

#include <gtest/gtest.h>

#include <limits>

using namespace Vorazar;

namespace {

using namespace WindowProxyRetargetRestoration;

// Two displays side by side, each with a 25-point menu bar band at its top.
const Display leftDisplay{{0, 0, 1000, 800}, {0, 25, 1000, 775}};
// Starts at x 1000, where the left display ends, so the two share an edge without overlapping.
const Display rightDisplay{{1000, 0, 1000, 800}, {1000, 25, 1000, 775}};
const QList<Display> pair{leftDisplay, rightDisplay};

TEST(WindowProxyRetargetRestorationTest, AFrameBelongsToTheDisplayOfItsCentreElseOfItsLargestOverlap)
{
    // Leaves a gap from x 1000 to 1100, where a frame's centre is on neither display.
    const Display gapRight{{1100, 0, 1000, 800}, {1100, 25, 1000, 775}};
    const Display zeroSize{{0, 0, 0, 0}, {0, 0, 0, 0}};
    struct Case {
        const char *name;
        Rect frame;
        QList<Display> displays;
        std::optional<Display> expected;
    };
    // On the shared edge the centre is x 1000, which counts for the display that starts there. In
    // the gap the overlap decides: a frame from 900 to 1220 has 100 points on the left and 120 on
    // the right. From 900 to 1200 it is 100 each, and the display listed first wins. A frame that
    // ends exactly at x 0 overlaps nothing.
    const Case cases[] = {
        {"centre inside", {100, 100, 200, 200}, pair, leftDisplay},
        {"centre on the shared edge", {900, 100, 200, 200}, pair, rightDisplay},
        {"centre in a gap, more on the right", {900, 100, 320, 200}, {leftDisplay, gapRight}, gapRight},
        {"centre in a gap, equal overlaps", {900, 100, 300, 200}, {leftDisplay, gapRight}, leftDisplay},
        {"centre in a gap, equal overlaps, listed the other way",
         {900, 100, 300, 200},
         {gapRight, leftDisplay},
         gapRight},
        {"centre off every screen", {-150, 100, 200, 200}, pair, leftDisplay},
        {"touching no display", {3000, 100, 200, 200}, pair, std::nullopt},
        {"only touching an edge", {-200, 100, 200, 200}, pair, std::nullopt},
        {"zero-size display ignored", {0, 0, 10, 10}, {zeroSize, leftDisplay}, leftDisplay},
        {"no displays", {0, 0, 10, 10}, {}, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(display(c.frame, c.displays), c.expected);
    }
}

TEST(WindowProxyRetargetRestorationTest, OnlyAFrameReachingAboveTheTopBandMovesDown)
{
    // The visible area starts at the display's own top, so there is no band to clear and even a
    // frame at y -50 stays.
    const Display noBand{{0, 0, 1000, 800}, {0, 0, 1000, 760}};
    // Reaches down to 825 on a display that ends at 800, which makes the pair of rectangles
    // unusable.
    const Display visibleOutside{{0, 0, 1000, 800}, {0, 25, 1000, 800}};
    const Display emptyVisible{{0, 0, 1000, 800}, {0, 25, 0, 775}};
    const Display zeroSize{{0, 0, 0, 0}, {0, 0, 0, 0}};
    const Rect high{100, 15, 400, 300}; // top 10 points above the visible area
    struct Case {
        const char *name;
        Rect frame;
        QList<Display> displays;
        std::optional<Rect> published;
        std::optional<Rect> expected;
    };
    // Only y ever changes: a frame 900 points high keeps its height, and one hanging off the left
    // or the bottom is left there. A published frame equal to the wanted one keeps it under the
    // band, but half a point of difference is enough to lose that exception.
    const Case cases[] = {
        {"inside the visible area", {100, 100, 400, 300}, pair, std::nullopt, Rect{100, 100, 400, 300}},
        {"under the menu bar", high, pair, std::nullopt, Rect{100, 25, 400, 300}},
        {"top exactly at the visible top", {100, 25, 400, 300}, pair, std::nullopt, Rect{100, 25, 400, 300}},
        {"1 point higher", {100, 24, 400, 300}, pair, std::nullopt, Rect{100, 25, 400, 300}},
        {"above the display itself", {100, -50, 400, 300}, pair, std::nullopt, Rect{100, 25, 400, 300}},
        {"taller than the visible area", {100, 15, 400, 900}, pair, std::nullopt, Rect{100, 25, 400, 900}},
        {"below and beside the visible area", {-100, 700, 400, 300}, pair, std::nullopt, Rect{-100, 700, 400, 300}},
        {"on the right display", {1100, 0, 400, 300}, pair, std::nullopt, Rect{1100, 25, 400, 300}},
        {"display without a band", {100, -50, 400, 300}, {noBand}, std::nullopt, Rect{100, -50, 400, 300}},
        {"listed exactly there", high, pair, high, high},
        {"listed half a point off", high, pair, high.offsetBy(0.5, 0), Rect{100, 25, 400, 300}},
        {"visible area outside the display", high, {visibleOutside}, std::nullopt, std::nullopt},
        {"empty visible area", high, {emptyVisible}, std::nullopt, std::nullopt},
        {"zero-size display", high, {zeroSize}, std::nullopt, std::nullopt},
        {"touching no display", {3000, 100, 200, 200}, pair, std::nullopt, std::nullopt},
        {"unusable frame", {notANumber, 100, 200, 200}, pair, std::nullopt, std::nullopt},
        {"empty frame", {100, 100, 0, 200}, pair, std::nullopt, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(frame(c.frame, c.displays, c.published), c.expected);
    }
}

TEST(WindowProxyRetargetRestorationTest, CoversFramesWhosePaddingStaysOffTheOtherDisplays)
{
    const Rect window{100, 100, 400, 300}; // 500 points from the right display
    const QList<Display> leftOnly{leftDisplay};
    const QList<Rect> rightOther{rightDisplay.frame};
    const Display zeroSize{{0, 0, 0, 0}, {0, 0, 0, 0}};
    struct Case {
        const char *name;
        QList<Rect> frames;
        // The displays list is what may be covered, and others are the displays that the padding
        // must stay off.
        QList<Display> displays;
        QList<Rect> others;
        double padding;
        bool expected;
    };
    // The window ends at x 500, so a padding of 499 reaches 999 and stays clear of the neighbour,
    // while 501 reaches 1001. In the two-frame row the second frame ends at 950 and 60 more makes
    // 1010, and that one frame fails the whole list. Empty lists fail too. A zero-size display is
    // refused here, whereas display() skips it.
    const Case cases[] = {
        {"on one display, no padding", {window}, leftOnly, rightOther, 0, true},
        {"padding short of the neighbour", {window}, leftOnly, rightOther, 499, true},
        {"padding reaching the neighbour", {window}, leftOnly, rightOther, 501, false},
        {"neighbour is a stage display", {window}, pair, {}, 501, true},
        {"one of two frames reaches it", {window, {900, 100, 50, 50}}, leftOnly, rightOther, 60, false},
        {"a frame on no display", {{3000, 0, 10, 10}}, pair, {}, 0, false},
        {"no frames", {}, pair, {}, 0, false},
        {"no displays", {window}, {}, {}, 0, false},
        {"negative padding", {window}, pair, {}, -1, false},
        {"NaN padding", {window}, pair, {}, notANumber, false},
        {"zero-size display", {window}, {leftDisplay, zeroSize}, {}, 0, false},
        {"unusable other display", {window}, leftOnly, {{0, 0, 0, 10}}, 0, false},
        {"unusable frame", {{100, 100, 0, 300}}, leftOnly, {}, 0, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(canCover(c.frames, c.displays, c.others, c.padding), c.expected);
    }
}

} // namespace
