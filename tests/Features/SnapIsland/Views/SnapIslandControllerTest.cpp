/*
 * Drives the island controller as a drag would, by passing it pointer positions, and checks what
 * it shows and selects. An update decides whether the island opens, stays, moves to another
 * display or closes, and returns the action of the tile under the pointer, if there is one. Two
 * states must be kept apart: shown ends as soon as a hide begins, while visible lasts until the
 * closing animation has ordered the panel out. Time is virtual, so a test advances the scheduler
 * to finish an animation or stops part way to interrupt it.
 */
#include "Core/Overlays/Layer.h"
#include "Core/Overlays/OverlayPanel.h"
#include "Core/Overlays/OverlayPanelFactory.h"
#include "Features/SnapIsland/SnapIslandLayout.h"
#include "Features/SnapIsland/Views/SnapIslandController.h"
#include "Platform/Sim/SimDesktop.h"
#include "Platform/Sim/SimOverlayWindows.h"
#include "Shared/VirtualScheduler.h"

#include <gtest/gtest.h>

using namespace Vorazar;

namespace {

// The Sim's 1440 × 900 display, menu bar 25: the floating island is 414 × 190 with its top at
// 869, centred on 720; the trigger zone is 200 wide and reaches down to 773.
class SnapIslandControllerTest : public ::testing::Test {
protected:
    // The island refers to the objects declared above it, so they have to be built before it and
    // destroyed after it.
    VirtualScheduler scheduler{1.0};
    SimDesktop desktop{&scheduler};
    SimOverlayWindows overlays{desktop, scheduler};
    bool reduceMotion = false;
    // The flag is read through the callback when the controller asks, so a test can change it
    // after construction.
    SnapIslandController island{overlays, desktop.displays(), scheduler, [this] { return reduceMotion; }};
    // Passed along with each update, so a changed setting takes effect at the next one.
    SnapIslandConfiguration configuration;

