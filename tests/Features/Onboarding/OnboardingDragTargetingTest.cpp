/*
 * Checks where a drag in the onboarding practice would land: which display a point belongs to,
 * where the island lies and opens, and whether an edge zone or the island takes the drop. The main
 * call, target, weighs the point, the display whose island is open, the previous target and the
 * reach, and the tests vary these one after another. Stage coordinates start at the top left and
 * grow downwards, while the panel's own frame counts from the bottom. Demo points and screen
 * insets are checked against the same geometry.
 */
#include "Features/Onboarding/OnboardingDragTargeting.h"
#include "support/NumericValues.h"

#include <gtest/gtest.h>

using namespace Vorazar;

namespace {

// The main display 1440 × 900 with a 24-point menu bar; a second one 1280 × 800 beyond a
// 160-point gap on its right.
const OnboardingDisplay targetingMain{{0, 0, 1440, 900}, 24};
const OnboardingDisplay targetingSecond{{1600, 0, 1280, 800}, 24};

// Starts with all four switches on, so a test states just the setting it turns off.
struct TargetingOptions {
    bool edgeSnap = true;
    bool island = true;
    bool onlyNearNotch = true;
    bool anywhereWithOption = true;
    SnapIslandConfiguration islandConfiguration;
};

OnboardingDragTargeting makeTargeting(const TargetingOptions &options = {},
                                      QList<OnboardingDisplay> displays = {targetingMain, targetingSecond})
{
    // The four switches are plain bools passed by position, so a swapped pair would still compile.
    // The edge configuration is the default one, and the zone thresholds met in these tests come
    // from it.
    return OnboardingDragTargeting(std::move(displays), EdgeSnapConfiguration{}, options.islandConfiguration,
                                   options.edgeSnap, options.island, options.onlyNearNotch, options.anywhereWithOption);
}

} // namespace

TEST(OnboardingDragTargetingTest, APointBetweenDisplaysGoesToTheNearerOneAndTiesToTheFirst)
{
    const OnboardingDragTargeting targeting = makeTargeting();
    // A point inside no display goes by its distance to each frame. At x 1440 that is 0 to the
    // main display and 160 to the second, so the excluded edge still gives the main one. At (1700,
    // 850) it is 260 to the main display and 50 to the bottom of the second.
    const struct {
        Point point;
        qsizetype expected;
    } cases[] = {
        {{100, 100}, 0},  {{1700, 100}, 1}, {{1500, 400}, 0}, // 60 against 100
        {{1530, 400}, 1}, // 90 against 70
        {{1520, 400}, 0}, // 80 each: the first
        {{1440, 10}, 0}, // the right edge of the main display is outside it
        {{1700, 850}, 1}, // below the second display
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(toString(c.point).toStdString());
        EXPECT_EQ(targeting.display(c.point), c.expected);
    }
}

TEST(OnboardingDragTargetingTest, AnEmptyDisplayListIsOneEmptyDisplay)
{
    // An empty list is replaced by one default display, so primary() and index 0 have something to
    // refer to, however far away the point is.
    const OnboardingDragTargeting targeting = makeTargeting({}, {});
    ASSERT_EQ(targeting.displays.size(), 1);
    EXPECT_EQ(targeting.primary(), OnboardingDisplay{});
    for (Point point : {Point{0, 0}, Point{-500, 20}, Point{3000, 3000}})
        EXPECT_EQ(targeting.display(point), 0);
}

TEST(OnboardingDragTargetingTest, StageRectFlipsOnTheMainDisplayHeight)
{
    const OnboardingDragTargeting targeting = makeTargeting();
    // The rect's y counts from the bottom and the stage's from the top: 900 - (800 + 40) = 60. The
    // x and the size stay as they are.
    EXPECT_EQ(targeting.stageRect({100, 800, 50, 40}), Rect(100, 60, 50, 40));
    const Rect panel = targeting.islandPanelFrame(0);
    EXPECT_EQ(targeting.islandFrame(0), Rect(panel.minX(), 900 - panel.maxY(), panel.width(), panel.height()));
    EXPECT_EQ(targeting.islandFrame(0).minY(), 24 + 6) << "floating 6 points below the menu bar";
    EXPECT_DOUBLE_EQ(targeting.islandFrame(0).midX(), 720);
    EXPECT_EQ(targeting.islandFrame(7), targeting.islandFrame(0)) << "an unknown index is the main display";
}

