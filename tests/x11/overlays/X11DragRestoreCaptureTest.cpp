/*
 * Checks the cover that stands in for a window during a drag, from its captured still to its
 * removal. The fixture adds a capture catalog to the X11 capture setup and offers its stills to
 * the animator through stills(). The test has openbox drag an xclock, prepares a still, shows the
 * cover, drags further and then reveals the window. The faked button stays down throughout, since
 * openbox moves the window only while it is held. Captures and covers finish asynchronously, so
 * coroutines report through capturesDone, shown and revealed, which the test polls while pumping
 * events.
 */
#include "Core/Capture/ScreenCaptureActivityCoordinator.h"
#include "Core/Capture/ScreenRecordingAccess.h"
#include "Core/Overlays/WindowProxyStagePanel.h"
#include "Features/Animations/Proxy/WindowDragRestoreAnimator.h"
#include "Features/Animations/WindowProxyCaptureCatalog.h"
#include "Platform/X11/X11ScreenCapture.h"
#include "x11/overlays/X11DragRestoreReveal.h"
#include "x11/overlays/X11OverlayFixture.h"

#include <algorithm>
#include <cmath>

using namespace Vorazar;

namespace {

// A cover made from a real still of an xclock that openbox is moving for a held button, with
// xcompmgr running: the stills come from the capture catalog over the X11 screen capture.
class X11DragRestoreCaptureTest : public X11CaptureFixture {
protected:
    void SetUp() override
    {
        X11CaptureFixture::SetUp();
        // A fatal failure in the base SetUp returns only from that call, and the lines below
        // dereference the capture and backend it should have made.
        if (HasFatalFailure())
            return;
        if (const auto compositor = desktop().startCompositor(); !compositor)
            FAIL() << compositor.error().toStdString();
        catalog = std::make_unique<WindowProxyCaptureCatalog>(*capture, access, coordinator, backend->windowServer(),
                                                              backend->workspace(), backend->displays(), scheduler);
    }

    void TearDown() override
    {
        // A failed assertion can end the test with the button still down, which would leave
        // openbox moving the window.
        fake(XCB_BUTTON_RELEASE, 1);
        // The catalog was built on the capture and the backend, so it goes before either is
        // stopped. Both are checked for null because SetUp may have ended early.
        catalog.reset();
        if (capture)
            capture->stop();
        if (backend)
            backend->stop();
        (void)desktop().stopCompositor();
        X11OverlayFixture::TearDown();
    }

    // The catalog's still, as the window service's capture closure hands it on; counts the
    // captures that came back.
    WindowDragRestoreAnimator::Capture stills()
    {
        // The closure may go before the capture ends: the coroutine holds its own arguments.
        return
            [this](std::uint32_t windowID, Size size) { return still(catalog.get(), &capturesDone, windowID, size); };
    }
    // Static, with everything it needs passed as arguments, which are copied into the coroutine's
    // frame. The catalog and the counter are only pointed to, so both must outlive a capture under
    // way; they belong to the fixture, not to the test body.
    static QCoro::Task<std::optional<WindowDragRestoreStill>> still(WindowProxyCaptureCatalog *catalog, int *done,
                                                                    std::uint32_t windowID, Size size)
    {
        auto taking = catalog->captureStill(windowID, size);
        auto still = co_await taking;
        // Counted before the result is looked at, so a capture that gave nothing counts as well.
        // Waiting on the counter shows that a capture ended, not that it succeeded.
        ++*done;
        if (!still)
            co_return std::nullopt;
        co_return std::move(*still);
    }

    // The position matters for motion only, where detail 0 makes it absolute on the root. Buttons
    // act where the pointer already is, so their callers leave px and py out.
    void fake(std::uint8_t type, std::uint8_t detail, int px = 0, int py = 0)
    {
        xcb_test_fake_input(x().xcb(), type, detail, XCB_CURRENT_TIME,
                            type == XCB_MOTION_NOTIFY ? x().root() : xcb_window_t(XCB_WINDOW_NONE), std::int16_t(px),
                            std::int16_t(py), 0);
        x().flush();
    }
    // Moves the pointer in steps of 10 px, letting the window manager follow.
    void moveTo(Point from, Point to)
    {
        // A move of 40 across and 30 down is 50 long, so it takes 5 steps of 8 and 6. The minimum
        // of 1 still sends a motion when both points are the same.
        const int steps = std::max(1, int(std::ceil(std::hypot(to.x - from.x, to.y - from.y) / 10)));
        for (int i = 1; i <= steps; ++i) {
            fake(XCB_MOTION_NOTIFY, 0, int(from.x + (to.x - from.x) * i / steps),
                 int(from.y + (to.y - from.y) * i / steps));
            runFor(std::chrono::milliseconds(15));
        }
    }
    // The server's pointer; the root is the accessibility space on this one-monitor desktop.
    Point serverPointer()
    {
        auto reply = x().reply(xcb_query_pointer(x().xcb(), x().root()), xcb_query_pointer_reply);
        return reply ? Point{double((*reply)->root_x), double((*reply)->root_y)} : Point{};
    }
    // Measures the window manager's frame, title bar included, not the client inside it. When the
    // server gives no geometry the result is a null rectangle, so a polling caller can simply try
    // again.
    Rect outer(xcb_window_t window)
    {
        auto geometry = x().reply(xcb_get_geometry(x().xcb(), frameOf(window)), xcb_get_geometry_reply);
        if (!geometry)
            return Rect::null();
        return {double((*geometry)->x), double((*geometry)->y), double((*geometry)->width),
                double((*geometry)->height)};
    }
    static bool near(Rect a, Rect b)
    {
        return std::abs(a.minX() - b.minX()) <= 1 && std::abs(a.minY() - b.minY()) <= 1
            && std::abs(a.width() - b.width()) <= 1 && std::abs(a.height() - b.height()) <= 1;
    }

