/*
 * Checks the full-size preview of a partly covered window against a real window manager: what it
 * shows, whether clicks pass through it, and where it is placed. The fixture stacks an xclock over
 * a one-colour xterm and keeps a second xterm active, then joins capture, placement and controller
 * as a working chain. One case compares stills of the whole display before, during and after the
 * preview; the other asks the placement directly while the xterm is open, minimized and gone.
 */
#include "App/ThumbnailCaptureCacheFactory.h"
#include "Core/Capture/ScreenCaptureActivityCoordinator.h"
#include "Core/Capture/ScreenRecordingAccess.h"
#include "Core/Previews/WindowFullPreviewCapture.h"
#include "Core/Previews/WindowFullPreviewController.h"
#include "Core/Previews/WindowFullPreviewPlacement.h"
#include "Core/Windows/ScreenGeometry.h"
#include "Platform/WindowServer.h"
#include "Platform/X11/X11Elements.h"
#include "Platform/X11/X11ScreenCapture.h"
#include "Platform/X11/X11WindowState.h"
#include "support/AwaitTask.h"
#include "x11/overlays/X11OverlayFixture.h"

#include <algorithm>

using namespace Vorazar;

namespace {

constexpr QRgb xtermColour = 0xff336699;

// The full-size preview of an xterm that an xclock partly covers.
class X11FullPreviewTest : public X11OverlayFixture {
protected:
    void SetUp() override
    {
        // A fatal failure in the base set-up returns only from that call, so it has to be asked
        // for before the desktop is used.
        X11OverlayFixture::SetUp();
        if (HasFatalFailure())
            return;
        // Text and cursor in the background colour: the whole client area is one colour.
        const QString colour = QStringLiteral("#336699");
        auto term =
            desktop().startXterm({QStringLiteral("-bg"), colour, QStringLiteral("-fg"), colour, QStringLiteral("-cr"),
                                  colour, QStringLiteral("-geometry"), QStringLiteral("60x20+100+100")});
        ASSERT_TRUE(term) << term.error().toStdString();
        term_ = *term;
        clients.push_back(term_);
        // The clock covers root x 300 to 499 and y 250 to 399. underClock() repeats this
        // rectangle, so the two must change together.
        auto clock = desktop().startXclock({300, 250, 200, 150});
        ASSERT_TRUE(clock) << clock.error().toStdString();
        clients.push_back(*clock);
        clock_ = *clock;
        // xclock takes no focus: another xterm, clear of both, is the active window.
        other_ = xterm(QStringLiteral("30x5+800+600"));
        // The click case tells that its click arrived by the xterm becoming active, which means
        // something only if another window is active first.
        ASSERT_TRUE(desktop().waitUntil([&] { return activeWindow() == other_.window; }))
            << desktop().describeWindows().toStdString();
        // The list runs from bottom to top, so a later position is a higher window. Frames are
        // compared because the window manager may put each client inside a frame of its own, and
        // only root children are listed.
        const auto order = stacking();
        ASSERT_GT(std::find(order.begin(), order.end(), frameOf(clock_.window)),
                  std::find(order.begin(), order.end(), frameOf(term_.window)))
            << "the clock lies over the xterm";

        // The capture must exist before the next steps, since the preview capture is built on it.
        ASSERT_TRUE(startCapture());
        geometry = std::make_unique<ScreenGeometry>(backend->displays(), &backend->windowServer());
        placement = std::make_unique<WindowFullPreviewDefaultPlacement>(backend->windowServer(),
                                                                        backend->accessibility(), *geometry);
        fullCapture =
            makeFullPreviewCapture(*capture, backend->windowServer(), nullptr, coordinator, access, scheduler);
        // The controller comes last because it uses the overlays, the preview capture and the
        // placement, and its screen lookup reads the geometry through this fixture.
        controller = std::make_unique<WindowFullPreviewController>(
            OverlayWindowLevel::screenSaver, *overlays,
            WindowFullPreviewController::Environment::standard(*fullCapture, *placement, scheduler),
            [this](std::uint32_t id) { return geometry->screen(id); });
    }

    void TearDown() override
    {
        // Taken down from the user to the used: the controller, then its capture, then the
        // platform, and the overlays last in the base. This also runs after a set-up that stopped
        // early, hence the check for a capture that was never made.
        controller.reset();
        fullCapture.reset();
        if (capture)
            capture->stop();
        X11OverlayFixture::TearDown();
    }