    Platform::Screen screen(int index = 0) { return desktop.displays().screens().at(index); }
    // The index must name the display that contains the point, because the controller is given the
    // display and the point separately.
    std::optional<WindowAction> update(Point p, bool onlyNearNotch = true, bool onlyNotched = false, int index = 0)
    {
        return island.update(screen(index), p, onlyNearNotch, configuration, onlyNotched);
    }
    // The middle of a tile, from 0.
    Point tile(qsizetype row, qsizetype column)
    {
        return SnapIslandLayout::cellFrame(row, column, island.frame(), island.model().presentation(),
                                           island.model().configuration())
            .center();
    }
    // One second outlasts both the reveal and the hide, so their completions have run.
    void settle() { scheduler.advance(1); }
    // The first display added replaces the Sim's default one: add it back first.
    void addSecondDisplay(SimDisplayConfig config)
    {
        // Adding the default display first keeps it at index 0 and puts the new one at index 1.
        desktop.addDisplay({.frame = {0, 0, 1440, 900}});
        desktop.addDisplay(config);
    }
};

TEST_F(SnapIslandControllerTest, OpensInTheTriggerZoneAndSelectsTheTileUnderThePointer)
{
    EXPECT_EQ(island.panel().level(), OverlayWindowLevel::status);
    EXPECT_TRUE(island.panel().ignoresMouseEvents());
    // This point is inside the area the open panel would cover (679 to 869), but below 773, so it
    // must not open a closed island.
    EXPECT_EQ(update({720, 700}), std::nullopt) << "below the trigger zone";
    EXPECT_FALSE(island.isShown());

    // At y 880 the pointer is above the panel's top at 869, in the menu bar, where the trigger
    // zone has no upper limit.
    EXPECT_EQ(update({720, 880}), std::nullopt) << "opens, over no tile";
    EXPECT_TRUE(island.isShown());
    EXPECT_TRUE(island.isVisible());
    EXPECT_EQ(island.frame(), Rect(513, 679, 414, 190));
    EXPECT_EQ(island.panel().frame(), island.frame());
    EXPECT_TRUE(island.animationView().isPresented());
    EXPECT_NE(island.animationView().revealMask().animation("island.reveal"), nullptr) << "revealed";

    settle();
    // Taken after the reveal has settled, so a later difference comes from the selection.
    const QImage before = island.animationView().hostingLayer().model().contents;
    const auto first = SnapIslandLayout::actionRows()[0][0];
    EXPECT_EQ(update(tile(0, 0)), first);
    EXPECT_EQ(island.model().selectedAction(), first);
    scheduler.advance(0.04);
    const QImage moving = island.animationView().hostingLayer().model().contents;
    EXPECT_NE(moving, before) << "the content follows the selection as it moves";
    settle();
    EXPECT_NE(island.animationView().hostingLayer().model().contents, moving);
    EXPECT_TRUE(island.containsPointer(tile(0, 0)));
    // The lowest row lies beyond the trigger depth: the grace keeps the open island open.
    const auto last = SnapIslandLayout::actionRows()[2][0];
    EXPECT_EQ(update(tile(2, 0)), last);
    EXPECT_TRUE(island.isShown());
}

TEST_F(SnapIslandControllerTest, TheLowestRowDoesNotOpenAClosedIsland)
{
    update({720, 880});
    // Taken while the island is open, since the tile's place is derived from its frame. Its middle
    // is at y 712, below the trigger zone.
    const Point lowest = tile(2, 0);
    island.hide();
    settle();
    EXPECT_FALSE(island.isVisible());
    EXPECT_EQ(update(lowest), std::nullopt);
    EXPECT_FALSE(island.isShown());
}

TEST_F(SnapIslandControllerTest, WithoutNearNotchAnyPointOnTheDisplayOpensIt)
{
    EXPECT_EQ(update({10, 10}, false), std::nullopt);
    EXPECT_TRUE(island.isShown());
    // The corner lies on both maximum edges, which must count as part of the display.
    EXPECT_EQ(update({1440, 900}, false), std::nullopt) << "the top right corner is on the display";
    EXPECT_TRUE(island.isShown());
    EXPECT_EQ(update(tile(1, 1), false), SnapIslandLayout::actionRows()[1][1]);
}

TEST_F(SnapIslandControllerTest, OnlyNotchedDisplaysKeepsItClosedOnAPlainDisplay)
{
    EXPECT_EQ(update({720, 880}, true, true), std::nullopt);
    EXPECT_FALSE(island.isShown());
    EXPECT_FALSE(island.isVisible());
}

TEST_F(SnapIslandControllerTest, ANotchedDisplayGetsTheAttachedIslandUnlessTheSettingFloatsIt)
{
    // The second display spans x 1440 to 2952, so 2196 is its centre. At y 890 the pointer is in
    // the trigger zone of the attached island, which reaches down to 982 - 37 - 96 = 849, and also
    // in that of the floating one, which reaches 843.
    addSecondDisplay({.frame = {1440, 0, 1512, 982}, .menuBarHeight = 37, .notchHeight = 37, .notchWidth = 200});
    ASSERT_EQ(desktop.displays().screens().size(), 2);
    EXPECT_EQ(update({2196, 890}, true, true, 1), std::nullopt);
    EXPECT_TRUE(island.isShown());
    EXPECT_EQ(island.model().presentation(), (SnapIslandPresentation{200, 37, true}));
    EXPECT_EQ(island.frame().maxY(), island.displayFrame().maxY()) << "hangs from the top";

    configuration.attachesToNotch = false;
    // The display still passes the notched-only condition although the island now floats: the
    // display's notch decides, not the presentation in use.
    update({2196, 890}, true, true, 1);
    EXPECT_EQ(island.model().presentation(), SnapIslandPresentation::floating());
    const double visibleTop = island.displayFrame().maxY() - 37;
    EXPECT_EQ(island.frame().maxY(), visibleTop - 6) << "6 pt below the placement frame's top";
    EXPECT_EQ(island.frame().size, (Size{414, 190})) << "no connector";
}

TEST_F(SnapIslandControllerTest, MovesToAnotherDisplaysTriggerZoneWithoutANewReveal)
{
    addSecondDisplay({.frame = {1440, 0, 1440, 900}});
    update({720, 880});
    // Lets the first reveal end, so a reveal found after the move could only be a new one.
    settle();
    EXPECT_EQ(island.animationView().revealMask().animation("island.reveal"), nullptr);
    EXPECT_FALSE(island.suppressesEdgeSnap({2160, 880})) << "another display";

    update({2160, 880}, true, false, 1);
    EXPECT_TRUE(island.isShown());
    EXPECT_EQ(island.frame(), Rect(1440 + 513, 679, 414, 190));
    EXPECT_EQ(island.animationView().revealMask().animation("island.reveal"), nullptr) << "jumps, no reveal";
    EXPECT_TRUE(island.suppressesEdgeSnap({2160, 880}));
    EXPECT_FALSE(island.suppressesEdgeSnap({720, 880})) << "the first display no longer";

    // The island is open on the second display, so its grace does not apply here. At y 500 the
    // first display's trigger zone is missed as well.
    EXPECT_EQ(update({720, 500}), std::nullopt) << "another display outside its zone closes it";
    EXPECT_FALSE(island.isShown());
}

TEST_F(SnapIslandControllerTest, SuppressionReaches24PtAroundTheIsland)
{
    update({720, 880});
    const Rect f = island.frame();
    // These points are at y 689, below the trigger zone, so the grace alone decides.
    EXPECT_TRUE(island.suppressesEdgeSnap({f.maxX() + 20, f.minY() + 10}));
    EXPECT_FALSE(island.suppressesEdgeSnap({f.maxX() + 30, f.minY() + 10}));
    island.hide();
    // The pointer is in the trigger zone and the panel is still on screen, yet edge snapping is
    // free again once the hide has begun.
    EXPECT_FALSE(island.suppressesEdgeSnap({720, 880})) << "not while closing";
}

TEST_F(SnapIslandControllerTest, HideKeepsTheSelectionUntilTheCloseEndsAndAReopenDropsTheClose)
{
    update({720, 880});
    update(tile(0, 0));
    settle();
    island.hide();
    EXPECT_FALSE(island.isShown());
    EXPECT_TRUE(island.isVisible()) << "closing";
    EXPECT_TRUE(island.model().selectedAction()) << "highlighted while it closes";
    island.hide(); // twice: nothing
    // Less than the 0.3 s hide, so its completion is still pending when the island reopens. If it
    // survived, settling would order the open panel out and clear the selection.
    scheduler.advance(0.1);

    update({720, 880});
    EXPECT_TRUE(island.isShown());
    settle();
    EXPECT_TRUE(island.isVisible()) << "the dropped close never orders it out";

    island.hide();
    settle();
    EXPECT_FALSE(island.isVisible());
    EXPECT_EQ(island.model().selectedAction(), std::nullopt);
    // Asks the simulated window system too, so that the controller's own state is not the only
    // evidence that the window is gone.
    const auto record = overlays.record(island.panel().windowNumber()).value();
    EXPECT_FALSE(record.visible);
}

TEST_F(SnapIslandControllerTest, StopClosesAtOnceEvenWhileClosing)
{
    update({720, 880});
    update(tile(0, 0));
    island.hide();
    EXPECT_TRUE(island.isVisible()) << "closing";
    island.stop();
    EXPECT_FALSE(island.isVisible());
    EXPECT_EQ(island.model().selectedAction(), std::nullopt);
    island.stop();
    // Passes the time at which the interrupted hide would have completed, to show that nothing
    // follows after a stop.
    settle();
    EXPECT_FALSE(island.isVisible());
    // The operands run from left to right, so the update happens before the shown state is read.
    EXPECT_TRUE(update({720, 880}) == std::nullopt && island.isShown()) << "opens again afterwards";
}

TEST_F(SnapIslandControllerTest, ReduceMotionOpensAndClosesAtOnce)
{
    reduceMotion = true;
    update({720, 880});
    EXPECT_TRUE(island.isVisible());
    EXPECT_EQ(island.animationView().revealMask().animation("island.reveal"), nullptr);
    update(tile(0, 0));
    // Without an animation the whole close happens inside the call: the panel is ordered out and
    // the selection cleared without advancing the clock.
    island.hide();
    EXPECT_FALSE(island.isVisible()) << "ordered out at once";
    EXPECT_EQ(island.model().selectedAction(), std::nullopt);
}

} // namespace
