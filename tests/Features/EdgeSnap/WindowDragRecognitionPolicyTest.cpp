/*
 * Pins the rules that tell a window dragged by hand from other changes and decide whether its
 * release may snap. A drag passes through them in turn: a press in the title bar, spaced reads of
 * the window's frame, a move that leaves the size alone, and the release. Further rules separate
 * cases that look alike, such as a pointer warped to another edge from a fast sweep, or a tile the
 * window manager holds in place from a window at rest. They are called with plain flags, times and
 * rectangles, so the tests are mostly tables around each threshold.
 */
#include "Features/EdgeSnap/WindowDragRecognitionPolicy.h"

#include <gtest/gtest.h>

using namespace Vorazar;
namespace Policy = WindowDragRecognitionPolicy;

namespace {
// A Cocoa window frame: its top edge at y 700.
const Rect window(100, 300, 800, 400);
} // namespace

TEST(WindowDragRecognitionPolicy, TitleBarPress)
{
    struct Case {
        const char *name;
        Point point;
        bool expected;
    };
    // The window spans x 100 to 900 and y grows upwards, so x 105 is 5 points from the side and y
    // 636 is 64 below the top at 700. Rows in pairs mark the last point on either side of a limit.
    const Case cases[] = {
        {"in the title bar", {500, 690}, true},
        {"5 pt inside the left side", {105, 690}, false},
        {"6 pt inside the left side", {106, 690}, true},
        {"5 pt below the top", {500, 695}, false},
        {"64 pt below the top", {500, 636}, true},
        {"65 pt below the top", {500, 635}, false},
        {"outside", {50, 690}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Policy::isTitleBarPress(c.point, window), c.expected);
    }
    // A short window: the band is its whole height, less the inset.
    EXPECT_TRUE(Policy::isTitleBarPress({500, 320}, Rect(100, 300, 800, 40)));
    // This point is 5 from the top at 310 and 5 from the bottom at 300, so the inset leaves no
    // band at all.
    EXPECT_FALSE(Policy::isTitleBarPress({500, 305}, Rect(100, 300, 800, 10)));
}

TEST(WindowDragRecognitionPolicy, MovesResizesAndRelease)
{
    // One point on both axes is not a move: an axis has to exceed 1 point by itself, and either
    // axis will do.
    EXPECT_FALSE(Policy::isWindowMove(true, window, window.offsetBy(1, 1)));
    EXPECT_TRUE(Policy::isWindowMove(true, window, window.offsetBy(1.5, 0)));
    EXPECT_TRUE(Policy::isWindowMove(true, window, window.offsetBy(0, -1.5)));
    // Without the first flag even a shift of 50 points is no move.
    EXPECT_FALSE(Policy::isWindowMove(false, window, window.offsetBy(50, 0)));
    EXPECT_FALSE(Policy::isWindowMove(true, window, Rect(150, 300, 802, 400))); // a resize
    // Only the sizes are compared, so the different origin does not matter, and each side may
    // differ by 1 point.
    EXPECT_TRUE(Policy::sizeStayedStable(window, Rect(0, 0, 801, 399)));
    EXPECT_FALSE(Policy::sizeStayedStable(window, Rect(0, 0, 801.5, 400)));

    // The first flag stands in for a measured move, so an unmoved frame may snap. Without it the
    // frame must have moved by more than a point. The second flag and a stable size are needed
    // either way.
    EXPECT_TRUE(Policy::canSnapOnRelease(true, true, window, window));
    EXPECT_TRUE(Policy::canSnapOnRelease(false, true, window, window.offsetBy(20, 0)));
    EXPECT_FALSE(Policy::canSnapOnRelease(false, true, window, window.offsetBy(1, 0)));
    EXPECT_FALSE(Policy::canSnapOnRelease(true, false, window, window.offsetBy(20, 0)));
    EXPECT_FALSE(Policy::canSnapOnRelease(true, true, window, Rect(100, 300, 700, 400)));
}

TEST(WindowDragRecognitionPolicy, TrackingAndReadPacing)
{
    EXPECT_FALSE(Policy::tracksDrags(false, false, false));
    EXPECT_TRUE(Policy::tracksDrags(false, false, true));
    // A read goes ahead while the first argument is below the optional second and at least 0.05
    // has passed between the third, the previous read, and the fourth. An absent value holds
    // nothing back.
    EXPECT_TRUE(Policy::shouldPerformAXRead(0, std::nullopt, std::nullopt, 10));
    EXPECT_FALSE(Policy::shouldPerformAXRead(3, 3, std::nullopt, 10));
    EXPECT_TRUE(Policy::shouldPerformAXRead(2, 3, std::nullopt, 10));
    EXPECT_FALSE(Policy::shouldPerformAXRead(0, std::nullopt, 10, 10.04));
    EXPECT_TRUE(Policy::shouldPerformAXRead(0, std::nullopt, 10, 10.05));
}

TEST(WindowDragRecognitionPolicy, PointerJumps)
{
    const Rect display(0, 0, 1440, 900);
    EXPECT_FALSE(Policy::pointerJumped({1, 450}, {1, 452}, display));
    // From x 1 to 720 is 719, short of half of 1440, while 722 in the next check makes it 721 and
    // a jump. The height has its own limit: 898 is more than half of 900.
    EXPECT_FALSE(Policy::pointerJumped({1, 450}, {720, 450}, display)) << "half the width is a hand's sweep";
    EXPECT_TRUE(Policy::pointerJumped({1, 450}, {722, 450}, display));
    EXPECT_TRUE(Policy::pointerJumped({1439, 450}, {2, 450}, display)) << "a warp to the opposite edge";
    EXPECT_TRUE(Policy::pointerJumped({700, 1}, {700, 899}, display));
}

