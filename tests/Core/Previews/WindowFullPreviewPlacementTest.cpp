/*
 * Checks where a full-size window preview is placed and how the view that draws it chooses its
 * look. The first tests call the pure placement and refusal rules with literal numbers. A fixture
 * then runs the same rules on a simulated desktop, where the window's frame, owner, ordering and
 * minimized state are read from the window server and accessibility. The last tests give small
 * painted images to the image view and read back backing colour, corner radius, scale and rendered
 * pixels.
 */
#include "Core/Previews/WindowFullPreviewImageView.h"
#include "Core/Previews/WindowFullPreviewPlacement.h"
#include "Core/Windows/ScreenGeometry.h"
#include "Core/Windows/WindowDescriptor.h"
#include "Platform/Sim/SimApplication.h"
#include "Platform/Sim/SimDesktop.h"
#include "Platform/Sim/SimWindow.h"
#include "PreviewTestSupport.h"
#include "support/NumericValues.h"

#include <gtest/gtest.h>

#include <limits>

using namespace Vorazar;

namespace {

TEST(WindowFullPreviewPlacementTest, OverTheWindowOnItsDisplayElseCentredAndFitted)
{
    // The display frame tells whether the window is on this display; centring and fitting use the
    // visible frame. The 875-point height therefore gives y = (875 - 300) / 2 = 287.5, rounded to
    // 288, for the 400 x 300 window.
    const Rect display{0, 0, 1440, 900};
    const Rect visible{0, 0, 1440, 875};
    struct Case {
        const char *name;
        Rect window;
        Rect displayFrame;
        Rect visibleFrame;
        std::optional<Rect> expected;
    };
    // A window on its own display keeps its fractional frame untouched; rounding applies only to
    // centred frames. Fitting keeps the aspect ratio: 2000 x 1000 scales by 0.696 to 1392 x 696,
    // and y = (875 - 696) / 2 = 89.5 becomes 90. Non-finite or empty input gives no frame at all.
    const Case cases[] = {
        {"own display: its own frame", {100.25, 50.5, 800.5, 600}, display, visible, Rect{100.25, 50.5, 800.5, 600}},
        {"another display: centred, never enlarged", {2000, 100, 400, 300}, display, visible, Rect{520, 288, 400, 300}},
        // Inset 24 each side: 1392 x 827 available; 2000 x 1000 fits as 1392 x 696.
        {"another display: fitted into the inset", {2000, 0, 2000, 1000}, display, visible, Rect{24, 90, 1392, 696}},
        // A small visible frame insets a quarter of its side: 40 x 20 leaves 20 x 10.
        {"small bounds inset a quarter", {500, 500, 100, 100}, {0, 0, 40, 20}, {0, 0, 40, 20}, Rect{15, 5, 10, 10}},
        // Centre 10.5 - 3.75 = 6.75 -> 7; size 7.5 -> 7.
        {"origin rounded, size floored", {500, 500, 7.5, 7.5}, {0, 0, 21, 21}, {0, 0, 21, 21}, Rect{7, 7, 7, 7}},
        {"negative half rounds away from zero",
         {500, 500, 3, 3},
         {-12, -12, 21, 21},
         {-12, -12, 21, 21},
         Rect{-3, -3, 3, 3}},
        {"NaN window", {notANumber, 0, 100, 100}, display, visible, std::nullopt},
        {"infinite display", {0, 0, 100, 100}, {0, 0, infinite, 900}, visible, std::nullopt},
        {"empty visible frame", {0, 0, 100, 100}, display, {0, 0, 0, 875}, std::nullopt},
        {"zero-height window", {0, 0, 100, 0}, display, visible, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WindowFullPreviewPlacement::frame(c.window, c.displayFrame, c.visibleFrame), c.expected);
    }
}

// The first argument has three states: ordered in, ordered out, or unknown when empty. Unknown
// counts as in, and a minimized window passes although it is ordered out.
TEST(WindowFullPreviewPlacementTest, OnlyAWindowReportedOutAndNotMinimizedIsRefused)
{
    EXPECT_TRUE(WindowFullPreviewPlacement::canPreview(true, false));
    EXPECT_TRUE(WindowFullPreviewPlacement::canPreview(std::nullopt, false));
    EXPECT_TRUE(WindowFullPreviewPlacement::canPreview(false, true));
    EXPECT_FALSE(WindowFullPreviewPlacement::canPreview(false, false));
}

// Members initialise in declaration order, so both displays must be added before the geometry is
// built from them, and the geometry must exist before the placement that takes it.
class DefaultPlacementTest : public ::testing::Test {
protected:
    SimDesktop desktop;
    SimDisplay &main = desktop.addDisplay({});
    SimDisplay &side = desktop.addDisplay({.frame = {1440, 0, 1280, 800}});
    ScreenGeometry geometry{desktop.displays(), &desktop.windowServer()};
    WindowFullPreviewDefaultPlacement placement{desktop.windowServer(), desktop.accessibility(), geometry};
    SimApplication &app = desktop.addApplication(QStringLiteral("com.example.editor"));
    SimWindow &simWindow = app.addWindow({.title = "Doc", .frame = {100, 100, 800, 600}});

