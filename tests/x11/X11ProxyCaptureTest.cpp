/*
 * Runs the capture catalog and its warm-up against a live X server whose one started client is an
 * xterm with a known background colour. The fixture builds the backend, the xterm, the capture and
 * then the catalog, which draws on the capture and the backend, and takes them down in reverse.
 * The tests start asynchronous work and spin until it reports back, then check the warmed window,
 * the size and colour of a still, and the error for a minimized window.
 */
#include "Core/Capture/ScreenCaptureActivityCoordinator.h"
#include "Core/Capture/ScreenRecordingAccess.h"
#include "Features/Animations/TestWarmupHost.h"
#include "Features/Animations/WindowProxyCaptureCatalog.h"
#include "Features/Animations/WindowProxyCaptureWarmup.h"
#include "Platform/Displays.h"
#include "Platform/X11/X11Backend.h"
#include "Platform/X11/X11ScreenCapture.h"
#include "Platform/X11/X11WindowState.h"
#include "Shared/QtScheduler.h"
#include "support/AwaitTask.h"
#include "x11/X11BackendFixture.h"
#include "x11/X11XtermColour.h"

#include <gtest/gtest.h>

using namespace Vorazar;

namespace {

// The proxy capture catalog and warm-up on a real server, with an xterm in front.
class X11ProxyCaptureTest : public X11BackendFixture {
protected:
    void SetUp() override
    {
        X11BackendFixture::SetUp();
        // A fatal assertion in the base SetUp returns from that function alone, so it has to be
        // checked here before the desktop is used.
        if (HasFatalFailure())
            return;
        auto created = X11Backend::create(desktop.displayName());
        ASSERT_TRUE(created) << description(created.error()).toStdString();
        backend = std::move(*created);
        ASSERT_TRUE(backend->start());
        auto term = desktop.startXterm({QStringLiteral("-bg"), QStringLiteral("#336699"), QStringLiteral("-geometry"),
                                        QStringLiteral("60x20+100+100")});
        ASSERT_TRUE(term) << term.error().toStdString();
        xterm = *term;
        capture = std::make_unique<X11ScreenCapture>(X11ScreenCapture::Options{.displayName = desktop.displayName()});
        ASSERT_TRUE(capture->start());
        ASSERT_TRUE(capture->isAvailable());
        catalog = std::make_unique<WindowProxyCaptureCatalog>(*capture, access, coordinator, backend->windowServer(),
                                                              backend->workspace(), backend->displays(), scheduler);
    }

    // Also runs when SetUp stopped halfway, hence the null checks. The warm-up holds references to
    // the catalog and the capture, and the catalog to the capture and the backend's parts, so
    // users go before what they use.
    void TearDown() override
    {
        warmup.reset();
        catalog.reset();
        if (capture)
            capture->stop();
        if (backend)
            backend->stop();
    }

    // The outer optional says whether the capture finished within ten seconds, the inner result
    // whether it succeeded. A timeout records a failure and returns nullopt, so callers assert the
    // outer one before they dereference it.
    std::optional<Platform::CaptureResult<WindowDragRestoreStill>> still(std::uint32_t windowID, Size pointSize)
    {
        std::optional<Platform::CaptureResult<WindowDragRestoreStill>> result;
        TestSupport::start(catalog->captureStill(windowID, pointSize), &result);
        EXPECT_TRUE(TestSupport::spinUntil([&] { return result.has_value(); }, 10000));
        return result;
    }

    // Declared first because members are built in order: the coordinator takes the scheduler in
    // its constructor, and the access clock reads it.
    QtScheduler scheduler;
    ScreenCaptureActivityCoordinator coordinator{scheduler};
    ScreenRecordingAccess access{[] { return true; }, [this] { return scheduler.now(); },
                                 ScreenRecordingAccess::threadPoolRunner()};
    TestWarmupHost host;
    std::unique_ptr<X11Backend> backend;
    std::unique_ptr<X11ScreenCapture> capture;
    std::unique_ptr<WindowProxyCaptureCatalog> catalog;
    std::unique_ptr<WindowProxyCaptureWarmup> warmup;
    X11TestClient xterm;
};

} // namespace

TEST_F(X11ProxyCaptureTest, FrontmostXtermIsWarmedAfterTheFirstLoad)
{
    // The window manager activates the new xterm in its own time; the catalog's frontmost window
    // is compared only once that has happened.
    ASSERT_TRUE(desktop.waitUntil([&] { return activeWindow() == xterm.window; }));
    EXPECT_EQ(catalog->frontmostOnScreenWindowID(), xterm.window);
    warmup = std::make_unique<WindowProxyCaptureWarmup>(
        *catalog, host, *capture, access, coordinator, scheduler, [] { return false; }, true);
    // Started after the warm-up is built, so that the warm-up is in place for the first load.
    catalog->start();
    EXPECT_TRUE(TestSupport::spinUntil([&] { return warmup->isWarmed(xterm.window); }, 10000));
    EXPECT_TRUE(catalog->cachedShareableContent());
    // A window can count as warmed while its warm-up is still winding down, so the capture count
    // is checked only after the warm-up is gone.
    EXPECT_TRUE(TestSupport::spinUntil([&] { return !warmup->hasWarmup(); }, 10000));
    EXPECT_EQ(coordinator.activeAnimationCaptures(), 0);
}

TEST_F(X11ProxyCaptureTest, StillOfAnXtermAtTheAskedPointSize)
{
    const Rect frame = serverOuterFrame(xterm.window);
    // Half the outer frame, so a still that ignored the asked size would come out too large.
    const Size asked{frame.width() / 2, frame.height() / 2};
    const auto result = still(xterm.window, asked);
    ASSERT_TRUE(result);
    ASSERT_TRUE(*result) << toString(result->error()).toStdString();
    EXPECT_EQ((*result)->pointSize, asked);
    const QImage &image = (*result)->image;
    // The listed display's scale, else the main screen's.
    const auto &content = catalog->cachedShareableContent();
    ASSERT_TRUE(content);
    const auto window = WindowProxyCaptureCatalog::onScreenWindow(*content, xterm.window);
    ASSERT_TRUE(window);
    double scale = WindowProxyCaptureCatalog::windowFilter(*content, *window).pointPixelScale;
    if (!(scale > 0))
        scale = backend->displays().mainScreen()->backingScaleFactor;
    // Fractions round up: a width of 101 points at scale 1.5 is 151.5, so 152 pixels are expected.
    EXPECT_EQ(image.width(), int(std::ceil(asked.width * scale)));
    EXPECT_EQ(image.height(), int(std::ceil(asked.height * scale)));
    // The middle of the window is the xterm's background.
    EXPECT_EQ(image.pixel(image.width() / 2, image.height() / 2), xtermColor);
}

TEST_F(X11ProxyCaptureTest, StillOfAMinimizedXtermFails)
{
    X11Requests::iconify(desktop.connection(), X11Atoms::intern(desktop.connection()), xterm.window);
    desktop.connection().flush();
    // Iconifying is a request to the window manager; _NET_WM_STATE_HIDDEN shows that it has been
    // carried out, so the still cannot be taken of a window that is not yet minimized.
    ASSERT_TRUE(desktop.waitUntil([&] { return hasState(xterm.window, connection().ewmh()->_NET_WM_STATE_HIDDEN); }));
    const auto result = still(xterm.window, {200, 100});
    ASSERT_TRUE(result);
    // The capture has to end with this error; a still that never finished is caught by the
    // assertion before it.
    EXPECT_EQ(*result, std::unexpected(Platform::CaptureError::cancelled));
}