    WindowDescriptor xtermDescriptor() const
    {
        WindowDescriptor window;
        window.id = WindowDescriptor::identifier(term_.pid, term_.window);
        window.processIdentifier = term_.pid;
        window.windowID = term_.window;
        window.element = X11Elements::window(term_.window);
        return window;
    }

    // The xterm's client area in root coordinates.
    QRect clientArea()
    {
        // The geometry reply gives a position relative to the parent, which may be a frame, so
        // only its size is used. The corner comes from translating the client's own (0, 0) to the
        // root. If either reply fails the rectangle is empty, and the first case asserts that it
        // is not.
        auto geometryReply = x().reply(xcb_get_geometry(x().xcb(), term_.window), xcb_get_geometry_reply);
        auto origin = x().reply(xcb_translate_coordinates(x().xcb(), term_.window, x().root(), 0, 0),
                                xcb_translate_coordinates_reply);
        if (!geometryReply || !origin)
            return {};
        return QRect((*origin)->dst_x, (*origin)->dst_y, (*geometryReply)->width, (*geometryReply)->height);
    }

    // A still of the whole display, as the capture platform takes it. The results' slots outlive
    // a wait that gives up.
    std::optional<QImage> displayStill()
    {
        auto content = std::make_shared<std::optional<Platform::CaptureResult<Platform::ShareableContent>>>();
        into(capture->shareableContent({}), content);
        if (!pumpUntil([&] { return content->has_value(); }) || !content->value().has_value()
            || content->value()->displays.isEmpty())
            return std::nullopt;
        // The output is as large as the display's frame, so a pixel of the still has the same
        // coordinates as on the root; the fixed point (400, 300) and the sample grid depend on
        // that.
        const auto display = content->value()->displays.front();
        Platform::StreamConfiguration configuration;
        configuration.width = int(display.frame.width());
        configuration.height = int(display.frame.height());
        configuration.scalesToFit = true;
        configuration.preservesAspectRatio = false;
        auto image = std::make_shared<std::optional<Platform::CaptureResult<QImage>>>();
        // No window is named for exclusion here, as the stills are meant to show the clock and the
        // preview over it.
        into(capture->captureImage(Platform::ContentFilter::displayExcludingWindows(display, {}), configuration,
                                   Platform::CapturePriority::userInitiated, {}),
             image);
        if (!pumpUntil([&] { return image->has_value(); }) || !image->value().has_value())
            return std::nullopt;
        return *image->value();
    }

    // Waits for the preview on the screen; a failure says which step never came.
    ::testing::AssertionResult previewShown()
    {
        // The panel is asked only once the controller says it is presented; before that there may
        // be none, which is why the failure text checks the pointer each time.
        const auto shown = [&] { return controller->isPresented() && controller->installedPanel()->hasPresentation(); };
        if (pumpUntil(shown))
            return ::testing::AssertionSuccess();
        const OverlayPanel *panel = controller->installedPanel();
        return ::testing::AssertionFailure()
            << "the preview is " << (controller->isPresented() ? "presented" : "not presented (no image)")
            << ", its panel " << (panel && panel->isVisible() ? "ordered in" : "not ordered in") << ", on the screen "
            << (panel && panel->hasPresentation() ? "yes" : "no")
            << (panel ? " (" + panel->presentationState() + ")" : std::string()) << "\n"
            << desktop().describeWindows().toStdString();
    }

    // Points of the client area on a grid, inset from its edges; those under the clock or not.
    QList<QPoint> samples(const QRect &area) const
    {
        // Seven steps each way give 49 points, none on an edge. For a width of 400 they lie 50,
        // 100 and so on to 350 from the left; multiplying before dividing keeps the rounding below
        // one pixel.
        QList<QPoint> points;
        for (int i = 1; i < 8; ++i)
            for (int j = 1; j < 8; ++j)
                points << QPoint(area.left() + area.width() * i / 8, area.top() + area.height() * j / 8);
        return points;
    }
    static bool underClock(QPoint p) { return QRect(300, 250, 200, 150).contains(p); }

