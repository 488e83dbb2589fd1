/*
 * Takes an xterm's window still and the backdrop beneath it along the path a proxy animation uses:
 * load the shareable content, build an animation request, plan the capture from both, then capture
 * what the plan lists. The planned configuration and frames give the expected sizes, and the
 * xterm's background colour tells the two images apart: it must be in the middle of the window
 * still and absent from the sampled backdrop points. Each asynchronous step is spun to completion
 * before its result feeds the next.
 */
#include "Core/Capture/ScreenCaptureActivityCoordinator.h"
#include "Core/Capture/ScreenRecordingAccess.h"
#include "Features/Animations/Proxy/WindowProxyCapturePlan.h"
#include "Features/Animations/Proxy/WindowProxyImageCapture.h"
#include "Features/Animations/WindowProxyCaptureCatalog.h"
#include "Platform/Displays.h"
#include "Platform/X11/X11Backend.h"
#include "Platform/X11/X11ScreenCapture.h"
#include "Shared/QtScheduler.h"
#include "support/AwaitTask.h"
#include "x11/X11BackendFixture.h"
#include "x11/X11XtermColour.h"

#include <gtest/gtest.h>

using namespace Vorazar;

namespace {

// The proxy's window and backdrop stills of a real xterm, planned from a real listing, with a
// compositor running.
class X11ProxyWindowCaptureTest : public X11BackendFixture {
protected:
    void SetUp() override
    {
        X11BackendFixture::SetUp();
        // The base SetUp's fatal failures do not unwind into this function, so without this check
        // the steps below would run on a desktop that did not start.
        if (HasFatalFailure())
            return;
        const auto compositor = desktop.startCompositor();
        ASSERT_TRUE(compositor) << compositor.error().toStdString();
        auto created = X11Backend::create(desktop.displayName());
        ASSERT_TRUE(created) << description(created.error()).toStdString();
        backend = std::move(*created);
        ASSERT_TRUE(backend->start());
        // The background has to agree with xtermColor, which the pixel checks compare against.
        auto term = desktop.startXterm({QStringLiteral("-bg"), QStringLiteral("#336699"), QStringLiteral("-geometry"),
                                        QStringLiteral("60x20+200+150")});
        ASSERT_TRUE(term) << term.error().toStdString();
        xterm = *term;
        capture = std::make_unique<X11ScreenCapture>(X11ScreenCapture::Options{.displayName = desktop.displayName()});
        ASSERT_TRUE(capture->start());
        catalog = std::make_unique<WindowProxyCaptureCatalog>(*capture, access, coordinator, backend->windowServer(),
                                                              backend->workspace(), backend->displays(), scheduler);
    }

    // The catalog refers to the capture and the backend, so it goes first. Either pointer may
    // still be null if SetUp gave up early.
    void TearDown() override
    {
        catalog.reset();
        if (capture)
            capture->stop();
        if (backend)
            backend->stop();
    }

    // Has to stay ahead of the coordinator and the access object, which are built from it in
    // declaration order.
    QtScheduler scheduler;
    ScreenCaptureActivityCoordinator coordinator{scheduler};
    ScreenRecordingAccess access{[] { return true; }, [this] { return scheduler.now(); },
                                 ScreenRecordingAccess::threadPoolRunner()};
    std::unique_ptr<X11Backend> backend;
    std::unique_ptr<X11ScreenCapture> capture;
    std::unique_ptr<WindowProxyCaptureCatalog> catalog;
    X11TestClient xterm;
};

} // namespace