TEST(WindowDragRecognitionPolicy, EdgeWarpsAmongDesktopSwitches)
{
    constexpr double warpTime = 0.4; // openbox's default
    constexpr auto none = std::nullopt;
    struct Case {
        const char *name;
        bool jumped, zoneHeld;
        std::optional<double> outerEdgeHold;
        bool displayChanged, warp;
    };
    // A jump is a warp by itself. Otherwise the zone must be held at an outer edge: for any time,
    // even 0, while the display stays the same, but for at least minimumEdgeWarpHold once it
    // changed. The longer wait keeps a flick that ends at an edge during a desktop switch from
    // passing for a warp.
    const Case cases[] = {
        {"held at the edge (openbox, xfwm4)", false, true, warpTime, false, true},
        {"held at an edge briefly on the display where the drag began", false, true, 0.0, false, true},
        {"held at the outer edge of the other display (openbox)", false, true, warpTime, true, true},
        {"held there for the minimum hold", false, true, Policy::minimumEdgeWarpHold, true, true},
        {"heard there a moment after a flick as i3 followed", false, true, 0.05, true, false},
        {"heard there just short of the minimum hold", false, true, Policy::minimumEdgeWarpHold - 0.001, true, false},
        {"put at the opposite edge (fluxbox)", true, false, none, false, true},
        {"put at the opposite edge of the other display", true, false, none, true, true},
        {"the window taken to the other display's desktop (i3)", false, false, none, true, false},
        {"reached the edge shared with the other display as i3 followed", false, true, none, true, false},
        {"a switch away from any edge", false, false, none, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Policy::isEdgeWarp(c.jumped, c.zoneHeld, c.outerEdgeHold, c.displayChanged), c.warp);
    }
}

TEST(WindowDragRecognitionPolicy, OuterEdgesHaveNoDisplayBeyondThem)
{
    // A taller display on the left, a shorter one on the right, their tops level (Cocoa space).
    const Rect left(0, 0, 1440, 900);
    // It covers y 300 to 900, so the left display's right edge borders on nothing below y 300.
    // That makes x 1439 outer at y 100 but not at y 450.
    const Rect right(1440, 300, 1280, 600);
    const QList<Rect> displays{left, right};
    struct Case {
        const char *name;
        Point point;
        Rect display;
        bool outer;
    };
    // A point counts within 2 points of an edge, provided no other display continues beyond that
    // edge at the same place.
    const Case cases[] = {
        {"the left display's left edge", {0, 450}, left, true},
        {"2 pt inside it", {2, 450}, left, true},
        {"3 pt inside it", {3, 450}, left, false},
        {"the edge shared with the right display", {1439, 450}, left, false},
        {"the left display's right edge below the right display", {1439, 100}, left, true},
        {"the right display's left edge", {1440, 450}, right, false},
        {"the right display's right edge", {2719, 450}, right, true},
        {"the right display's top", {2000, 899}, right, true},
        {"the middle of a display", {720, 450}, left, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Policy::isAtOuterEdge(c.point, c.display, displays), c.outer);
    }
}

TEST(WindowDragRecognitionPolicy, AReadFindingATileHeldInPlaceIsNotCountedWhereTheWindowManagerHoldsTiles)
{
    const Rect visible(0, 0, 1440, 875);
    struct Case {
        const char *name;
        Rect press, read;
        bool held;
    };
    // Held in place means that the read finds the press frame again, within 1 point, and that this
    // frame lies against more than one edge of the visible area. The quarter qualifies through its
    // right side, 720 + 720 = 1440, and y 0.
    const Case cases[] = {
        {"a left half, unmoved", {0, 0, 720, 875}, {0, 0, 720, 875}, true},
        {"a top right quarter, unmoved within 1 pt", {720, 0, 720, 437}, {721, 1, 720, 437}, true},
        {"a maximized window, unmoved", visible, visible, true},
        {"a left half, moved", {0, 0, 720, 875}, {0, 40, 720, 875}, false},
        {"a left half, given its size back", {0, 0, 720, 875}, {0, 0, 600, 400}, false},
        {"against one edge alone", {0, 200, 600, 400}, {0, 200, 600, 400}, false},
        {"a free window, unmoved", {300, 200, 600, 400}, {300, 200, 600, 400}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Policy::findsWindowHeldInPlace(c.press, c.read, visible), c.held);
    }
    // A read is discounted only if the window was found in place, the window manager holds tiles,
    // and the time is still below heldInPlaceReadSpan. That span puts an end to the waiting.
    EXPECT_FALSE(Policy::recognitionReadCounts(true, true, 0.5)) << "marco, metacity";
    EXPECT_TRUE(Policy::recognitionReadCounts(true, false, 0.5)) << "a window manager that holds no tiles";
    EXPECT_TRUE(Policy::recognitionReadCounts(true, true, Policy::heldInPlaceReadSpan)) << "held too long";
    EXPECT_TRUE(Policy::recognitionReadCounts(false, true, 0.5));
}