    X11TestClient term_;
    X11TestClient clock_;
    X11TestClient other_;
    std::shared_ptr<ScreenCaptureActivityCoordinator> coordinator =
        std::make_shared<ScreenCaptureActivityCoordinator>(scheduler);
    // Access is always reported as granted, so the outcome does not depend on a permission of the
    // machine.
    std::shared_ptr<ScreenRecordingAccess> access = std::make_shared<ScreenRecordingAccess>(
        [] { return true; }, [this] { return scheduler.now(); }, ScreenRecordingAccess::threadPoolRunner());
    std::unique_ptr<ScreenGeometry> geometry;
    std::unique_ptr<WindowFullPreviewDefaultPlacement> placement;
    std::shared_ptr<WindowFullPreviewCapture> fullCapture;
    std::unique_ptr<WindowFullPreviewController> controller;
};

TEST_F(X11FullPreviewTest, ThePreviewCoversTheXtermInStillsLetsClicksThroughAndHides)
{
    const QRect area = clientArea();
    ASSERT_FALSE(area.isEmpty());
    const auto points = samples(area);
    // Without a sample under the clock the colour check below could pass with no preview at all.
    ASSERT_TRUE(std::any_of(points.begin(), points.end(), underClock)) << "the clock covers part of the xterm";
    {
        const auto before = displayStill();
        ASSERT_TRUE(before);
        // The point (400, 300) is inside the clock, 100 pixels from its left edge and 50 from its
        // top.
        EXPECT_NE(before->pixel(400, 300), xtermColour) << "the clock shows before the preview";
    }

    controller->show(xtermDescriptor(), std::nullopt);
    ASSERT_TRUE(previewShown());

    const auto still = displayStill();
    ASSERT_TRUE(still);
    for (const QPoint &p : points)
        EXPECT_EQ(still->pixel(p), xtermColour) << p.x() << "," << p.y() << (underClock(p) ? " (under the clock)" : "");

    controller->hide(false);
    EXPECT_FALSE(controller->installedPanel()->isVisible());
    // The panel's own state changes at once, but the server may still show the window, so the
    // still waits for the server's answer.
    ASSERT_TRUE(pumpUntil([&] { return !showing(controller->installedPanel()->windowNumber()); }));
    const auto hidden = displayStill();
    ASSERT_TRUE(hidden);
    EXPECT_NE(hidden->pixel(400, 300), xtermColour) << "the real clock shows again";

    // Shown again, the panel lets a click through to the xterm where the clock does not cover it.
    controller->show(xtermDescriptor(), std::nullopt);
    ASSERT_TRUE(previewShown());
    // The xterm was asked for at +100+100, so this point is near its top left corner, well before
    // the clock's left edge at 300.
    const QPoint open(area.left() + 30, area.top() + 30);
    ASSERT_FALSE(underClock(open));
    ASSERT_EQ(activeWindow(), other_.window);
    click(open.x(), open.y());
    EXPECT_TRUE(pumpUntil([&] { return activeWindow() == term_.window; })) << desktop().describeWindows().toStdString();
    controller->hide(true);
    EXPECT_FALSE(controller->installedPanel()->isVisible());
}

TEST_F(X11FullPreviewTest, PlacementReadsTheWindowListAndTheHiddenState)
{
    const auto window = xtermDescriptor();
    const auto open = placement->placement(window, std::nullopt);
    ASSERT_TRUE(open) << desktop().describeWindows().toStdString();
    const QRect area = clientArea();
    // The placement counts y upwards from the bottom of the 900-pixel root. An origin y of 400
    // with a height of 300 becomes a top edge of 200.
    EXPECT_TRUE(QRectF(open->origin.x, 900 - open->origin.y - open->size.height, open->size.width, open->size.height)
                    .contains(QRectF(area)))
        << "over the xterm's own frame";

    // Minimized (_NET_WM_STATE_HIDDEN): not ordered in, yet placed.
    X11Requests::iconify(x(), X11Atoms::intern(x()), term_.window);
    // Requests wait in the connection's buffer until flushed; the wait below would otherwise
    // depend on something else sending them.
    x().flush();
    ASSERT_TRUE(desktop().waitUntil([&] { return backend->windowServer().isOrderedIn(term_.window) == false; }));
    EXPECT_EQ(placement->placement(window, std::nullopt), open);

    // The xterm stays in the list of clients, so the tear-down kills it a second time and ignores
    // the result.
    ASSERT_TRUE(desktop().killClient(term_));
    EXPECT_FALSE(placement->placement(window, std::nullopt)) << "gone from the window list";
    controller->show(window, std::nullopt);
    // Read without running the loop, so the target must already be cleared when show() returns.
    EXPECT_FALSE(controller->targetID()) << "a window without placement hides at once";
}

} // namespace