TEST_F(X11ProxyWindowCaptureTest, XtermImageIsItsOuterFrameWithoutAShadowMargin)
{
    // The frame as the server reports it, window manager decoration included; the request and the
    // size checks below both start from it.
    const Rect frame = serverOuterFrame(xterm.window);
    std::optional<WindowProxyCaptureCatalog::ContentResult> content;
    TestSupport::start(catalog->loadShareableContent(false), &content);
    // Two levels to check: the optional fills when the load finishes, and the result inside it may
    // still hold an error.
    ASSERT_TRUE(TestSupport::spinUntil([&] { return content.has_value(); }, 10000));
    ASSERT_TRUE(*content) << toString(content->error()).toStdString();

    const auto displayID = backend->displays().mainDisplayID();
    ASSERT_TRUE(displayID);
    // The target is the same frame moved 120 right and 80 down, so the size stays the same: an
    // outer frame at x 200 would be asked to go to x 320.
    const auto request = WindowProxyAnimationRequest::make(xterm.window, *displayID, frame, frame.offsetBy(120, 80),
                                                           900, 0.25, std::nullopt, 64, {}, {QUuid::createUuid()});
    // Stills of the frame's pixmap carry no shadow: no margin is asked for one.
    ASSERT_FALSE(capture->windowStillsCarryShadows());
    const auto plan = WindowProxyCapturePlanning::plan(
        request, **content, WindowProxyCapturePlanning::captureTargets(**content, request),
        backend->displays().screens(), {}, {}, capture->windowStillsCarryShadows());
    ASSERT_TRUE(plan) << rawValue(plan.error().reason).toStdString();
    const auto &configuration = plan->windowConfiguration;
    // These hold up the later checks: with padding the still would be larger than the frame, and
    // backdrops[0] is read below without another size check.
    ASSERT_EQ(plan->shadowPadding, 0);
    ASSERT_FALSE(configuration.includesShadow);
    ASSERT_EQ(plan->backdrops.size(), 1);

    std::optional<Platform::CaptureResult<CapturedImages>> images;
    TestSupport::start(WindowProxyImageCapture::captureImages(*capture, coordinator, plan->windowFilter,
                                                              configuration.configuration, std::nullopt,
                                                              plan->backdrops, {}),
                       &images);
    ASSERT_TRUE(TestSupport::spinUntil([&] { return images.has_value(); }, 10000));
    ASSERT_TRUE(*images) << toString(images->error()).toStdString();
    // The coordinator must have let go of the capture once the images are delivered.
    EXPECT_EQ(coordinator.activeAnimationCaptures(), 0);

    // The outer frame edge to edge, opaque to its corners.
    const double scale = configuration.scale;
    const QImage &window = (*images)->window;
    EXPECT_EQ(window.width(), int(std::ceil(frame.width() * scale)));
    EXPECT_EQ(window.height(), int(std::ceil(frame.height() * scale)));
    // Opposite corners are sampled because a transparent margin on any side would leave at least
    // one of them with an alpha below 255.
    EXPECT_EQ(qAlpha(window.pixel(0, 0)), 255);
    EXPECT_EQ(qAlpha(window.pixel(window.width() - 1, window.height() - 1)), 255);
    EXPECT_EQ(window.pixel(window.width() / 2, window.height() / 2), xtermColor);
    EXPECT_FALSE((*images)->shadow);

    // The backdrop shows what lies under the xterm, not the xterm.
    const auto &backdrop = (*images)->backdrops[0];
    // The pixel mapping below takes its origin from this frame, so it must be the planned one.
    EXPECT_EQ(backdrop.frame, plan->backdrops[0].frame);
    const QImage &desk = backdrop.image;
    const double backdropScale = backdrop.scale;
    // Both points lie within the xterm's outer frame. Each is shifted by the backdrop's origin and
    // then scaled: x 210 in a backdrop starting at 100 with scale 2 lands on pixel (210 - 100) * 2
    // = 220.
    for (const Point point : {frame.center(), Point{frame.minX() + 10, frame.minY() + 30}}) {
        const QPoint pixel(int((point.x - backdrop.frame.minX()) * backdropScale),
                           int((point.y - backdrop.frame.minY()) * backdropScale));
        // QImage::pixel needs a position inside the image, so a wrong mapping stops the test here
        // instead of giving a meaningless colour.
        ASSERT_TRUE(desk.rect().contains(pixel));
        EXPECT_NE(desk.pixel(pixel), xtermColor);
    }
}
