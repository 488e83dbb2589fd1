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
    EXPECT_FALSE(Policy::isTitleBarPress({500, 305}, Rect(100, 300, 800, 10)));
}

TEST(WindowDragRecognitionPolicy, MovesResizesAndRelease)
{
    EXPECT_FALSE(Policy::isWindowMove(true, window, window.offsetBy(1, 1)));
    EXPECT_TRUE(Policy::isWindowMove(true, window, window.offsetBy(1.5, 0)));
    EXPECT_TRUE(Policy::isWindowMove(true, window, window.offsetBy(0, -1.5)));
    EXPECT_FALSE(Policy::isWindowMove(false, window, window.offsetBy(50, 0)));
    EXPECT_FALSE(Policy::isWindowMove(true, window, Rect(150, 300, 802, 400))); // a resize
    EXPECT_TRUE(Policy::sizeStayedStable(window, Rect(0, 0, 801, 399)));
    EXPECT_FALSE(Policy::sizeStayedStable(window, Rect(0, 0, 801.5, 400)));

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
    EXPECT_FALSE(Policy::pointerJumped({1, 450}, {720, 450}, display)) << "half the width is a hand's sweep";
    EXPECT_TRUE(Policy::pointerJumped({1, 450}, {722, 450}, display));
    EXPECT_TRUE(Policy::pointerJumped({1439, 450}, {2, 450}, display)) << "a warp to the opposite edge";
    EXPECT_TRUE(Policy::pointerJumped({700, 1}, {700, 899}, display));
}

TEST(WindowDragRecognitionPolicy, EdgeWarpsAmongDesktopSwitches)
{
    struct Case {
        const char *name;
        bool jumped, zoneHeld, displayChanged, warp;
    };
    const Case cases[] = {
        {"held at the edge (openbox, xfwm4)", false, true, false, true},
        {"put at the opposite edge (fluxbox)", true, false, false, true},
        {"put at the opposite edge of the other display", true, false, true, true},
        {"the window taken to the other display's desktop (i3)", false, false, true, false},
        {"reached the other display's edge as i3 followed", false, true, true, false},
        {"a switch away from any edge", false, false, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Policy::isEdgeWarp(c.jumped, c.zoneHeld, c.displayChanged), c.warp);
    }
}

TEST(WindowDragRecognitionPolicy, AReadFindingAHeldTileUnmovedIsNotCounted)
{
    const Rect visible(0, 0, 1440, 875);
    struct Case {
        const char *name;
        Rect press, read;
        bool counts;
    };
    const Case cases[] = {
        {"a left half, unmoved", {0, 0, 720, 875}, {0, 0, 720, 875}, false},
        {"a top right quarter, unmoved within 1 pt", {720, 0, 720, 437}, {721, 1, 720, 437}, false},
        {"a maximized window, unmoved", visible, visible, false},
        {"a left half, moved", {0, 0, 720, 875}, {0, 40, 720, 875}, true},
        {"a left half, given its size back", {0, 0, 720, 875}, {0, 0, 600, 400}, true},
        {"against one edge alone", {0, 200, 600, 400}, {0, 200, 600, 400}, true},
        {"a free window, unmoved", {300, 200, 600, 400}, {300, 200, 600, 400}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Policy::recognitionReadCounts(c.press, c.read, visible), c.counts);
    }
}