TEST(OnboardingDragTargetingTest, TheTriggerSpotIsClampedAndReachesTheDisplayTop)
{
    // The width is held between 120 and 600 and the depth between 40 and 180. A value that is not
    // finite takes the fallback of 200 or 96 rather than the nearest bound, so an infinite width
    // gives 200 and not 600.
    const struct {
        double width;
        double depth;
        double expectedWidth;
        double expectedDepth;
    } cases[] = {
        {80, 10, 120, 40},
        {1000, 500, 600, 180},
        {notANumber, notANumber, 200, 96},
        {infinite, 60, 200, 60},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.width);
        TargetingOptions options;
        options.islandConfiguration.triggerWidth = c.width;
        options.islandConfiguration.triggerDepth = c.depth;
        // For the first case the spot starts at x 720 - 60 = 660 and is 120 wide and 30 + 40 = 70
        // high. Because it begins at y 0, a pointer pushed up against the screen's top edge is
        // still inside it.
        const Rect trigger = makeTargeting(options).islandTriggerFrame(0);
        // From the top of the display down to `depth` below the panel's top (30 points down).
        EXPECT_EQ(trigger, Rect(720 - c.expectedWidth / 2, 0, c.expectedWidth, 30 + c.expectedDepth));
    }
}

TEST(OnboardingDragTargetingTest, IslandOffGivesOnlyEdgeTargets)
{
    TargetingOptions options;
    options.island = false;
    const OnboardingDragTargeting targeting = makeTargeting(options);
    EXPECT_EQ(targeting.islandLessonDisplay(), std::nullopt);
    EXPECT_EQ(targeting.islandOpenDisplay({720, 40}, 0), std::nullopt);
    // Display 0 is passed as the open island although the island is switched off. The switch wins:
    // y 2 gives the top edge, and y 400 gives nothing.
    EXPECT_EQ(targeting.target({720, 2}, 0, std::nullopt, EdgeSnapReach::edges),
              OnboardingDropTarget::edge(EdgeSnapZone::top, WindowAction::maximize, 0, EdgeSnapReach::edges));
    EXPECT_EQ(targeting.target({720, 400}, 0, std::nullopt, EdgeSnapReach::edges), std::nullopt);

    QList<OnboardingDisplay> displays{targetingMain, targetingSecond};
    // The lesson moves on to a display that allows an island, so refusing it on the main one gives
    // index 1 instead of no lesson.
    displays[0].allowsIsland = false;
    EXPECT_EQ(makeTargeting({}, displays).islandLessonDisplay(), 1);
}

TEST(OnboardingDragTargetingTest, AwayFromTheNotchTheIslandOpensAnywhereButEdgesComeFirst)
{
    TargetingOptions options;
    options.onlyNearNotch = false;
    const OnboardingDragTargeting targeting = makeTargeting(options);
    EXPECT_EQ(targeting.islandOpenDisplay({300, 600}, std::nullopt), 0);
    EXPECT_EQ(targeting.target({300, 600}, 0, std::nullopt, EdgeSnapReach::edges),
              OnboardingDropTarget::island(std::nullopt, 0))
        << "released away from the tiles";
    // Edges are tried before the island: x 2 lies in the left zone, so the left half wins although
    // the island is open on this display.
    EXPECT_EQ(targeting.target({2, 500}, 0, std::nullopt, EdgeSnapReach::edges),
              OnboardingDropTarget::edge(EdgeSnapZone::left, WindowAction::leftHalf, 0, EdgeSnapReach::edges));
    // With no open island passed in, the display comes from the point itself: x 1700 lies on the
    // second one.
    EXPECT_EQ(targeting.target({1700, 400}, std::nullopt, std::nullopt, EdgeSnapReach::edges),
              OnboardingDropTarget::island(std::nullopt, 1));
}

TEST(OnboardingDragTargetingTest, TheIslandsGraceMarginHoldsEdgeSnapBackAtTheTopEdge)
{
    const OnboardingDragTargeting targeting = makeTargeting();
    const Rect island = targeting.islandFrame(0);
    // Beside the trigger spot, inside the panel's 24-point margin, within the top edge's threshold.
    const Point point{island.minX() - 10, 10};
    // Guards the setup: inside the trigger spot a closed island could open by itself, and the two
    // calls below would no longer differ by the margin alone.
    ASSERT_FALSE(targeting.islandTriggerFrame(0).contains(point));

    EXPECT_EQ(targeting.target(point, std::nullopt, std::nullopt, EdgeSnapReach::edges),
              OnboardingDropTarget::edge(EdgeSnapZone::top, WindowAction::maximize, 0, EdgeSnapReach::edges))
        << "a closed island has no margin";
    EXPECT_EQ(targeting.target(point, 0, std::nullopt, EdgeSnapReach::edges),
              OnboardingDropTarget::island(std::nullopt, 0));

    // A tile under the pointer: the island's own action.
    const auto tiles = targeting.islandTilesFrame({WindowAction::leftHalf}, 0);
    ASSERT_TRUE(tiles);
    const auto onTile = targeting.target(tiles->center(), 0, std::nullopt, EdgeSnapReach::edges);
    ASSERT_TRUE(onTile);
    EXPECT_EQ(onTile->action(), WindowAction::leftHalf);
    EXPECT_TRUE(onTile->isIsland());
    // An action without a tile has no frame, which is why the result is optional and is checked
    // before use above.
    EXPECT_EQ(targeting.islandTilesFrame({WindowAction::hideAll}, 0), std::nullopt);
}