    WindowDescriptor descriptor() const
    {
        auto d = PreviewTest::window("w", app.processIdentifier(), simWindow.windowNumber());
        // The minimized state is read through this element, while the window list is matched by
        // number and process. A descriptor without the element can still be found but never counts
        // as minimized.
        d.element = simWindow.handle();
        return d;
    }
    std::optional<Platform::Screen> screen(std::uint32_t index) const { return geometry.screens().value(index); }
};

TEST_F(DefaultPlacementTest, ReadsTheWindowListTheOrderingAndTheMinimizedState)
{
    // Accessibility (100, 100) on a 900-point main display is Cocoa (100, 200).
    EXPECT_EQ(placement.placement(descriptor(), std::nullopt), Rect(100, 200, 800, 600)) << "its own screen";
    // Naming the screen the window is already on gives the same result as naming none. The flipped
    // y is 900 - 100 - 600 = 200.
    EXPECT_EQ(placement.placement(descriptor(), screen(0)), Rect(100, 200, 800, 600));
    const auto elsewhere = placement.placement(descriptor(), screen(1)).value();
    EXPECT_EQ(elsewhere.size, Size(800, 600)) << "fits on the other display";
    EXPECT_TRUE(screen(1)->frame.contains(elsewhere.center()));

    auto noNumber = descriptor();
    noNumber.windowID.reset();
    EXPECT_FALSE(placement.placement(noNumber, std::nullopt));
    // The number still matches a listed window here, so the refusal comes from comparing the owner
    // alone.
    auto otherOwner = descriptor();
    otherOwner.processIdentifier += 1;
    EXPECT_FALSE(placement.placement(otherOwner, std::nullopt)) << "belongs to another process";

    // Minimizing takes the window out of the ordering, which the refusal without an element below
    // confirms. Only the minimized state keeps it previewable.
    simWindow.setMinimized(true);
    EXPECT_TRUE(placement.placement(descriptor(), std::nullopt)) << "minimized is still placed";
    auto withoutElement = descriptor();
    withoutElement.element.reset();
    EXPECT_FALSE(placement.placement(withoutElement, std::nullopt)) << "no element counts as not minimized";
    // Restored first, so that hiding the application is the only reason for the next refusal.
    simWindow.setMinimized(false);

    app.setHidden(true);
    EXPECT_FALSE(placement.placement(descriptor(), std::nullopt)) << "not ordered in";
    // The application stays hidden; only the answer about ordering changes, from out to unknown.
    desktop.setSpacesAvailable(false);
    EXPECT_TRUE(placement.placement(descriptor(), std::nullopt)) << "an unreadable ordering counts as in";

    // Ordering is still unreadable and so cannot refuse the window; the missing list entry does.
    simWindow.close();
    EXPECT_FALSE(placement.placement(descriptor(), std::nullopt)) << "gone from the list";
}

QImage filled(QColor color, int w = 40, int h = 30)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}

