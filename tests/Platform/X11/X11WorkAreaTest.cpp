/*
 * Checks how panel struts and the window manager's published work area are turned into the usable
 * part of each monitor. Single struts are judged first, then the work area is compared with the
 * struts, and then both are applied to a monitor. A last test decides from the published desktop
 * size which monitors are in use at all. The tests share two monitors of unequal height, because
 * struts count from the root's edges and not from a monitor's.
 */
#include "Platform/X11/X11WorkArea.h"

#include <gtest/gtest.h>

using namespace Vorazar;

namespace {

// Two monitors side by side, the right one taller: the root is 2560x1024.
constexpr Size rootSize{2560, 1024};
// It ends at 900 while the root ends at 1024, which leaves 124 rows below it that no monitor
// shows. The left panel's strut is therefore 124 + 30 = 154, and 1024 - 154 = 870 is the panel's
// top.
const Rect leftMonitor{0, 0, 1280, 900};
const Rect rightMonitor{1280, 0, 1280, 1024};
const std::vector<Rect> monitors{leftMonitor, rightMonitor};

// A panel along the bottom of the left monitor: its strut counts from the root's bottom edge,
// past the part of the root no monitor shows.
const X11Strut leftPanel{{0, 0, 0, 124 + 30, 0, 0, 0, 0, 0, 0, 0, 1279}, Rect(0, 870, 1280, 30)};
// This monitor reaches the root's bottom, so the strut is just the panel's height: 1024 - 30 =
// 994. The last two values are the first and last column covered, both inclusive.
const X11Strut rightPanel{{0, 0, 0, 30, 0, 0, 0, 0, 0, 0, 1280, 2559}, Rect(1280, 994, 1280, 30)};

TEST(X11WorkAreaTest, StrutsAreJudgedOneByOne)
{
    struct Case {
        const char *what;
        X11Strut strut;
        bool trusted;
    };
    // The values start with left, right, top and bottom. The 1x1 window asks for 1023 of 1024
    // rows, and the wide strut takes 1300 columns from a monitor of 1280. The auto-hidden panel
    // shows that a window may be much smaller than its strut, 2 rows against 30, and still count.
    const Case cases[] = {
        {"a panel on a shorter monitor", leftPanel, true},
        {"a panel along the whole root edge", {{0, 0, 0, 30}, Rect(0, 994, 2560, 30)}, true},
        {"a panel whose window is hidden away", {leftPanel.values, leftPanel.window, false}, false},
        {"a 1x1 window reserving all but a pixel",
         {{0, 0, 0, 1023, 0, 0, 0, 0, 0, 0, 1280, 2559}, Rect(1280, 0, 1, 1)},
         false},
        {"a strut wider than its monitor", {{1300, 0, 0, 0, 0, 899, 0, 0, 0, 0, 0, 0}, Rect(0, 0, 1300, 900)}, false},
        {"an auto-hidden panel two pixels high",
         {{0, 0, 0, 30, 0, 0, 0, 0, 0, 0, 1280, 2559}, Rect(1280, 1022, 1280, 2)},
         true},
        {"a value past any root", {{0, 0, 0xffffffffu, 0}, Rect(0, 0, 2560, 40)}, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(X11WorkArea::isTrusted(c.strut, rootSize, monitors), c.trusted) << c.what;
}

TEST(X11WorkAreaTest, AWorkAreaIsTrustedWhereItAgreesWithTheStruts)
{
    const std::vector<X11Strut> struts{leftPanel, rightPanel};
    struct Case {
        const char *what;
        Rect workArea;
        bool trusted;
    };
    // The deepest bottom strut is 154, so an honest area ends at 870. An edge that struts explain
    // must match them: ending at 1024 ignores them and ending at 700 cuts deeper. An edge without
    // a strut may be cut, as the 20 rows at the top are.
    const Case cases[] = {
        {"the window manager's, the deepest strut on each side", Rect(0, 0, 2560, 1024 - 154), true},
        {"a toolbar without a strut along the top as well", Rect(0, 20, 2560, 1024 - 154 - 20), true},
        {"ignoring the panels", Rect(0, 0, 2560, 1024), false},
        {"cutting the panels' edge deeper", Rect(0, 0, 2560, 700), false},
        {"beyond the root", Rect(-10, 0, 2570, 870), false},
        {"a sliver", Rect(0, 0, 2560, 10), false},
        {"empty", Rect(0, 0, 0, 0), false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(X11WorkArea::isTrusted(c.workArea, rootSize, monitors, struts), c.trusted) << c.what;
}

TEST(X11WorkAreaTest, EachMonitorLosesWhatItsOwnStrutsReserve)
{
    const std::vector<X11Strut> struts{leftPanel, rightPanel};
    EXPECT_EQ(X11WorkArea::visibleFrame(leftMonitor, rootSize, struts, std::nullopt), Rect(0, 0, 1280, 870));
    EXPECT_EQ(X11WorkArea::visibleFrame(rightMonitor, rootSize, struts, std::nullopt), Rect(1280, 0, 1280, 994));
    // A trusted work area cuts only where no strut explains it: the toolbar along the top.
    const Rect toolbar(0, 20, 2560, 1024 - 154 - 20);
    EXPECT_EQ(X11WorkArea::visibleFrame(leftMonitor, rootSize, struts, toolbar), Rect(0, 20, 1280, 850));
    // The work area ends at 870 because of the left panel, but the right monitor keeps its own
    // bottom at 994 and loses only the toolbar's rows: 994 - 20 = 974.
    EXPECT_EQ(X11WorkArea::visibleFrame(rightMonitor, rootSize, struts, toolbar), Rect(1280, 20, 1280, 974));
}

// xfwm4 sizes its desktop to the monitors with an output: a monitor beyond it is none it uses.
TEST(X11WorkAreaTest, TheMonitorsTheWindowManagersDesktopLeavesOutAreNotInUse)
{
    const Size root{2560, 900};
    const Rect sideBySide[] = {Rect(0, 0, 1280, 900), Rect(1280, 0, 1280, 900)};
    struct Case {
        const char *name;
        std::optional<Size> desktop;
        std::size_t primary;
        std::vector<bool> used;
    };
    // A desktop 1280 wide ends exactly where the right monitor begins, so that monitor is out; at
    // 1300 it overlaps by 20 columns and is in. A desktop that would exclude the primary monitor,
    // or is empty, is disregarded and both monitors count.
    const Case cases[] = {
        {"no desktop published", std::nullopt, 0, {true, true}},
        {"the whole root", Size{2560, 900}, 0, {true, true}},
        {"larger than the root (viewports)", Size{5120, 900}, 0, {true, true}},
        {"the left monitor's", Size{1280, 900}, 0, {true, false}},
        {"reaching into the right monitor", Size{1300, 900}, 0, {true, true}},
        {"leaving out the primary", Size{1280, 900}, 1, {true, true}},
        {"empty", Size{0, 0}, 0, {true, true}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(X11WorkArea::monitorsInUse(sideBySide, c.primary, root, c.desktop), c.used);
    }
}

} // namespace
