/*
 * Takes window thumbnails end to end on a real X server: a request to the window service goes
 * through the thumbnail cache to the X11 capture and comes back as an image or as unavailable. The
 * fixture starts an xterm and an xclock, then builds the service around a running capture. The
 * tests ask for the xterm while it is covered, minimized, moved to a half of the screen, or while
 * an animation capture is running. Cache and test share one coordinator, which is how a test can
 * hold a request back. Results arrive asynchronously, so the tests spin the event loop until an
 * optional is filled.
 */
#include "App/ThumbnailCaptureCacheFactory.h"
#include "Core/Capture/ScreenCaptureActivityCoordinator.h"
#include "Core/Capture/ScreenRecordingAccess.h"
#include "Core/Windows/WindowThumbnailCaptureCache.h"
#include "Platform/X11/X11Elements.h"
#include "Platform/X11/X11ScreenCapture.h"
#include "Platform/X11/X11WindowState.h"
#include "Shared/Completion.h"
#include "Shared/QtScheduler.h"
#include "support/AwaitTask.h"
#include "x11/X11WindowServiceFixture.h"
#include "x11/X11XtermColour.h"

#include <gtest/gtest.h>

#include <limits>

using namespace Vorazar;
using Kind = WindowThumbnailCaptureResult::Kind;

namespace {

// In device-independent units: at a pixel ratio of 2 an image may have up to 388 x 264 pixels.
const Size box{194, 132};

// Stands in for a capture that lasts until the test resolves the gate; the 1 shows that it ran to
// its end. The gate is a parameter because a coroutine keeps its parameters in its own frame,
// whereas a lambda's captures go when the lambda does.
QCoro::Task<int> heldCapture(Completion<> gate)
{
    co_await gate;
    co_return 1;
}

// Thumbnails through the window service and the application's capture on a real server: an
// xterm half under an xclock.
class X11ThumbnailCaptureTest : public X11WindowServiceFixture<QtScheduler> {
protected:
    void SetUp() override
    {
        X11WindowServiceFixture::SetUp();
        // A failed ASSERT in the base class only leaves the base's SetUp, so without this check
        // the code below would go on with a desktop that may not have started.
        if (HasFatalFailure())
            return;
        // The background has to agree with xtermColor, which the covered-window test compares a
        // pixel with.
        auto term = desktop.startXterm({QStringLiteral("-bg"), QStringLiteral("#336699"), QStringLiteral("-geometry"),
                                        QStringLiteral("60x20+100+100")});
        ASSERT_TRUE(term) << term.error().toStdString();
        xterm = *term;
        auto clock = desktop.startXclock({300, 250, 200, 150});
        ASSERT_TRUE(clock) << clock.error().toStdString();
        capture = std::make_unique<X11ScreenCapture>(X11ScreenCapture::Options{.displayName = desktop.displayName()});
        ASSERT_TRUE(capture->start());
        ASSERT_TRUE(capture->isAvailable());
        WindowManagerService::Collaborators collaborators;
        // The commands act on the xterm.
        collaborators.interactionBackend = WindowInteractionBackend::live(
            backend->accessibility(), [] { return true; }, [] { return false; });
        // The window id is copied into the lambda, so the answer stays the xterm even if the
        // clock, started later, has the input focus.
        collaborators.interactionBackend->focusedWindow = [window = xterm.window] {
            return std::optional(X11Elements::window(window));
        };
        collaborators.thumbnailCaptureCache =
            makeThumbnailCaptureCache(*capture, backend->windowServer(), nullptr, coordinator, access, scheduler);
        makeService(std::move(collaborators));
    }

    // The base class goes first, so the capture is still running while the base takes its part
    // down. The capture is null when SetUp gave up early, as GoogleTest calls TearDown even then.
    void TearDown() override
    {
        X11WindowServiceFixture::TearDown();
        if (capture)
            capture->stop();
    }

    // Lists the windows afresh on each call. When the xterm is not among them, the test fails with
    // a description of the desktop's windows and the caller gets nullopt.
    std::optional<WindowDescriptor> xtermDescriptor()
    {
        for (const WindowDescriptor &window : service->allWindows(true, false))
            if (window.windowID == xterm.window)
                return window;
        ADD_FAILURE() << desktop.describeWindows().toStdString();
        return std::nullopt;
    }

    // Waits up to 10 seconds. A timeout records a failure and returns an empty optional, so
    // callers assert on the result before reading its kind.
    std::optional<WindowThumbnailCaptureResult> thumbnail(const WindowDescriptor &window)
    {
        std::optional<WindowThumbnailCaptureResult> result;
        TestSupport::start(service->snapshotResult(window, box), &result);
        EXPECT_TRUE(TestSupport::spinUntil([&] { return result.has_value(); }, 10000));
        return result;
    }

    std::shared_ptr<ScreenCaptureActivityCoordinator> coordinator =
        std::make_shared<ScreenCaptureActivityCoordinator>(scheduler);
    std::shared_ptr<ScreenRecordingAccess> access = std::make_shared<ScreenRecordingAccess>(
        [] { return true; }, [this] { return scheduler.now(); }, ScreenRecordingAccess::threadPoolRunner());
    X11TestClient xterm;
    std::unique_ptr<X11ScreenCapture> capture;
};

} // namespace

