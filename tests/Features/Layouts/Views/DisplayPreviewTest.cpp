/*
 * Checks the two animated previews through both their static geometry and their live widgets. For
 * DisplayPreview, windowFrames turns content, a drawing area and an already scaled gap into window
 * rectangles, and the widget then paints them and springs between them. For
 * WorkspaceActionPreview, scene gives displays and windows for a progress from 0 to 1, which the
 * widget plays when shown. Time comes from a VirtualScheduler, so animations move only when a test
 * advances it.
 */
#include "Features/Layouts/Views/DisplayPreview.h"
#include "Features/Layouts/Views/WorkspaceActionPreview.h"
#include "Shared/VirtualScheduler.h"

#include <gtest/gtest.h>

#include <QImage>

#include <limits>

using namespace Vorazar;

namespace {

// Compares with a small tolerance, since scaled values such as 3.2 and 4.8 have no exact binary
// form.
void expectRect(const QRectF &actual, const QRectF &expected)
{
    EXPECT_NEAR(actual.x(), expected.x(), 1e-9);
    EXPECT_NEAR(actual.y(), expected.y(), 1e-9);
    EXPECT_NEAR(actual.width(), expected.width(), 1e-9);
    EXPECT_NEAR(actual.height(), expected.height(), 1e-9);
}

TEST(DisplayPreviewTest, MenuBarAndGapScaleFromA1440PointDisplay)
{
    // At 288 wide the scale is 288 / 1440 = 0.2, so a gap of 16 becomes 3.2. Negative and NaN gaps
    // count as zero.
    const QRectF wide(0, 0, 288, 180);
    EXPECT_DOUBLE_EQ(DisplayPreview::menuBarHeight(wide), 4.8);
    EXPECT_DOUBLE_EQ(DisplayPreview::menuBarHeight(QRectF(0, 0, 100, 62.5)), 4) << "at least 4";
    EXPECT_DOUBLE_EQ(DisplayPreview::scaledGap(288, 16), 3.2);
    EXPECT_EQ(DisplayPreview::scaledGap(288, -8), 0);
    EXPECT_EQ(DisplayPreview::scaledGap(288, std::numeric_limits<double>::quiet_NaN()), 0);

    // Margin 3.2 below the menu bar and around, neighbours 1.6 apart.
    const auto columns =
        DisplayPreview::windowFrames(DisplayPreview::tiling(WindowTilingArrangement::columns, 2), wide, 3.2);
    ASSERT_EQ(columns.size(), 2);
    // The top is 4.8 + 3.2 = 8 and the height 180 - 8 - 3.2 = 168.8. Each width is (288 - 2 * 3.2
    // - 1.6) / 2 = 140, so the second column starts at 3.2 + 140 + 1.6 = 144.8.
    expectRect(columns[0], QRectF(3.2, 8, 140, 168.8));
    expectRect(columns[1], QRectF(144.8, 8, 140, 168.8));

    // No gap: the area right below the menu bar, no divider.
    const auto left = DisplayPreview::windowFrames(DisplayPreview::layout(WindowAction::leftHalf), wide, 0);
    ASSERT_EQ(left.size(), 1);
    expectRect(left[0], QRectF(0, 4.8, 144, 175.2));

    const auto grid = DisplayPreview::windowFrames(DisplayPreview::tiling(WindowTilingArrangement::grid, 4), wide, 0);
    EXPECT_EQ(grid.size(), 4);
    EXPECT_TRUE(
        DisplayPreview::windowFrames(DisplayPreview::tiling(WindowTilingArrangement::grid, 0), wide, 0).isEmpty());
    // No content, or an action that places no window, gives an empty list.
    EXPECT_TRUE(DisplayPreview::windowFrames(std::nullopt, wide, 3.2).isEmpty());
    EXPECT_TRUE(DisplayPreview::windowFrames(DisplayPreview::layout(WindowAction::hideAll), wide, 3.2).isEmpty());
    // The menu bar takes its minimum of 4 from the height of 12, and two margins of 6 need more
    // than the 8 that remain.
    EXPECT_TRUE(
        DisplayPreview::windowFrames(DisplayPreview::layout(WindowAction::leftHalf), QRectF(0, 0, 20, 12), 6).isEmpty())
        << "no room left after the margin";
}

TEST(DisplayPreviewTest, DrawsTheDesktopGradientMenuBarAndWindows)
{
    VirtualScheduler scheduler;
    DisplayPreview preview(scheduler, DisplayPreview::layout(WindowAction::rightHalf), 16, 180);
    preview.resize(400, 180);
    // The width is 180 * 1.6 = 288, and (400 - 288) / 2 = 56 is left free on each side.
    EXPECT_EQ(preview.drawingRect(), QRectF(56, 0, 288, 180)) << "1.6 wide, centred";
    QImage image(preview.size(), QImage::Format_ARGB32_Premultiplied);
    // Starting from transparent, and rendering without the window background flag, keeps the area
    // outside the drawing at alpha 0, which a check below relies on.
    image.fill(Qt::transparent);
    preview.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);