TEST(OnboardingDragTargetingTest, HysteresisUsesOnlyAPreviousTargetOnAListedDisplay)
{
    const OnboardingDragTargeting targeting = makeTargeting();
    // At x 18 a fresh pointer is already outside the left zone, but a target held before is kept a
    // little further out. The three calls differ in the previous target alone.
    const Point justPastThreshold{18, 500};
    const auto left = OnboardingDropTarget::edge(EdgeSnapZone::left, WindowAction::leftHalf, 0, EdgeSnapReach::edges);
    auto stale = left;
    // Index 5 is not in the list of two displays. Such a target has to count as none, both to
    // avoid a lookup past the end and to keep the wider band from holding it.
    stale.display = 5;

    EXPECT_EQ(targeting.target(justPastThreshold, std::nullopt, std::nullopt, EdgeSnapReach::edges), std::nullopt);
    EXPECT_EQ(targeting.target(justPastThreshold, std::nullopt, left, EdgeSnapReach::edges), left);
    EXPECT_EQ(targeting.target(justPastThreshold, std::nullopt, stale, EdgeSnapReach::edges), std::nullopt);
}

TEST(OnboardingDragTargetingTest, TheWholeDisplayReachNeedsItsSetting)
{
    // The point is 340 from the right edge and 400 from the bottom, too far in for an edge zone,
    // so a target here can come from the whole-display reach alone.
    const Point insideRightHalf{1100, 500};
    TargetingOptions off;
    off.anywhereWithOption = false;
    EXPECT_EQ(makeTargeting(off).target(insideRightHalf, std::nullopt, std::nullopt, EdgeSnapReach::display),
              std::nullopt);
    const auto reached = makeTargeting().target(insideRightHalf, std::nullopt, std::nullopt, EdgeSnapReach::display);
    ASSERT_TRUE(reached);
    EXPECT_EQ(reached->reach, EdgeSnapReach::display);
    EXPECT_EQ(reached->action(), WindowAction::rightHalf);
}

TEST(OnboardingDragTargetingTest, DemoPointsLieJustInsideTheZones)
{
    const OnboardingDragTargeting targeting = makeTargeting();
    for (EdgeSnapZone zone : {EdgeSnapZone::left, EdgeSnapZone::right, EdgeSnapZone::bottom, EdgeSnapZone::topLeft,
                              EdgeSnapZone::topRight, EdgeSnapZone::bottomLeft, EdgeSnapZone::bottomRight}) {
        SCOPED_TRACE(toString(zone).toStdString());
        const Point point = OnboardingDragTargeting::demoPoint(zone, targetingMain);
        // No previous target is given, so the demo point has to lie within the plain threshold and
        // cannot lean on hysteresis.
        const auto target = targeting.target(point, std::nullopt, std::nullopt, EdgeSnapReach::edges);
        ASSERT_TRUE(target);
        EXPECT_EQ(target->zone, zone);
        const Point inside = OnboardingDragTargeting::demoPointReachingFromInside(zone, targetingMain);
        const auto reached = targeting.target(inside, std::nullopt, std::nullopt, EdgeSnapReach::display);
        // The bottom zone is exempt: its inside point need not give a target. For the other six
        // the display is checked, not the zone.
        if (zone != EdgeSnapZone::bottom) {
            ASSERT_TRUE(reached);
            EXPECT_EQ(reached->display, 0);
        }
    }
}

TEST(OnboardingDragTargetingTest, ScreenInsetsComeFromTheVisibleFrame)
{
    // These frames count y from the bottom: the visible one ends at 876 of 900, which leaves 24 at
    // the top, and 60 + 1380 = 1440 leaves nothing on the right.
    const OnboardingScreenInsets insets({0, 0, 1440, 900}, {60, 0, 1380, 876});
    EXPECT_EQ(insets.top, 24);
    EXPECT_EQ(insets.left, 60);
    EXPECT_EQ(insets.bottom, 0);
    EXPECT_EQ(insets.right, 0);
    // The insets apply to whatever rect is given: x is 1440 + 60 = 1500, the width 100 - 60 = 40
    // and the height 100 - 24 = 76.
    EXPECT_EQ(insets.visibleFrame({1440, 0, 100, 100}), Rect(1500, 0, 40, 76));
    // A visible frame that sticks out of its screen would give negative insets; they are held at
    // 0.
    EXPECT_EQ(OnboardingScreenInsets({0, 0, 100, 100}, {-10, -10, 200, 200}), OnboardingScreenInsets{});
    // Insets larger than the rect leave a size of 0, since 30 - 60 and 10 - 24 would both be
    // negative; x still moves by 60.
    EXPECT_EQ(insets.visibleFrame({0, 0, 30, 10}), Rect(60, 0, 0, 0));
}