    ScreenCaptureActivityCoordinator coordinator{scheduler};
    // The first closure answers true each time, so the test doesn't depend on a permission.
    ScreenRecordingAccess access{[] { return true; }, [this] { return scheduler.now(); },
                                 ScreenRecordingAccess::threadPoolRunner()};
    // Declared after the coordinator and access it is given, so it is also destroyed before them.
    std::unique_ptr<WindowProxyCaptureCatalog> catalog;
    int capturesDone = 0;
};

// Started without being awaited, so the test can go on pumping the events that let it finish.
// `shown` stays empty until cover() answers, which keeps "not yet" apart from "refused". The
// animator and `shown` are not copied and must outlive the call.
QCoro::Task<> showCover(WindowDragRestoreAnimator &animator, WindowDragRestorePreparation preparation,
                        WindowDragRestoreMotion motion, std::function<Point()> pointer, std::optional<bool> *shown)
{
    *shown = co_await animator.cover(std::move(preparation), motion, std::move(pointer));
}

TEST_F(X11DragRestoreCaptureTest, ACoverOfTheDraggedXclockMapsOverItFollowsThePointerAndGoesAfterTheReveal)
{
    auto started = desktop().startXclock({300, 250, 240, 180});
    ASSERT_TRUE(started) << started.error().toStdString();
    clients.push_back(*started);
    const xcb_window_t clock = started->window;

    // openbox moves the xclock by its title bar for the held button.
    const Rect pressed = outer(clock);
    const Point grab{pressed.minX() + 60, pressed.minY() + 8};
    fake(XCB_MOTION_NOTIFY, 0, int(grab.x), int(grab.y));
    runFor(std::chrono::milliseconds(30));
    fake(XCB_BUTTON_PRESS, 1);
    runFor(std::chrono::milliseconds(30));
    const Point dragged{grab.x + 40, grab.y + 30};
    moveTo(grab, dragged);
    ASSERT_TRUE(pumpUntil([&] {
        return outer(clock).origin == Point{pressed.minX() + 40, pressed.minY() + 30};
    })) << toString(outer(clock)).toStdString();
    // Read after the move: the window and the pointer both went 40 across and 30 down, so the
    // pointer is still 60 across and 8 down in the frame.
    const Rect frame = outer(clock);

    WindowDragRestoreAnimator animator(*overlays, backend->displays(), scheduler, stills());
    animator.prepare(clock, frame.size);
    ASSERT_TRUE(pumpUntil([&] { return capturesDone == 1; }, std::chrono::seconds(10)));
    // Asked for with the same window and size as prepare(), once the capture has come back.
    auto preparation = animator.takePreparation(clock, frame.size);
    ASSERT_TRUE(preparation);

    const auto motion = WindowDragRestoreMotion::make(frame, dragged, {160, 120}, 0.2);
    ASSERT_TRUE(motion);
    std::optional<bool> shown;
    showCover(
        animator, *preparation, *motion, [this] { return serverPointer(); }, &shown);
    ASSERT_TRUE(pumpUntil([&] { return shown.has_value(); }));
    ASSERT_TRUE(*shown) << "the still came back in time and the cover was presented";

    // Mapped over the xclock, exactly where it stands.
    ASSERT_NE(animator.panel(), nullptr);
    // Kept as a plain id, so the last wait can ask the server about the window without going
    // through the animator after the reveal.
    const xcb_window_t panel = animator.panel()->windowNumber();
    EXPECT_TRUE(showing(panel));
    // Both windows are looked up by their frames, and a later place in the list means higher up.
    const auto order = stacking();
    const auto panelAt = std::find(order.begin(), order.end(), frameOf(panel));
    const auto clockAt = std::find(order.begin(), order.end(), frameOf(clock));
    ASSERT_NE(panelAt, order.end());
    ASSERT_NE(clockAt, order.end());
    EXPECT_GT(panelAt, clockAt) << "the cover is stacked above the xclock";
    ASSERT_TRUE(animator.coverFrame());
    EXPECT_TRUE(near(*animator.coverFrame(), frame)) << toString(*animator.coverFrame()).toStdString();

    // The drag goes on: openbox moves the xclock and the cover keeps the grab under the pointer.
    const Point further{dragged.x + 60, dragged.y + 40};
    moveTo(dragged, further);
    // The frame moved by the pointer's further 60 and 40. The size is still the dragged window's,
    // not the 160 x 120 given to the motion.
    const Rect followed{frame.minX() + 60, frame.minY() + 40, frame.width(), frame.height()};
    EXPECT_TRUE(pumpUntil([&] { return animator.coverFrame() && near(*animator.coverFrame(), followed); },
                          std::chrono::seconds(1)))
        << (animator.coverFrame() ? toString(*animator.coverFrame()).toStdString() : "no cover");
    EXPECT_TRUE(pumpUntil([&] { return outer(clock).origin == followed.origin; }, std::chrono::seconds(1)));

    bool revealed = false;
    revealCover(animator, &revealed);
    EXPECT_TRUE(pumpUntil([&] { return revealed; }, std::chrono::seconds(3)));
    EXPECT_FALSE(animator.isCovering());
    // Waited for separately, because the animator can be done covering before the server has
    // unmapped the panel.
    EXPECT_TRUE(pumpUntil([&] { return !showing(panel); }, std::chrono::seconds(3)));
    fake(XCB_BUTTON_RELEASE, 1);
}

} // namespace
