#include "Features/WindowSwitcher/WindowSwitcherLayout.h"

#include <gtest/gtest.h>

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