TEST_F(X11ThumbnailCaptureTest, ThumbnailOfACoveredXtermIsWholeAndFitsItsBox)
{
    const auto window = xtermDescriptor();
    ASSERT_TRUE(window);
    const Rect frame = window->frame;
    const auto result = thumbnail(*window);
    ASSERT_TRUE(result);
    ASSERT_EQ(result->kind(), Kind::image);
    const QImage image = *result->image();

    // Fits the box with the window's aspect, at scale 2.
    const QSizeF points = image.deviceIndependentSize();
    EXPECT_LE(points.width(), box.width);
    EXPECT_LE(points.height(), box.height);
    EXPECT_EQ(image.devicePixelRatio(), 2);
    EXPECT_NEAR(double(image.width()) / image.height(), frame.width() / frame.height(), 0.02);

    // Where the clock covers it, the thumbnail shows the xterm's own colour.
    const double factor = image.width() / frame.width();
    // A point inside both windows: halfway between the clock's left edge at 300 and the nearer of
    // the xterm's right edge and the clock's at 500, and 40 below the clock's top but at least 15
    // above the xterm's bottom. A right edge at 480 gives x = 390. The assertion below fails if
    // the xterm ends at or left of 300, where the two would not overlap.
    const Point under{(300 + std::min(frame.maxX(), 500.0)) / 2, std::min(250.0 + 40, frame.maxY() - 15)};
    ASSERT_LT(under.x, frame.maxX());
    const QPoint pixel(int((under.x - frame.minX()) * factor), int((under.y - frame.minY()) * factor));
    EXPECT_EQ(image.pixel(pixel), xtermColor) << "at " << pixel.x() << "," << pixel.y();
}

TEST_F(X11ThumbnailCaptureTest, MinimizedXtermIsUnavailable)
{
    // Taken while the window is still visible, so the later request carries a descriptor from
    // before the minimizing.
    const auto window = xtermDescriptor();
    ASSERT_TRUE(window);
    X11Requests::iconify(desktop.connection(), X11Atoms::intern(desktop.connection()), xterm.window);
    desktop.connection().flush();
    // Polls the service's own listing, not just the server, so the thumbnail is requested only
    // once the service itself knows the window is minimized.
    ASSERT_TRUE(desktop.waitUntil([&] {
        const auto windows = service->allWindows(true, false);
        for (const auto &w : windows)
            if (w.windowID == xterm.window)
                return w.isMinimized;
        return false;
    }));
    const auto result = thumbnail(*window);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->kind(), Kind::unavailable);
}

TEST_F(X11ThumbnailCaptureTest, PlacingTheXtermDropsItsThumbnail)
{
    auto window = xtermDescriptor();
    ASSERT_TRUE(window);
    const auto before = thumbnail(*window);
    ASSERT_TRUE(before && before->isImage());
    EXPECT_EQ(service->cachedSnapshots({*window}, box, std::nullopt).size(), 1);

    std::optional<bool> finished;
    ASSERT_TRUE(service->perform(WindowAction::leftHalf, WindowTransitionFallbackMode::immediateAX,
                                 [&finished](bool succeeded) { finished = succeeded; }));
    // Waits only for the action to end; whether it succeeded shows in the checks that follow.
    ASSERT_TRUE(TestSupport::spinUntil([&] { return finished.has_value(); }, 10000));
    // The same window and box gave one entry before the action, so an empty answer here means that
    // the placement dropped it.
    EXPECT_TRUE(service->cachedSnapshots({*window}, box, std::numeric_limits<double>::infinity()).isEmpty());

    window = xtermDescriptor();
    ASSERT_TRUE(window);
    const auto after = thumbnail(*window);
    ASSERT_TRUE(after && after->isImage());
    // Captured again (the listing of 0.35 s ago still gives the old frame's box, so the new
    // window shows inside it).
    EXPECT_NE(*after->image(), *before->image());
    // The new capture is the only entry, with nothing left of the one before the move.
    EXPECT_EQ(service->thumbnailCaptureCache().entryCount(), 1u);
}

TEST_F(X11ThumbnailCaptureTest, RequestDuringAnAnimationCaptureRunsWhenItEnds)
{
    const auto window = xtermDescriptor();
    ASSERT_TRUE(window);
    Completion<> gate;
    std::optional<int> animation;
    // Started before the thumbnail request, so that the coordinator is already busy when the
    // request arrives.
    TestSupport::start(coordinator->performAnimationCapture([gate] { return heldCapture(gate); }), &animation);
    std::optional<WindowThumbnailCaptureResult> result;
    TestSupport::start(service->snapshotResult(*window, box), &result);
    // The loop runs for 300 ms without a result, which shows that the request waits and is not
    // turned down at once.
    EXPECT_FALSE(TestSupport::spinUntil([&] { return result.has_value(); }, 300));
    gate.resolve();
    ASSERT_TRUE(TestSupport::spinUntil([&] { return result.has_value(); }, 10000));
    // The animation's value must be there by the time the thumbnail is, so the request did not
    // overtake it.
    EXPECT_EQ(animation, 1);
    EXPECT_EQ(result->kind(), Kind::image);
}
