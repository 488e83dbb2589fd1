/*
 * Checks the geometry behind the drawn feature examples: the gesture windows, the Mission Control
 * cards and the scaled thumbnails. These are plain calculations from a width, an index and a
 * progress or opacity, so the tests compare numbers and draw nothing. Widths too small for the
 * content are covered as well, since sizes must stop at zero there and not turn negative.
 */
#include "Features/Settings/FeatureExampleGeometry.h"

#include <gtest/gtest.h>

using namespace Vorazar;

namespace {

// Compares field by field, so a failure names the part that differs. Positions, scale and opacity
// come from floating-point arithmetic and get a small tolerance; the stacking order must match
// exactly.
void expectPoseNear(const GestureExampleWindowPose &actual, const GestureExampleWindowPose &expected)
{
    EXPECT_NEAR(actual.scale, expected.scale, 1e-9);
    EXPECT_NEAR(actual.opacity, expected.opacity, 1e-9);
    EXPECT_NEAR(actual.origin.x, expected.origin.x, 1e-9);
    EXPECT_NEAR(actual.origin.y, expected.origin.y, 1e-9);
    EXPECT_EQ(actual.zOrder, expected.zOrder);
}

TEST(GestureExampleGeometry, PosesAtHalfAndEndInBothVariants)
{
    // W 376: resting origins (12, 18), (105, 42), (198, 66).
    const struct {
        // Names the case in the trace, since a failure is otherwise reported at a line inside
        // expectPoseNear.
        const char *why;
        bool isShake;
        int index;
        double progress;
        GestureExampleWindowPose expected;
    } cases[] = {
        {"shake, start", true, 0, 0, {1, 1, {12, 18}, 2}},
        {"shake, half: back at rest", true, 0, 0.5, {1, 1, {12, 18}, 2}},
        {"shake, a sixth: a quarter swing right", true, 0, 1.0 / 12, {1, 1, {22, 18}, 2}},
        {"shake, end", true, 0, 1, {1, 1, {12, 18}, 2}},
        {"shake, other at half", true, 1, 0.5, {1, 0.5, {105, 42}, 1}},
        {"shake, other at end", true, 2, 1, {1, 0, {198, 66}, 1}},
        {"flick, notes at half", false, 0, 0.5, {0.55, 0.5, {(12 + 100) / 2.0, (18 + 145) / 2.0}, 2}},
        {"flick, notes at end", false, 0, 1, {0.1, 0, {100, 145}, 2}},
        {"flick, second notes at end", false, 1, 1, {0.1, 0, {100, 145}, 1}},
        {"flick, file manager stays", false, 2, 1, {1, 1, {198, 66}, 1}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        expectPoseNear(GestureExampleGeometry::pose(c.isShake, c.index, c.progress, 376), c.expected);
    }
}

// The origin is that of the window at full size, 176 by 132, so adding half of each gives its
// centre. At width 376 the end origin (100, 145) gives (188, 211), the middle of the desktop's
// width, and both flicked windows must meet there.
TEST(GestureExampleGeometry, FlickedWindowsEndCentredOnThePanelButton)
{
    for (double width : {376.0, 190.0}) {
        const Point label = GestureExampleGeometry::dockLabelCenter(width);
        for (int index : {0, 1}) {
            const auto pose = GestureExampleGeometry::pose(false, index, 1, width);
            EXPECT_NEAR(pose.origin.x + 88, label.x, 1e-9) << width;
            EXPECT_NEAR(pose.origin.y + 66, label.y, 1e-9) << width;
        }
    }
}

// The width follows the space offered up to 376 and never falls below 0. The horizontal step
// between windows shrinks along with it, from 93 at width 376 to 0 at 190.
TEST(GestureExampleGeometry, DesktopWidthAndCascade)
{
    EXPECT_EQ(GestureExampleGeometry::desktopWidth(800), 376);
    EXPECT_EQ(GestureExampleGeometry::desktopWidth(376), 376);
    EXPECT_EQ(GestureExampleGeometry::desktopWidth(190), 190);
    EXPECT_EQ(GestureExampleGeometry::desktopWidth(-5), 0);
    // At W 190 the cascade closes up: every window starts at x 12.
    for (int index : {0, 1, 2})
        EXPECT_EQ(GestureExampleGeometry::restingOrigin(index, 190).x, 12);
    EXPECT_EQ(GestureExampleGeometry::restingOrigin(2, 376), (Point{198, 66}));
}

// Three cards share the width with two gaps and two smallest margins of 18 each, 72 in all. At 372
// that leaves 300, or 100 a card. At 900 the cards stay at their limit of 190, and the spare room
// goes to the margins: (900 - 570 - 36) / 2 = 147. Below 72 the card width stops at 0, while the
// margin goes on shrinking and reaches -18 at width 0.
TEST(MissionControlSceneMetrics, CardsByPictureWidth)
{
    const struct {
        double width;
        double cardWidth;
        double leftMargin;
    } cases[] = {
        {642, 190, 18}, {900, 190, 147}, {372, 100, 18}, {72, 0, 18}, {40, 0, 2}, {0, 0, -18},
    };
    for (const auto &c : cases) {
        const MissionControlSceneMetrics metrics(c.width);
        EXPECT_NEAR(metrics.cardWidth, c.cardWidth, 1e-9) << c.width;
        EXPECT_NEAR(metrics.cardHeight, 280 * c.cardWidth / 440, 1e-9) << c.width;
        EXPECT_NEAR(metrics.leftMargin, c.leftMargin, 1e-9) << c.width;
    }
    const MissionControlSceneMetrics wide(642);
    // With a margin of 18 and cards of 190, the first centre is 18 + 95 = 113, and each next one
    // lies 190 + 18 = 208 further right.
    EXPECT_EQ(wide.cardCenter(0), (Point{113, 130}));
    EXPECT_EQ(wide.cardCenter(1), (Point{321, 144}));
    EXPECT_EQ(wide.cardCenter(2), (Point{529, 130}));
    // At progress 0 the pointer's place depends on the picture's width; at progress 1 it depends
    // on the first card, 0.62 of the way across it.
    EXPECT_NEAR(wide.pointerCenter(0).x, 0.52 * 642, 1e-9);
    EXPECT_EQ(wide.pointerCenter(0).y, 210);
    EXPECT_NEAR(wide.pointerCenter(1).x, 18 + 0.62 * 190, 1e-9);
    EXPECT_EQ(wide.pointerCenter(1).y, 130);
}

// Closing affects card 0 alone, quitting affects cards 0 and 1, and card 2 stays in both. The last
// argument runs from 1 for open to 0 for gone, where an affected card is fully transparent and
// shrunk to 0.9.
TEST(MissionControlExampleGeometry, CardsEachScenarioAffects)
{
    using namespace MissionControlExampleGeometry;
    const struct {
        int index;
        bool quitsApp;
        bool affected;
    } cases[] = {
        {0, false, true}, {1, false, false}, {2, false, false}, {0, true, true}, {1, true, true}, {2, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "card " << c.index << " quits " << c.quitsApp);
        EXPECT_EQ(cardIsAffected(c.index, c.quitsApp), c.affected);
        EXPECT_EQ(cardOpacity(c.index, c.quitsApp, 0), c.affected ? 0 : 1);
        EXPECT_NEAR(cardScale(c.index, c.quitsApp, 0), c.affected ? 0.9 : 1, 1e-9);
        EXPECT_EQ(cardScale(c.index, c.quitsApp, 1), 1);
    }
}

// The full-size example is 440 by 280. For 220 by 160 the ratios are 0.5 and about 0.57, and the
// smaller one wins, so nothing is cut off or stretched. A zero or negative width gives 0 and not a
// negative scale.
TEST(SettingsExampleThumbnailGeometry, ScalesUniformlyToTheSmallerRatio)
{
    EXPECT_EQ(SettingsExampleThumbnailGeometry::scale({220, 160}), 0.5); // 140 high: bottom 20 empty
    EXPECT_EQ(SettingsExampleThumbnailGeometry::scale({440, 280}), 1);
    EXPECT_NEAR(SettingsExampleThumbnailGeometry::scale({176, 132}), 0.4, 1e-12);
    EXPECT_EQ(SettingsExampleThumbnailGeometry::scale({0, 100}), 0);
    EXPECT_EQ(SettingsExampleThumbnailGeometry::scale({-10, 100}), 0);
}

} // namespace
