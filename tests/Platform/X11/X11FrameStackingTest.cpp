/*
 * Checks x11OrderedByFrames on made-up window ids, with no server needed. The function gets the
 * clients front to back, the top-level window of each, and the root's children bottom to top. The
 * client whose top-level window comes last among the root's children is therefore first in the
 * result.
 */
#include "Platform/X11/X11FrameStacking.h"

#include <gtest/gtest.h>

using namespace Vorazar;

namespace {

constexpr xcb_window_t a = 100, b = 200, c = 300, frameA = 101, frameB = 201, frameC = 301, panel = 400;
constexpr std::optional<xcb_window_t> unknown;

// A window manager's stacking list may lag the server's stacking of its frames (fluxbox leaves it
// as it was when a window is raised): the frames decide.
TEST(X11FrameStacking, TheFramesOrderTheListedClients)
{
    struct Case {
        const char *name;
        std::vector<xcb_window_t> listed; // front to back
        // Matched to `listed` by index. A value missing from rootChildren counts like no value:
        // with 999 for one client and none for another, both follow the client whose frame was
        // found.
        std::vector<std::optional<xcb_window_t>> topLevels;
        std::vector<xcb_window_t> rootChildren; // bottom to top
        std::vector<xcb_window_t> expected;
    };
    // In the second case the root's children are 201, 301, 101 from the bottom; read from the top
    // they give 101, 301, 201, so the clients come out as 100, 300, 200 whatever the list said.
    const Case cases[] = {
        {"the list agrees", {c, b, a}, {frameC, frameB, frameA}, {frameA, frameB, frameC}, {c, b, a}},
        {"a raised frame the list left behind",
         {c, b, a},
         {frameC, frameB, frameA},
         {frameB, frameC, frameA},
         {a, c, b}},
        {"clients that are root children themselves, among others", {b, a}, {b, a}, {panel, b, a}, {a, b}},
        {"unmanaged root children between them change nothing",
         {a, b},
         {frameA, frameB},
         {frameB, 7, frameA, 8},
         {a, b}},
        {"one frame for two clients keeps their listed order",
         {b, a, c},
         {frameA, frameA, frameC},
         {frameC, frameA},
         {b, a, c}},
        {"clients without a known frame follow in the listed order",
         {c, a, b},
         {unknown, frameA, 999},
         {frameA},
         {a, c, b}},
        {"no root children read: the listed order", {c, b, a}, {frameC, frameB, frameA}, {}, {c, b, a}},
        {"nothing listed", {}, {}, {frameA}, {}},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(x11OrderedByFrames(test.listed, test.topLevels, test.rootChildren), test.expected);
    }
}

} // namespace