// Five points vote: the centre and one towards each side. At least three must be light for the
// light backing, which is opaque even under a transparent or null image.
TEST(WindowFullPreviewImageViewTest, BackingFollowsTheLumaOfTheMiddlePoints)
{
    const double light = WindowFullPreviewImageView::lightBacking;
    const double dark = WindowFullPreviewImageView::darkBacking;
    QImage mostlyWhite = filled(Qt::white);
    mostlyWhite.setPixelColor(10, 15, Qt::black); // the left middle point
    mostlyWhite.setPixelColor(30, 15, Qt::black); // the right middle point
    QImage mostlyBlack = filled(Qt::black);
    // Centre and upper point of the 40 x 30 image, the latter at 30 / 4 = 7.5 cut to 7. Two light
    // votes are one short.
    mostlyBlack.setPixelColor(20, 15, Qt::white);
    mostlyBlack.setPixelColor(20, 7, Qt::white);
    struct Case {
        const char *name;
        QImage image;
        double expected;
    };
    const Case cases[] = {
        {"white", filled(Qt::white), light},
        {"three of five light", mostlyWhite, light},
        {"two of five light", mostlyBlack, dark},
        {"dark", filled(QColor(30, 30, 30)), dark},
        {"transparent", filled(Qt::transparent), dark},
        {"translucent white is still light", filled(QColor(255, 255, 255, 128)), light},
        {"null image", QImage(), dark},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QColor color = WindowFullPreviewImageView::backingColor(c.image);
        EXPECT_NEAR(color.redF(), c.expected, 0.01);
        EXPECT_EQ(color.alphaF(), 1.0);
    }
    // Coordinates past the edge read the nearest pixel instead of going out of bounds. Red is
    // stored multiplied by alpha: 255 * 128 / 255 = 128.
    const auto corner = WindowFullPreviewImageView::sample(filled(QColor(255, 0, 0, 128)), 500, 500);
    EXPECT_EQ(corner[3], 128) << "clamped into the image";
    EXPECT_EQ(corner[0], 128) << "premultiplied";
}

TEST(WindowFullPreviewImageViewTest, CornersAndBackingAreChosenOncePerWindow)
{
    QImage rounded = filled(Qt::white);
    rounded.setPixelColor(0, 0, Qt::transparent);
    struct Case {
        const char *name;
        QSize viewSize;
        QImage image;
        double radius;
    };
    const Case cases[] = {
        {"transparent corner: 12", {400, 300}, rounded, 12},
        {"below 24: half the side", {400, 18}, rounded, 9},
        {"opaque corner: square", {400, 300}, filled(Qt::white), 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh view for each case, because a view keeps its first choice for as long as the
        // window id stays the same.
        WindowFullPreviewImageView view;
        view.resize(c.viewSize);
        view.install(c.image, "w");
        EXPECT_EQ(view.cornerRadius(), c.radius);
    }

    WindowFullPreviewImageView view;
    view.resize(400, 300);
    view.install(rounded, "w");
    view.install(filled(Qt::black, 800, 600), "w");
    EXPECT_EQ(view.cornerRadius(), 12) << "the same window keeps its corners";
    EXPECT_NEAR(view.backgroundColor().redF(), 0.96, 0.01) << "and its backing";
    EXPECT_EQ(view.bitmapSize(), QSize(800, 600)) << "the picture is replaced";
    // 800 image pixels over a 400-point view give 2.
    EXPECT_EQ(view.contentsScale(), 2.0);

    view.install(filled(Qt::black), "other");
    EXPECT_EQ(view.cornerRadius(), 0);
    EXPECT_NEAR(view.backgroundColor().redF(), 0.12, 0.01);

    view.clear();
    EXPECT_FALSE(view.windowID());
    EXPECT_FALSE(view.hasImage());
    view.install(rounded, "other");
    EXPECT_EQ(view.cornerRadius(), 12) << "a cleared view chooses again";
}

TEST(WindowFullPreviewImageViewTest, PaintsTheImageAspectFitOnTheBacking)
{
    WindowFullPreviewImageView view;
    // The 50 x 50 image doubles to 100 x 100 and covers x from 50 to 150, so x = 100 hits the
    // picture and x = 10 the backing. Red votes dark, and 0.12 * 255 = 30.6 rounds to 31.
    view.resize(200, 100);
    view.install(filled(Qt::red, 50, 50), "w");
    QImage painted(view.size(), QImage::Format_ARGB32_Premultiplied);
    painted.fill(Qt::transparent);
    // Empty render flags leave out the window background and child widgets, so the pixels come
    // from the view's own painting.
    view.render(&painted, {}, {}, QWidget::RenderFlags());
    EXPECT_EQ(painted.pixelColor(100, 50), QColor(Qt::red)) << "centred";
    EXPECT_EQ(painted.pixelColor(10, 50).red(), 31) << "the dark backing beside the square image";
}

} // namespace
