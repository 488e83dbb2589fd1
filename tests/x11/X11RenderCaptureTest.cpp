/*
 * Captures live renders of an xclock and checks when a frame is delivered and when the request
 * fails. A test reads the clock's entry from the window list, turns its bounds into a target and
 * hands that to ask(); the outcome comes back through callbacks that fill frames or count
 * failures, and finished() tells when to look. A target that matches the listed window must give
 * one frame equal to a plain still, and one five points off must give a single failure.
 */
#include "Core/Capture/ScreenCaptureActivityCoordinator.h"
#include "Features/Animations/Proxy/WindowProxyRenderCapture.h"
#include "Features/Animations/Proxy/WindowProxyRenderCaptureBudget.h"
#include "support/RecordingPerformanceMonitor.h"
#include "Platform/X11/X11ScreenCapture.h"
#include "Platform/X11/X11WindowState.h"
#include "Shared/QtScheduler.h"
#include "support/AwaitTask.h"
#include "x11/X11BackendFixture.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace Vorazar;

namespace {

using Target = WindowProxyRenderCaptureTarget;

// Live renders of a real xclock with a compositor running, observed and captured on the
// capture worker.
class X11RenderCaptureTest : public X11BackendFixture {
protected:
    void SetUp() override
    {
        X11BackendFixture::SetUp();
        if (HasFatalFailure())
            return;
        const auto compositor = desktop.startCompositor();
        ASSERT_TRUE(compositor) << compositor.error().toStdString();
        auto clock = desktop.startXclock({300, 250, 200, 150});
        ASSERT_TRUE(clock) << clock.error().toStdString();
        xclock = *clock;
        screen = std::make_unique<X11ScreenCapture>(X11ScreenCapture::Options{.displayName = desktop.displayName()});
        ASSERT_TRUE(screen->start());
        render = std::make_unique<WindowProxyRenderCapture>(budget, scheduler, 1.0 / 30, coordinator, *screen, monitor);
        // Both callbacks write to members declared after render, which are therefore destroyed
        // before it; TearDown resets render while they still exist.
        render->onFrame = [this](const WindowProxyRenderCapture::Frame &frame) { frames << frame; };
        render->onFailure = [this] { ++failures; };
    }

    void TearDown() override
    {
        // Render holds a reference to the screen capture, so it goes before the capture is
        // stopped.
        render.reset();
        if (screen)
            screen->stop();
    }

    // The window's entry as the capture worker reads it.
    std::optional<Platform::WindowServerWindow> entry()
    {
        using namespace Platform::WindowListOption;
        // The outer optional fills when the read finishes; the inner one is empty when the read
        // itself gave no list. A timeout, an empty inner value or a list without exactly one
        // window all become nullopt.
        std::optional<std::optional<QList<Platform::WindowServerWindow>>> read;
        TestSupport::start(screen->copyWindowList(includingWindow | excludeDesktopElements, xclock.window), &read);
        if (!TestSupport::spinUntil([&] { return read.has_value(); }, 10000) || !*read || (*read)->size() != 1)
            return std::nullopt;
        return (*read)->front();
    }

    // Resizes the client and answers its listed entry once the window manager has applied it.
    std::optional<Platform::WindowServerWindow> resize(Size clientSize)
    {
        // The old bounds are the yardstick: listed bounds may include decoration and so need not
        // equal clientSize, which is why the wait looks for a changed size and not for the asked
        // one. Asking for the present size would therefore wait out the full time.
        const auto before = entry();
        if (!before || !before->bounds)
            return std::nullopt;
        X11Requests::moveResize(connection(), xclock.window, std::nullopt, clientSize);
        connection().flush();
        std::optional<Platform::WindowServerWindow> after;
        // Each round makes a full asynchronous read through entry(), which spins on its own inside
        // this spin. If time runs out, the last entry read is returned, changed or not, and it may
        // be empty.
        TestSupport::spinUntil(
            [&] {
                after = entry();
                return after && after->bounds && after->bounds->size != before->bounds->size;
            },
            10000);
        return after;
    }

    // Returns before there is an outcome; wait on finished(). The filter and the target share one
    // frame, so a target that is off is off in both.
    void ask(const Target &target)
    {
        const auto filter =
            Platform::ContentFilter::desktopIndependentWindow({.windowID = target.windowID,
                                                               .ownerProcessIdentifier = target.ownerProcessIdentifier,
                                                               .frame = target.frame,
                                                               .isOnScreen = true},
                                                              1);
        render->capture(filter, target, 1, scheduler.now() + 2.0, [] { return true; });
    }

