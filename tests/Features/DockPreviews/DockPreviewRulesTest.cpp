/*
 * Checks the rules behind the Dock preview panel with tables of plain values: where the panel goes
 * and how large it is, which pointer presses it claims, when a prepared window list may be reused,
 * which Space a window opens in, and how a row of cards scrolls. No window or event loop is
 * involved; rows go straight into free functions or a freshly built scroll state. The placement
 * and scrolling tables depend on the same card widths, so a change to those widths alters expected
 * numbers in both.
 */
#include "Features/DockPreviews/DockPreviewBehavior.h"
#include "Features/DockPreviews/DockPreviewScrollState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace Vorazar {
namespace {

using Platform::PointerEventType;

// Most expected frames are centred on the icon and kept 8 points from it or from the screen edge.
// For two windows the icon's centre is 730 and the width 450, so x is 730 - 225 = 505, and y is 80
// + 8 = 88.
TEST(DockPreviewPlacementTest, PanelFrames)
{
    using namespace DockPreviewBehavior;
    const Rect screen{0, 80, 1440, 795};
    struct Case {
        const char *what;
        Rect icon;
        Rect visible;
        int windows;
        DockPosition side;
        int disks;
        Rect expected;
    };
    // Disks widen a narrow panel to 320 and add height: 220 + 211 = 431 for four, cut to 400 - 16
    // = 384 on the low screen. At the left end, 30 - 334 would be negative, so x stops at 8. For
    // the left Dock the panel starts at 1500 + 60 + 8 = 1568, past the screen's edge at 1440, and
    // its width bottoms out at 1 instead of going negative.
    const Case cases[] = {
        {"two windows above the icon", {700, 4, 60, 60}, screen, 2, DockPosition::bottom, 0, {505, 88, 450, 220}},
        {"disks only", {700, 4, 60, 60}, screen, 0, DockPosition::bottom, 1, {570, 88, 320, 125}},
        {"one window, four disks", {700, 4, 60, 60}, screen, 1, DockPosition::bottom, 4, {570, 88, 320, 431}},
        {"one window, four disks, low screen",
         {700, 4, 60, 60},
         {0, 80, 1440, 400},
         1,
         DockPosition::bottom,
         4,
         {570, 88, 320, 384}},
        {"an icon at the left end", {0, 4, 60, 60}, screen, 3, DockPosition::bottom, 0, {8, 88, 668, 220}},
        {"a left Dock past the screen", {1500, 300, 60, 60}, screen, 2, DockPosition::left, 0, {1568, 220, 1, 220}},
        {"a right Dock", {1380, 300, 60, 60}, screen, 1, DockPosition::right, 0, {1140, 220, 232, 220}},
        {"nothing at all", {700, 4, 60, 60}, screen, 0, DockPosition::bottom, 0, {614, 88, 232, 220}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(panelFrame(c.icon, c.visible, c.windows, c.side, c.disks), c.expected);
    }
    // The width is 232 for the first card plus 218 for each further one, so three give 232 + 2 *
    // 218 = 668. Zero windows still get the width of one card.
    EXPECT_EQ(contentWidth(0), 232);
    EXPECT_EQ(contentWidth(1), 232);
    EXPECT_EQ(contentWidth(2), 450);
    EXPECT_EQ(contentWidth(3), 668);
}

TEST(DockPreviewPlacementTest, PressesReuseAndActivationSpaces)
{
    using namespace DockPreviewBehavior;
    const Rect panel{100, 100, 200, 100};
    struct Press {
        const char *what;
        PointerEventType type;
        bool own;
        bool interactive;
        Point point;
        bool owned;
    };
    // A press is owned only if it is a button going down, on the own process, with an interactive
    // panel and a point inside the frame. The corner {100, 100} counts as inside, while x = 95
    // lies 5 points outside and does not.
    const Press presses[] = {
        {"right down inside", PointerEventType::rightMouseDown, true, true, {150, 150}, true},
        {"left down inside", PointerEventType::leftMouseDown, true, true, {100, 100}, true},
        {"drag inside", PointerEventType::leftMouseDragged, true, true, {150, 150}, false},
        {"up inside", PointerEventType::leftMouseUp, true, true, {150, 150}, false},
        {"in the 8-point margin", PointerEventType::rightMouseDown, true, true, {95, 150}, false},
        {"on another process", PointerEventType::rightMouseDown, false, true, {150, 150}, false},
        {"panel not interactive", PointerEventType::leftMouseDown, true, false, {150, 150}, false},
    };
    for (const Press &c : presses) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ownsPointerPress(c.type, c.own, c.interactive, c.point, panel), c.owned);
    }

    // Reuse needs two equal numbers and an age from 0 to 0.35, both ends included. A negative age
    // is refused as well, so a clock that went backwards cannot make a list look fresh.
    EXPECT_TRUE(canReusePreparedWindows(4, 4, 0.35));
    EXPECT_TRUE(canReusePreparedWindows(4, 4, 0));
    EXPECT_FALSE(canReusePreparedWindows(4, 4, 0.3501));
    EXPECT_FALSE(canReusePreparedWindows(4, 4, -0.01));
    EXPECT_FALSE(canReusePreparedWindows(4, 5, 0.1));

