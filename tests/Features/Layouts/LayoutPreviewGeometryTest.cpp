/*
 * Checks the rectangles that LayoutPreviewGeometry::frame returns for a window action drawn in a
 * small area. The inset comes off all four sides first, and the divider then separates the parts
 * of what remains. Two tests compare exact frames; the last one covers the cases that give
 * std::nullopt, either because the action has no fixed frame or because the space can't be
 * divided.
 */
#include "Features/Layouts/LayoutPreviewGeometry.h"
#include "support/NumericValues.h"

#include <gtest/gtest.h>

#include <limits>

using namespace Vorazar;

namespace {

TEST(LayoutPreviewGeometryTest, FramesInAGlyphArea)
{
    // A 32 x 20 drawing area with inset 2 and divider 2: R = (2, 2, 28, 16).
    const Rect area(0, 0, 32, 20);
    struct Case {
        WindowAction action;
        Rect expected;
    };
    // Parts share what the dividers leave over: a half is (28 - 2) / 2 = 13, a third (28 - 4) / 3
    // = 8, a quarter (28 - 6) / 4 = 5.5. A wider part also covers the dividers inside it, so two
    // thirds are 8 + 2 + 8 = 18.
    const Case cases[] = {
        {WindowAction::leftHalf, {2, 2, 13, 16}},
        {WindowAction::rightHalf, {17, 2, 13, 16}},
        {WindowAction::topHalf, {2, 2, 28, 7}},
        {WindowAction::bottomHalf, {2, 11, 28, 7}},
        {WindowAction::maximize, {2, 2, 28, 16}},
        {WindowAction::bottomRight, {17, 11, 13, 7}},
        {WindowAction::leftThird, {2, 2, 8, 16}},
        {WindowAction::centerThird, {12, 2, 8, 16}},
        {WindowAction::rightThird, {22, 2, 8, 16}},
        {WindowAction::leftTwoThirds, {2, 2, 18, 16}},
        {WindowAction::centerTwoThirds, {7, 2, 18, 16}},
        {WindowAction::rightTwoThirds, {12, 2, 18, 16}},
        {WindowAction::leftQuarter, {2, 2, 5.5, 16}},
        {WindowAction::centerLeftQuarter, {9.5, 2, 5.5, 16}},
        {WindowAction::centerRightQuarter, {17, 2, 5.5, 16}},
        {WindowAction::rightQuarter, {24.5, 2, 5.5, 16}},
        {WindowAction::leftThreeQuarters, {2, 2, 20.5, 16}},
        {WindowAction::rightThreeQuarters, {9.5, 2, 20.5, 16}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(toString(c.action).toStdString());
        EXPECT_EQ(LayoutPreviewGeometry::frame(c.action, area, 2, 2), c.expected);
    }
}

TEST(LayoutPreviewGeometryTest, CenterHasNoSizeCap)
{
    // The real placement caps the centre at 960 x 720; a miniature keeps 0.72 x 0.78.
    EXPECT_EQ(LayoutPreviewGeometry::frame(WindowAction::center, Rect(0, 0, 1000, 800), 0, 0), Rect(140, 88, 720, 624));
    // 4000 * 0.72 = 2880 leaves 1120, half of it on each side, hence x = 560.
    EXPECT_EQ(LayoutPreviewGeometry::frame(WindowAction::center, Rect(0, 0, 4000, 3000), 0, 0),
              Rect(560, 330, 2880, 2340));
}

TEST(LayoutPreviewGeometryTest, NothingForActionsWithoutAFixedFrameOrUnusableSpace)
{
    const Rect area(0, 0, 32, 20);
    // frame and hasFixedWindowFrame must agree on each action; a mismatch is reported under the
    // action's name.
    for (const WindowAction action : allWindowActions) {
        SCOPED_TRACE(toString(action).toStdString());
        EXPECT_EQ(LayoutPreviewGeometry::frame(action, area, 2, 2).has_value(), hasFixedWindowFrame(action));
    }
    struct Case {
        const char *name;
        Rect rect;
        double inset;
        double divider;
    };
    // Both sides of R must exceed twice the divider, even though a left half is split in width
    // alone: 8 - 2 * 2 = 4 high is refused with divider 2. An inset of 10 leaves 20 - 2 * 10 = 0
    // in height.
    const Case cases[] = {
        {"R.width 4 is not wider than twice the divider", {0, 0, 4, 100}, 0, 2},
        {"R.height equal to twice the divider", {0, 0, 100, 8}, 2, 2},
        {"zero width", {0, 0, 0, 20}, 0, 0},
        {"negative height", {0, 0, 32, -20}, 0, 0},
        {"infinite width", {0, 0, infinite, 20}, 0, 0},
        {"NaN origin", {notANumber, 0, 32, 20}, 0, 0},
        {"negative inset", {0, 0, 32, 20}, -1, 2},
        {"NaN inset", {0, 0, 32, 20}, notANumber, 2},
        {"infinite inset", {0, 0, 32, 20}, infinite, 2},
        {"negative divider", {0, 0, 32, 20}, 2, -1},
        {"NaN divider", {0, 0, 32, 20}, 2, notANumber},
        {"inset eats the area", {0, 0, 32, 20}, 10, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LayoutPreviewGeometry::frame(WindowAction::leftHalf, c.rect, c.inset, c.divider), std::nullopt);
    }
}

} // namespace
