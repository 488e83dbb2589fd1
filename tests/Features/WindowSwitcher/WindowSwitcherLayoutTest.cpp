#include "Features/WindowSwitcher/WindowSwitcherLayout.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace Vorazar;

TEST(WindowSwitcherLayoutTest, GrowsUpToFiveCardsAndKeepsTheDisplayMargin)
{
    struct Case {
        std::int64_t windows;
        Rect visibleFrame;
        Rect expected;
    };
    const Case cases[] = {
        {7, {0, 0, 1440, 900}, {148, 322, 1144, 256}}, // five cards wide, centred
        {2, {100, 50, 1440, 900}, {578, 372, 484, 256}}, // offset display
        {7, {0, 0, 900, 700}, {40, 222, 820, 256}}, // limited by the display less 80
        {0, {0, 0, 1440, 900}, {698, 322, 44, 256}},
        {3, {0, 0, 60, 400}, {29.5, 72, 1, 256}}, // never narrower than 1
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.windows);
        EXPECT_EQ(WindowSwitcherLayout::panelFrame(c.windows, c.visibleFrame), c.expected);
    }
}

// Narrow monitors, also one right of another and under a top panel: the panel stays inside the
// visible frame with 40 points free each side, centred; as wide as its cards where there is room.
TEST(WindowSwitcherLayoutTest, NarrowMonitorsKeepThePanelInsideTheVisibleFrame)
{
    for (const double width : {640.0, 720.0, 800.0, 1024.0, 2560.0}) {
        for (const std::int64_t windows : {1, 3, 12}) {
            for (const Rect visible : {Rect(0, 0, width, 900), Rect(720, 40, width, 828)}) {
                SCOPED_TRACE(testing::Message()
                             << width << " wide at " << visible.minX() << ", " << windows << " windows");
                const Rect panel = WindowSwitcherLayout::panelFrame(windows, visible);
                EXPECT_GE(panel.minX(), visible.minX() + 40);
                EXPECT_LE(panel.maxX(), visible.maxX() - 40);
                EXPECT_GE(panel.minY(), visible.minY());
                EXPECT_LE(panel.maxY(), visible.maxY());
                EXPECT_EQ(panel.midX(), visible.midX());
                const double cardsWide = double(std::min<std::int64_t>(windows, 5)) * 220 + 44;
                EXPECT_EQ(panel.width(), std::min(cardsWide, width - 80));
            }
        }
    }
}