    // Both halves are needed: the active count is also zero before a capture begins, and an
    // outcome may arrive before the monitor sees the capture end.
    bool finished() const { return monitor.activeCaptures == 0 && (failures > 0 || !frames.isEmpty()); }

    QtScheduler scheduler;
    ScreenCaptureActivityCoordinator coordinator{scheduler};
    WindowProxyRenderCaptureBudget budget;
    Testing::RecordingPerformanceMonitor monitor;
    std::unique_ptr<X11ScreenCapture> screen;
    std::unique_ptr<WindowProxyRenderCapture> render;
    X11TestClient xclock;
    QList<WindowProxyRenderCapture::Frame> frames;
    int failures = 0;
};

} // namespace

TEST_F(X11RenderCaptureTest, ResizedClockIsDeliveredWithItsOwnPixelsAtTheNewSize)
{
    const auto resized = resize({320, 220});
    ASSERT_TRUE(resized && resized->bounds && resized->ownerProcessIdentifier);
    // Built from the entry read after the resize, because the bounds from before it would no
    // longer match the window.
    const Target target{xclock.window, std::int32_t(*resized->ownerProcessIdentifier), *resized->bounds};
    ask(target);
    ASSERT_TRUE(TestSupport::spinUntil([&] { return finished(); }, 10000));
    ASSERT_EQ(frames.size(), 1) << "failures: " << failures;
    const auto &frame = frames.front();
    EXPECT_EQ(frame.windowFrame, target.frame);
    // At one pixel per point the image has the outer frame's own size: a frame of 326 by 246
    // points gives 326 by 246 pixels.
    EXPECT_EQ(frame.image.size(), QSize(int(target.frame.width()), int(target.frame.height())));
    EXPECT_EQ(frame.pixelsPerPoint, 1);
    EXPECT_EQ(monitor.recordedEvents(), 1);
    EXPECT_EQ(budget.activeCount(), 0);

    // The clock's face and hands, not an empty image.
    QSet<QRgb> colours;
    // Every fourth pixel in both directions is enough to tell a drawing from a blank: an image of
    // 320 by 220 gives 80 * 55 = 4400 samples, and a blank one would leave a single colour in the
    // set.
    for (int y = 0; y < frame.image.height(); y += 4)
        for (int x = 0; x < frame.image.width(); x += 4)
            colours.insert(frame.image.pixel(x, y));
    EXPECT_GT(colours.size(), 1);

    // The same pixels as a plain still of the window at that size (a minute tick in between is
    // the only difference the clock can make).
    std::optional<Platform::CaptureResult<QImage>> still;
    // Asks for the delivered image's width and height through the render capture's own
    // configuration, since QImage equality fails on differing sizes before any pixel counts.
    TestSupport::start(
        screen->captureImage(Platform::ContentFilter::desktopIndependentWindow(
                                 {.windowID = target.windowID, .frame = target.frame, .isOnScreen = true}, 1),
                             WindowProxyRenderCapture::configuration(frame.image.width(), frame.image.height()),
                             Platform::CapturePriority::userInitiated, {}),
        &still);
    ASSERT_TRUE(TestSupport::spinUntil([&] { return still.has_value(); }, 10000));
    ASSERT_TRUE(*still);
    EXPECT_EQ(**still, frame.image);
}

TEST_F(X11RenderCaptureTest, WindowFivePointsOffTheTargetFails)
{
    const auto listed = entry();
    ASSERT_TRUE(listed && listed->bounds && listed->ownerProcessIdentifier);
    // The size is left as listed and only x moves, for example from 300 to 305, so position is the
    // one thing that disagrees with the window.
    ask({xclock.window, std::int32_t(*listed->ownerProcessIdentifier), listed->bounds->offsetBy(5, 0)});
    ASSERT_TRUE(TestSupport::spinUntil([&] { return finished(); }, 10000));
    EXPECT_TRUE(frames.isEmpty());
    // Exactly one: finished() is already satisfied by any count above zero, so a failure reported
    // twice by then is caught here.
    EXPECT_EQ(failures, 1);
}
