/*
 * Drives the practice model of edge snapping: a gesture in map points goes through dragChanged and
 * dragEnded, and the tests read back the running drag, the window and the returned zone. The model
 * keeps two things apart, a window that is floating or snapped and an optional drag whose target
 * follows the pointer. Held modifiers change the reach and so can retarget a running drag without
 * a movement. Settings travel with the calls, so a gesture has to be given the same ones from its
 * first movement to its end. Pointers are in map points, window frames in display points.
 */
#include "Features/EdgeSnap/Settings/SnapZonePractice.h"
#include "Platform/ModifierFlags.h"

#include <gtest/gtest.h>

using namespace Vorazar;

namespace {

// The 400 x 250 map of the wide page: 1440 display points to 400 map points.
constexpr double practiceMapWidth = 400;
// Display points times this give map points, so a movement of 10 on the map is 10 / (400 / 1440) =
// 36 on the display.
constexpr double practiceScale = practiceMapWidth / 1440;

SnapZonePracticeSettings practiceSettings(bool anywhereWithOption = true, bool restoresSize = true)
{
    SnapZonePracticeSettings settings;
    settings.anywhereWithOption = anywhereWithOption;
    settings.restoresSizeOnDragAway = restoresSize;
    return settings;
}

// A whole gesture from `from` to `to` (map points) with a single movement.
std::optional<EdgeSnapZone> practiceDragAndDrop(SnapZonePractice &practice, Point from, Point to,
                                                const SnapZonePracticeSettings &settings)
{
    // The translation is measured from the press, so the movement and the drop carry the same
    // value. The drop returns the zone it snapped to, or nullopt after a free drop.
    const Size translation{to.x - from.x, to.y - from.y};
    practice.dragChanged(to, from, translation, settings);
    return practice.dragEnded(to, translation, settings);
}

} // namespace

TEST(SnapZonePractice, DropsSnapWhereTheResolverSays)
{
    struct Case {
        const char *name;
        Point to;
        std::optional<EdgeSnapZone> zone;
        WindowAction action;
    };
    const Case cases[] = {
        {"past the map's left edge keeps the edge", {-80, 125}, EdgeSnapZone::left, WindowAction::leftHalf},
        {"against the top", {200, -30}, EdgeSnapZone::top, WindowAction::maximize},
        {"a corner the page may not list", {410, 260}, EdgeSnapZone::bottomRight, WindowAction::bottomRight},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a new model, since a window left snapped would be the start of the next
        // drag.
        SnapZonePractice practice(practiceMapWidth);
        const auto settings = practiceSettings();
        EXPECT_EQ(practiceDragAndDrop(practice, {200, 100}, c.to, settings), c.zone);
        EXPECT_FALSE(practice.drag());
        EXPECT_EQ(practice.window().kind, SnapZonePracticeWindow::Kind::snapped);
        EXPECT_EQ(practice.window().action, c.action);
        EXPECT_EQ(practice.windowDescription(), "Snapped to " + title(c.action));
    }
}

TEST(SnapZonePractice, AFreeDropFloatsExactlyWhereDragged)
{
    SnapZonePractice practice(practiceMapWidth);
    const auto settings = practiceSettings();
    EXPECT_EQ(practiceDragAndDrop(practice, {200, 100}, {210, 120}, settings), std::nullopt);
    // 10 and 20 map points are 36 and 72 display points. The numbers below check the helper
    // independently: the default origin (330, 170) moves to (366, 242).
    const Rect expected =
        EdgeSnapPlaygroundGeometry::dragged(SnapZonePractice::defaultFloatingFrame, {10, 20}, practiceScale);
    EXPECT_EQ(practice.window(), SnapZonePracticeWindow::floating(expected));
    EXPECT_NEAR(practice.window().frame.minX(), 366, 1e-9);
    EXPECT_NEAR(practice.window().frame.minY(), 242, 1e-9);
    EXPECT_EQ(practice.windowDescription(), "Floating");

    // Far to the left and up it stays partly on the display and under the menu bar.
    practiceDragAndDrop(practice, {200, 100}, {-300, -20}, settings);
    // 54 map points, 194.4 on the display, of the 780 wide window stay visible, so its left edge
    // stops at -585.6. The drop's result is ignored: only the frame is checked here, not whether
    // the window snapped.
    EXPECT_NEAR(practice.window().frame.minX(), 54 / practiceScale - 780, 1e-9);
    EXPECT_DOUBLE_EQ(practice.window().frame.minY(), 24);
}

