/*
 * Checks the pure geometry that places the island on a display and decides when it opens. A
 * presentation is derived from the display's top inset and the two areas beside a gap, the panel
 * frame follows from that presentation, and the pointer rules take both. No windows or clocks are
 * involved, so expected values are plain arithmetic in Cocoa coordinates, where y grows upwards
 * and a panel's top is its maxY.
 */
#include "Features/SnapIsland/SnapIslandDisplayLayout.h"
#include "Features/SnapIsland/SnapIslandLayout.h"

#include <gtest/gtest.h>

using namespace Vorazar;
namespace L = SnapIslandLayout;

namespace {

// A 1512 × 982 display (Cocoa), menu bar 32 high.
const Rect screen{0, 0, 1512, 982};
const Rect visible{0, 0, 1512, 950};

// Auxiliary areas either side of a gap of `gap` centred on the screen, 32 pt high.
SnapIslandPresentation notchWithGap(double gap, double top = 32, double width = 1512)
{
    // Splits what the gap leaves evenly: a gap of 200 in 1512 gives sides of 656, so the gap runs
    // from 656 to 856.
    const double side = (width - gap) / 2;
    return L::presentation({0, 0, width, 982}, visible, top, Rect{0, 950, side, 32}, Rect{width - side, 950, side, 32});
}

TEST(SnapIslandDisplayLayoutTest, NotchNeedsAnInsetBothAreasAndAGapOfAtLeast40PtBelow40PercentOfTheWidth)
{
    // The lower limit is inclusive: 39 floats and 40 attaches.
    EXPECT_EQ(notchWithGap(39), SnapIslandPresentation::floating());
    EXPECT_EQ(notchWithGap(40), (SnapIslandPresentation{40, 32, true}));
    EXPECT_EQ(notchWithGap(200), (SnapIslandPresentation{200, 32, true}));
    // The upper limit is exclusive and relative to the display width: on 1000 a gap of 400 floats
    // while 399 attaches.
    EXPECT_EQ(notchWithGap(0.4 * 1000, 32, 1000), SnapIslandPresentation::floating()) << "40 % of the width";
    EXPECT_EQ(notchWithGap(0.4 * 1000 - 1, 32, 1000).attachesToNotch, true);
    EXPECT_EQ(notchWithGap(200, 0), SnapIslandPresentation::floating()) << "no top inset";
    EXPECT_EQ(L::presentation(screen, visible, 32, std::nullopt, Rect{800, 950, 712, 32}),
              SnapIslandPresentation::floating())
        << "an absent area counts as empty";
    EXPECT_EQ(L::presentation(screen, visible, 32, Rect{0, 950, 0, 32}, Rect{800, 950, 712, 32}),
              SnapIslandPresentation::floating());
}

TEST(SnapIslandDisplayLayoutTest, PanelHangsFromTheNotchOrFloatsBelowTheVisibleTop)
{
    const SnapIslandConfiguration config;
    const SnapIslandPresentation notch{200, 32, true};
    // The attached height includes the 32 pt connector, and the panel's top is the display's top
    // at 982, not the visible top at 950.
    const Size attachedSize = L::preferredSize(notch, config);
    EXPECT_EQ(L::panelFrame(screen, visible, notch, config),
              Rect(756 - attachedSize.width / 2, 982 - attachedSize.height, attachedSize.width, attachedSize.height));

    // Floating: 6 pt below the placement frame's top, centred on it.
    const Rect placement{100, 0, 1412, 950};
    // The placement frame starts at x 100, so its centre is 100 + 706 = 806. This catches code
    // that centres on the screen instead, which would give 756.
    const Rect floating = L::panelFrame(screen, placement, SnapIslandPresentation::floating(), config);
    EXPECT_EQ(floating, Rect(806 - 207, 944 - 190, 414, 190));

    // The second argument is a demand and the first says whether it is met, so only an unmet
    // demand refuses.
    EXPECT_TRUE(L::isAllowed(true, true));
    EXPECT_FALSE(L::isAllowed(false, true));
    EXPECT_TRUE(L::isAllowed(false, false));
}

TEST(SnapIslandDisplayLayoutTest, ShowingNeedsTheTriggerZoneOrGraceAtAVisibleIsland)
{
    const SnapIslandConfiguration config;
    const auto floating = SnapIslandPresentation::floating();
    const Rect panel = L::panelFrame(screen, visible, floating, config); // top 944, 414 × 190
    const double top = panel.maxY();
    // At y 774 this point is inside the panel (754 to 944) but below the trigger zone, which ends
    // at 944 - 96 = 848. Only the grace of an open island can accept it.
    const Point lowestRow{756, panel.minY() + 20}; // more than 96 pt below the top

    struct Case {
        const char *name;
        Point p;
        bool onlyNearNotch;
        bool visibleOnScreen;
        bool shows;
    };
    // The trigger zone is 100 pt to either side of the centre and includes its limits, hence the
    // half-point steps just outside it. The display's right and top edges count as on it, which a
    // half-open containment test would reject. A point off the display fails even with the
    // near-notch limit switched off.
    const Case cases[] = {
        {"anywhere without near-notch", {10, 10}, false, false, true},
        {"trigger zone, at its depth", {756 + 100, top - 96}, true, false, true},
        {"just below the trigger depth", {756, top - 96.5}, true, false, false},
        {"outside the trigger width", {756 + 100.5, top - 10}, true, false, false},
        {"above the panel, no upper limit", {756, 982}, true, false, true},
        {"lowest row, closed island", lowestRow, true, false, false},
        {"lowest row, open island", lowestRow, true, true, true},
        {"24 pt grace at the open island", {panel.maxX() + 23, panel.minY() + 5}, true, true, true},
        {"beyond the grace", {panel.maxX() + 25, panel.minY() + 5}, true, true, false},
        {"off the screen", {1513, 900}, false, true, false},
        {"right edge counts", {1512, 900}, false, false, true},
        {"top edge counts", {756, 982}, false, false, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(L::shouldShow(c.p, screen, panel, floating, c.onlyNearNotch, c.visibleOnScreen, config), c.shows)
            << c.name;
}

TEST(SnapIslandDisplayLayoutTest, EdgeSnapHoldsBackOnlyNearTheOpenIslandOnItsDisplay)
{
    const SnapIslandConfiguration config;
    const auto floating = SnapIslandPresentation::floating();
    const Rect panel = L::panelFrame(screen, visible, floating, config);
    // Both points lie at y 764, below the trigger zone, so the 24 pt grace alone separates them.
    const Point side20{panel.maxX() + 20, panel.minY() + 10};
    const Point side30{panel.maxX() + 30, panel.minY() + 10};
    EXPECT_TRUE(L::suppressesEdgeSnap(side20, screen, panel, floating, true, config));
    EXPECT_FALSE(L::suppressesEdgeSnap(side30, screen, panel, floating, true, config));
    // This point is 38 pt above the panel's top, beyond the grace, so the trigger zone has to be
    // what answers.
    EXPECT_TRUE(L::suppressesEdgeSnap({756, 982}, screen, panel, floating, true, config)) << "trigger zone";
    EXPECT_FALSE(L::suppressesEdgeSnap(side20, screen, panel, floating, false, config)) << "not visible";
    EXPECT_FALSE(L::suppressesEdgeSnap({2000, 900}, screen, panel, floating, true, config)) << "another display";

    // The trigger zone of an attached island reaches through the connector band.
    const SnapIslandPresentation notch{200, 32, true};
    const Rect attached = L::panelFrame(screen, visible, notch, config);
    // Depth is measured from below the connector: 982 - 32 - 96 = 854 is the last row inside, and
    // 853 is outside.
    EXPECT_TRUE(L::isInTriggerZone({756, 982 - 32 - 96}, attached, notch, config));
    EXPECT_FALSE(L::isInTriggerZone({756, 982 - 32 - 97}, attached, notch, config));
}

} // namespace