    // Allows 4 steps of 255 per channel, because the sampled rows lie near the ends of the
    // gradient and not exactly on them.
    const auto near = [](QColor actual, QColor expected) {
        return qAbs(actual.red() - expected.red()) <= 4 && qAbs(actual.green() - expected.green()) <= 4
            && qAbs(actual.blue() - expected.blue()) <= 4;
    };
    // Desktop near the top (below the bar) and at the bottom, on the left where no window is.
    EXPECT_TRUE(near(image.pixelColor(120, 8), QColor::fromRgbF(0.36f, 0.42f, 0.56f)))
        << image.pixelColor(120, 8).name().toStdString();
    EXPECT_TRUE(near(image.pixelColor(120, 178), QColor::fromRgbF(0.24f, 0.28f, 0.40f)))
        << image.pixelColor(120, 178).name().toStdString();
    // The menu bar darkens the top 4.8 points.
    EXPECT_LT(image.pixelColor(120, 2).blue(), image.pixelColor(120, 8).blue());
    EXPECT_EQ(qAlpha(image.pixel(30, 90)), 0) << "outside the drawing";
    // A window in the right half: its background differs from the desktop.
    EXPECT_FALSE(near(image.pixelColor(270, 100), image.pixelColor(120, 100)));
}

TEST(DisplayPreviewTest, WindowsMoveWithASpringOrJumpUnderReducedMotion)
{
    VirtualScheduler scheduler;
    DisplayPreview preview(scheduler, DisplayPreview::layout(WindowAction::leftHalf), 0, 180);
    // Exactly 1.6 wide, so the drawing fills the widget and its frames can be compared with those
    // for a 288 by 180 rectangle.
    preview.resize(288, 180);
    const QRectF left = preview.presentedFrames().value(0);
    preview.setContent(DisplayPreview::layout(WindowAction::rightHalf));
    const QRectF right = DisplayPreview::windowFrames(preview.content(), QRectF(0, 0, 288, 180), 0).value(0);
    EXPECT_EQ(preview.presentedFrames().value(0), left) << "the one window starts where it was";
    // Long enough to leave the start but not to arrive, so the window must be strictly between the
    // two places.
    scheduler.advance(0.05);
    const double middle = preview.presentedFrames().value(0).x();
    EXPECT_GT(middle, left.x());
    EXPECT_LT(middle, right.x());
    scheduler.advance(1);
    EXPECT_FALSE(preview.isAnimating());
    EXPECT_EQ(preview.presentedFrames().value(0), right);

    preview.setReduceMotion(true);
    // The widget takes the unscaled gap: 40 * 0.2 = 8, the value passed to windowFrames below.
    // With reduced motion the new frames apply at once, without advancing the scheduler.
    preview.setGap(40);
    EXPECT_FALSE(preview.isAnimating());
    EXPECT_EQ(preview.presentedFrames().value(0),
              DisplayPreview::windowFrames(preview.content(), QRectF(0, 0, 288, 180), 8).value(0));
}