    using S = WindowActivationSpace;
    using C = DockPreviewClick;
    struct Row {
        bool minimized;
        C click;
        S swapOff;
        S swapOn;
    };
    // The swap setting matters only for minimized windows, where it exchanges the results of the
    // two clicks. A window that is not minimized stays with its original Space in all four
    // combinations.
    const Row rows[] = {
        {false, C::primary, S::original, S::original},
        {false, C::secondary, S::original, S::original},
        {true, C::primary, S::current, S::original},
        {true, C::secondary, S::original, S::current},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(::testing::Message() << row.minimized << " " << toString(row.click).toStdString());
        EXPECT_EQ(activationSpace(row.minimized, row.click, false), row.swapOff);
        EXPECT_EQ(activationSpace(row.minimized, row.click, true), row.swapOn);
    }
}

TEST(DockPreviewScrollStateTest, RangesLabelsTargetsAndRequestOrder)
{
    using D = DockPreviewScrollDirection;
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char *what;
        int windows;
        double width;
        double offset;
        DockPreviewIndexRange range;
        bool backward;
        bool forward;
        int pageSize;
        const char *label;
        std::optional<int> backwardTarget;
        std::optional<int> forwardTarget;
        QList<int> requests;
    };
    // Ranges are half-open and include partly visible cards. Ten cards are 232 + 9 * 218 = 2194
    // wide, so a 700-wide view can scroll to 1494; larger offsets are clamped, a non-finite one
    // counts as 0, and being within 1 point of an end counts as being there. A page is the number
    // of whole cards that fit, at least 1: three need 668, which fits in 700 but not in 660, hence
    // 3 and 2.
    const Case cases[] = {
        {"none", 0, 700, 0, {0, 0}, false, false, 3, "0 windows", {}, {}, {}},
        {"five at width 0", 5, 0, 0, {0, 0}, false, false, 1, "5 windows", {}, {}, {}},
        {"five at a width that is not a number", 5, nan, 0, {0, 0}, false, false, 1, "5 windows", {}, {}, {}},
        {"one", 1, 232, 0, {0, 1}, false, false, 1, "1 window", {}, {}, {0}},
        {"three in 700", 3, 700, 0, {0, 3}, false, false, 3, "3 windows", {}, {}, {0, 1, 2}},
        {"ten in 700 at 0", 10, 700, 0, {0, 4}, false, true, 3, "1\u20134 of 10 windows", {}, 3, {0, 1, 2, 3, 4, 5, 6}},
        {"ten at offset 1", 10, 700, 1, {0, 4}, false, true, 3, "1\u20134 of 10 windows", {}, 3, {0, 1, 2, 3, 4, 5, 6}},
        {"ten at an offset that is not finite",
         10,
         700,
         inf,
         {0, 4},
         false,
         true,
         3,
         "1\u20134 of 10 windows",
         {},
         3,
         {0, 1, 2, 3, 4, 5, 6}},
        {"ten at the end",
         10,
         700,
         1494,
         {6, 10},
         true,
         false,
         3,
         "7\u201310 of 10 windows",
         3,
         {},
         {6, 7, 8, 9, 5, 4, 3}},
        {"ten beyond the end",
         10,
         700,
         5000,
         {6, 10},
         true,
         false,
         3,
         "7\u201310 of 10 windows",
         3,
         {},
         {6, 7, 8, 9, 5, 4, 3}},
        {"ten within 1 of the end",
         10,
         700,
         1493,
         {6, 10},
         true,
         false,
         3,
         "7\u201310 of 10 windows",
         3,
         {},
         {6, 7, 8, 9, 5, 4, 3}},
        {"nine showing the third to fifth",
         9,
         660,
         436,
         {2, 5},
         true,
         true,
         2,
         "3\u20135 of 9 windows",
         0,
         4,
         {2, 3, 4, 5, 6, 1, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const DockPreviewScrollState state(c.windows, c.width, c.offset);
        EXPECT_EQ(state.visibleRange(), c.range);
        EXPECT_EQ(state.canScrollBackward(), c.backward);
        EXPECT_EQ(state.canScrollForward(), c.forward);
        EXPECT_EQ(state.hasOverflow(), c.backward || c.forward);
        EXPECT_EQ(state.pageSize(), c.pageSize);
        // The label names a range only when there is overflow. It contains an en dash, which is
        // why the bytes are decoded as UTF-8.
        EXPECT_EQ(state.windowCountLabel(), QString::fromUtf8(c.label));
        // A target is the first visible index moved by one page, and empty when that direction
        // cannot scroll. For nine cards showing {2, 5} with a page of 2, the targets are 0 and 4.
        EXPECT_EQ(state.targetIndex(D::backward), c.backwardTarget);
        EXPECT_EQ(state.targetIndex(D::forward), c.forwardTarget);
        // Order matters here, not just content: visible cards come first, then a page ahead, then
        // a page behind with the nearest first. For {2, 5} that gives 2, 3, 4, then 5, 6, then 1,
        // 0.
        EXPECT_EQ(state.thumbnailRequestIndices(), c.requests);
    }
    // A negative count is treated as no windows.
    EXPECT_EQ(DockPreviewScrollState(-3, 700, 0).windowCount(), 0);
    EXPECT_EQ(accessibilityLabel(D::backward), QStringLiteral("Show previous windows"));
    EXPECT_EQ(accessibilityLabel(D::forward), QStringLiteral("Show more windows"));
    EXPECT_EQ(systemImage(D::backward), QStringLiteral("chevron.left"));
    EXPECT_EQ(systemImage(D::forward), QStringLiteral("chevron.right"));
}

} // namespace
} // namespace Vorazar