TEST(SnapZonePractice, ModifiersRetargetARunningDrag)
{
    // Well inside the map, left of the middle: no edge is near.
    const Point inside{100, 125};
    SnapZonePractice practice(practiceMapWidth);
    const auto settings = practiceSettings(true);
    practice.dragChanged(inside, {200, 100}, {-100, 25}, settings);
    ASSERT_TRUE(practice.drag());
    EXPECT_EQ(practice.drag()->target, std::nullopt);

    // The return value tells whether the drag's target changed, here from nullopt to left. No
    // movement is sent, so the target has to be resolved again from the pointer position the model
    // already has.
    EXPECT_TRUE(practice.setHeldModifiers(ModifierFlag::option, settings));
    EXPECT_EQ(practice.reach(settings), EdgeSnapReach::display);
    ASSERT_TRUE(practice.drag()->target);
    EXPECT_EQ(practice.drag()->target->reach, EdgeSnapReach::display);
    EXPECT_EQ(practice.drag()->target->zone, EdgeSnapZone::left);

    // Shift together with Option brings the reach back to the edges, and this inner point loses
    // its target.
    EXPECT_TRUE(practice.setHeldModifiers(ModifierFlag::option | ModifierFlag::shift, settings));
    EXPECT_EQ(practice.reach(settings), EdgeSnapReach::edges);
    EXPECT_EQ(practice.drag()->target, std::nullopt);
    // Letting go of Option while Shift stays down leaves the target at nullopt, hence false.
    EXPECT_FALSE(practice.setHeldModifiers(ModifierFlag::shift, settings));

    // With the setting off Alt changes nothing.
    SnapZonePractice plain(practiceMapWidth);
    const auto off = practiceSettings(false);
    plain.dragChanged(inside, {200, 100}, {-100, 25}, off);
    EXPECT_FALSE(plain.setHeldModifiers(ModifierFlag::option, off));
    EXPECT_EQ(plain.reach(off), EdgeSnapReach::edges);
    EXPECT_EQ(plain.drag()->target, std::nullopt);
    // Without a drag a modifier only changes the reach.
    SnapZonePractice idle(practiceMapWidth);
    EXPECT_FALSE(idle.setHeldModifiers(ModifierFlag::option, settings));
    EXPECT_FALSE(idle.drag());
}

TEST(SnapZonePractice, GrabbingASnappedWindowRestoresItsSizeOnlyWhenAsked)
{
    const Rect before = SnapZonePractice::defaultFloatingFrame;
    const Point grab{100, 50}; // display (360, 180), the middle of the left half
    for (const bool restores : {true, false}) {
        SCOPED_TRACE(restores);
        SnapZonePractice practice(practiceMapWidth);
        practice.setWindow(SnapZonePracticeWindow::snapped(WindowAction::leftHalf, before));
        const auto settings = practiceSettings(true, restores);
        const Rect resting = practice.restingFrame(settings);
        // The left half of a 1440 x 900 display below a 24 point bar: 900 - 24 = 876.
        EXPECT_EQ(resting, Rect(0, 24, 720, 876));
        practice.dragChanged({100.5, 50.5}, grab, {0.5, 0.5}, settings);
        ASSERT_TRUE(practice.drag());
        // The restored 780 x 520 frame is centred on the grab, 360 - 780 / 2 = -30, and keeps the
        // resting top of 24. Without restoring, the drag starts from the snapped frame as it is.
        const Rect expectedStart = restores ? Rect(360 - 390, 24, 780, 520) : resting;
        EXPECT_EQ(practice.drag()->start, expectedStart);
        EXPECT_EQ(practice.drag()->frame.size, expectedStart.size);
    }
}

TEST(SnapZonePractice, ButtonsAndALostGrab)
{
    SnapZonePractice practice(practiceMapWidth);
    const auto settings = practiceSettings();
    const std::optional<EdgeSnapResolver::Resolution> leftEdge =
        EdgeSnapResolver::Resolution{EdgeSnapZone::left, WindowAction::leftHalf};
    EXPECT_FALSE(practice.canFloat()); // at the default frame after start-up
    EXPECT_FALSE(practice.canTry(std::nullopt));
    EXPECT_TRUE(practice.canTry(leftEdge));

    practice.trySelectedZone(leftEdge, settings);
    // The snapped window still carries the floating frame it had before, which floatWindow()
    // brings back at the end.
    EXPECT_EQ(practice.window(),
              SnapZonePracticeWindow::snapped(WindowAction::leftHalf, SnapZonePractice::defaultFloatingFrame));
    EXPECT_TRUE(practice.canFloat());

    // While a drag runs both are disabled; a lost grab ends it without a drop.
    practice.dragChanged({50, 100}, {50, 100}, {3, 0}, settings);
    EXPECT_FALSE(practice.canFloat());
    EXPECT_FALSE(practice.canTry(leftEdge));
    practice.cancelDrag();
    EXPECT_FALSE(practice.drag());
    EXPECT_EQ(practice.window().action, WindowAction::leftHalf);
    EXPECT_EQ(practice.dragEnded({0, 0}, {0, 0}, settings), std::nullopt); // a late end changes nothing
    EXPECT_EQ(practice.window().action, WindowAction::leftHalf);
    EXPECT_TRUE(practice.canFloat());

    practice.floatWindow();
    EXPECT_EQ(practice.window(), SnapZonePracticeWindow::floating(SnapZonePractice::defaultFloatingFrame));
    EXPECT_FALSE(practice.canFloat());
}