TEST(WorkspaceActionPreviewTest, WindowsSlideOrFade)
{
    const QSizeF size(310, 132);
    const double w = 150; // (310 - 10) / 2
    const auto next0 = WorkspaceActionPreview::scene(WindowAction::nextDisplay, size, 0);
    ASSERT_EQ(next0.displays.size(), 2);
    ASSERT_EQ(next0.windows.size(), 1);
    // The window starts 0.22 of a display's width in, at 33. At progress 1 it has moved by one
    // display and the space between, to 150 + 10 + 33 = 193; previousDisplay begins there instead.
    EXPECT_DOUBLE_EQ(next0.windows[0].frame.x(), 0.22 * w);
    EXPECT_DOUBLE_EQ(next0.displays[1].x(), w + 10);
    const auto next1 = WorkspaceActionPreview::scene(WindowAction::nextDisplay, size, 1);
    EXPECT_DOUBLE_EQ(next1.windows[0].frame.x(), w + 10 + 0.22 * w) << "same place on the right display";
    EXPECT_DOUBLE_EQ(WorkspaceActionPreview::scene(WindowAction::previousDisplay, size, 0).windows[0].frame.x(),
                     w + 10 + 0.22 * w);

    // Hiding ends with the windows fully faded and shrunk to 0.85, but still in the list, so the
    // count stays at three.
    const auto hideAll = WorkspaceActionPreview::scene(WindowAction::hideAll, size, 1);
    ASSERT_EQ(hideAll.displays.size(), 1);
    ASSERT_EQ(hideAll.windows.size(), 3);
    for (const auto &window : hideAll.windows) {
        EXPECT_DOUBLE_EQ(window.opacity, 0);
        EXPECT_DOUBLE_EQ(window.scale, 0.85);
    }
    const auto hideOthers = WorkspaceActionPreview::scene(WindowAction::hideOthers, size, 1);
    EXPECT_DOUBLE_EQ(hideOthers.windows[0].opacity, 0);
    EXPECT_DOUBLE_EQ(hideOthers.windows[1].scale, 0.85);
    // Windows are listed back to front, so the last one is the front window that hideOthers
    // spares.
    EXPECT_DOUBLE_EQ(hideOthers.windows[2].opacity, 1) << "the front window stays";
    EXPECT_DOUBLE_EQ(hideOthers.windows[2].scale, 1);
    const auto hideAll0 = WorkspaceActionPreview::scene(WindowAction::hideAll, size, 0);
    EXPECT_DOUBLE_EQ(hideAll0.windows[1].opacity, 1);
    EXPECT_DOUBLE_EQ(hideAll0.windows[1].scale, 1);

    // Any other action: three still cascaded windows.
    const auto still = WorkspaceActionPreview::scene(WindowAction::leftHalf, size, 0.3);
    ASSERT_EQ(still.windows.size(), 3);
    // With a single display the offsets are fractions of the full width: 310 * 0.32 = 99.2.
    EXPECT_DOUBLE_EQ(still.windows[2].frame.x(), 310 * (0.08 + 0.24));
    EXPECT_DOUBLE_EQ(still.windows[2].opacity, 1);
}

TEST(WorkspaceActionPreviewTest, PlaysOnShowAndRestartsPerAction)
{
    VirtualScheduler scheduler;
    WorkspaceActionPreview preview(scheduler, WindowAction::hideAll);
    EXPECT_EQ(preview.height(), 132);
    preview.resize(310, 132);
    preview.show();
    // Showing starts the animation, but progress stays at 0 until the scheduler is advanced.
    EXPECT_DOUBLE_EQ(preview.progress(), 0);
    scheduler.advance(0.1);
    EXPECT_GT(preview.progress(), 0);
    scheduler.advance(1);
    EXPECT_DOUBLE_EQ(preview.progress(), 1);
    preview.setAction(WindowAction::nextDisplay);
    EXPECT_DOUBLE_EQ(preview.progress(), 0) << "a new action starts over";

    // Turning on reduced motion in the middle of a run jumps to the final state.
    preview.setReduceMotion(true);
    EXPECT_DOUBLE_EQ(preview.progress(), 1);
    preview.setAction(WindowAction::hideOthers);
    EXPECT_DOUBLE_EQ(preview.progress(), 1) << "never animates under reduced motion";
    EXPECT_FALSE(preview.isAnimating());
}

} // namespace
