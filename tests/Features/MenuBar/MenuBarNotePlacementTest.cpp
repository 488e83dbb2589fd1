/*
 * Checks two pure geometry functions with tables of rectangles: where a note goes beside its icon,
 * and which part of a screen counts as work area. A monitor is given as its whole rectangle and
 * its work area, with the primary first in the list. Both are plain integer rectangles, so no
 * screen or window is involved.
 */
#include "Features/MenuBar/MenuBarNotePlacement.h"

#include <gtest/gtest.h>

using namespace Vorazar;
using Monitor = MenuBarNotePlacement::Monitor;

namespace {

constexpr int margin = 8;
const QSize note(320, 100);

// Two 1280x900 monitors side by side; `left` and `right` as each case has them.
QList<Monitor> pair(QRect leftWork, QRect rightWork)
{
    // Each pair is the monitor's whole rectangle followed by its work area; the left one comes
    // first and so is the primary.
    return {{QRect(0, 0, 1280, 900), leftWork}, {QRect(1280, 0, 1280, 900), rightWork}};
}

// The note lies inside the work area of the anchor's monitor, by the anchor and never over it,
// with the panel on any edge and the primary monitor anywhere.
TEST(MenuBarNotePlacement, TheNoteShowsInsideTheWorkAreaBesideThePanelNeverOverTheIcon)
{
    const QRect whole(0, 0, 1280, 900);
    struct Case {
        const char *name;
        QList<Monitor> monitors;
        std::optional<QRect> anchor;
        QRect expected;
    };
    // The note's right edge lines up with the icon's: 1240 + 24 - 320 = 944. With a bottom panel
    // its y is 870 - 8 - 100 = 762. At the left end 2 + 24 - 320 is negative, so x is held at the
    // margin of 8. Beside a panel on the right, y would be 860 but is limited to 900 - 8 - 100 =
    // 792. An anchor inside the work area counts by its own edges: 38 + 28 + 8 = 74 below it, 850
    // - 8 - 100 = 742 above it.
    const Case cases[] = {
        {"panel along the bottom, icon at its right end",
         {{whole, QRect(0, 0, 1280, 870)}},
         QRect(1240, 875, 24, 24),
         QRect(944, 762, 320, 100)},
        {"panel along the top", {{whole, QRect(0, 30, 1280, 870)}}, QRect(1240, 3, 24, 24), QRect(944, 38, 320, 100)},
        {"panel along the left edge",
         {{whole, QRect(40, 0, 1240, 900)}},
         QRect(8, 500, 24, 24),
         QRect(48, 500, 320, 100)},
        {"panel along the right edge, icon near the bottom",
         {{whole, QRect(0, 0, 1240, 900)}},
         QRect(1248, 860, 24, 24),
         QRect(912, 792, 320, 100)},
        {"icon at the left end of a bottom panel: kept inside the area",
         {{whole, QRect(0, 0, 1280, 870)}},
         QRect(2, 875, 24, 24),
         QRect(8, 762, 320, 100)},
        {"primary on the right, the icon's panel on the left monitor",
         {{QRect(1280, 0, 1280, 900), QRect(1280, 0, 1280, 900)}, {whole, QRect(0, 0, 1280, 870)}},
         QRect(1240, 875, 24, 24),
         QRect(944, 762, 320, 100)},
        {"panel on the right monitor only", pair(whole, QRect(1280, 0, 1280, 870)), QRect(2500, 875, 24, 24),
         QRect(2204, 762, 320, 100)},
        {"launcher at the top right of the work area: below it",
         {{whole, QRect(0, 30, 1280, 870)}},
         QRect(1100, 38, 172, 28),
         QRect(952, 74, 320, 100)},
        {"launcher near the bottom: above it", {{whole, whole}}, QRect(1100, 850, 172, 28), QRect(952, 742, 320, 100)},
        {"no anchor: the top right of the primary's work area",
         pair(QRect(0, 30, 1280, 870), QRect(1280, 0, 1280, 900)), std::nullopt, QRect(952, 38, 320, 100)},
        {"an anchor on no monitor: as without one",
         {{whole, QRect(0, 30, 1280, 870)}},
         QRect(5000, 5000, 24, 24),
         QRect(952, 38, 320, 100)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QRect placed = MenuBarNotePlacement::frame(note, c.monitors, c.anchor, margin);
        EXPECT_EQ(placed, c.expected);
        // Guards the table itself: an expected rectangle that covered its icon would pass the
        // comparison but fail here.
        if (c.anchor) {
            EXPECT_FALSE(placed.intersects(*c.anchor)) << "over the icon";
        }
    }
}

// The platform's visible frame (y up) gives the insets; Qt's geometry and scale place them.
TEST(MenuBarNotePlacement, TheWorkAreaIsThePlatformsInsetsOnQtsScreen)
{
    struct Case {
        const char *name;
        QRect geometry;
        double ratio;
        Rect frame;
        Rect visible;
        QRect expected;
    };
    // With y pointing up, a visible frame starting at 30 means a bottom inset of 30, so Qt's
    // rectangle keeps y = 0 and loses 30 in height. One that ends at 870 of 900 means a top inset
    // of 30, which moves Qt's y to 30. At scale 2 the left inset of 40 becomes 20 in Qt's units,
    // leaving 640 - 20 = 620.
    const Case cases[] = {
        {"bottom panel, scale 1",
         QRect(0, 0, 1280, 900),
         1,
         {0, 0, 1280, 900},
         {0, 30, 1280, 870},
         QRect(0, 0, 1280, 870)},
        {"top panel on a monitor right of the primary",
         QRect(1280, 0, 1280, 900),
         1,
         {1280, 0, 1280, 900},
         {1280, 0, 1280, 870},
         QRect(1280, 30, 1280, 870)},
        {"left panel at scale 2",
         QRect(0, 0, 640, 450),
         2,
         {0, 0, 1280, 900},
         {40, 0, 1240, 900},
         QRect(20, 0, 620, 450)},
        {"no visible frame: the whole screen",
         QRect(0, 0, 1280, 900),
         1,
         {0, 0, 1280, 900},
         Rect::null(),
         QRect(0, 0, 1280, 900)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MenuBarNotePlacement::workArea(c.geometry, c.ratio, c.frame, c.visible), c.expected);
    }
}

} // namespace
