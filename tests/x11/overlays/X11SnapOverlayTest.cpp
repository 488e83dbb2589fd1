/*
 * Puts the edge preview and the snap island on a real X desktop and checks them from outside, by
 * asking the server for stacking, geometry, focus and pixels. Each test starts with a compositor
 * running, an xclock, and an xterm opened after it that is already the active window. The tests
 * then show one or both panels, send clicks or activation requests, and poll with pumpUntil, since
 * the server and openbox answer in their own time. Frames come in two vertical senses: the
 * preview's target matches root coordinates as given, while the island's frame counts upwards and
 * is flipped before comparing.
 */
#include "Features/EdgeSnap/Preview/EdgePreviewController.h"
#include "Features/SnapIsland/SnapIslandDisplayLayout.h"
#include "Features/SnapIsland/SnapIslandLayout.h"
#include "Features/SnapIsland/Views/SnapIslandController.h"
#include "x11/overlays/X11OverlayFixture.h"

#include <xcb/xcb_ewmh.h>

#include <algorithm>

using namespace Vorazar;

namespace {

// The preview and the island on the desktop with a compositor, an xterm and an xclock.
class X11SnapOverlayTest : public X11OverlayFixture {
protected:
    void SetUp() override
    {
        X11OverlayFixture::SetUp();
        auto composited = desktop().startCompositor();
        ASSERT_TRUE(composited) << composited.error().toStdString();
        // Set only once the compositor has started, so that TearDown stops none after a failed
        // start.
        compositing = true;
        auto started = desktop().startXclock({300, 200, 200, 150});
        ASSERT_TRUE(started) << started.error().toStdString();
        clock = *started;
        clients.push_back(clock);
        terminal = xterm(QStringLiteral("40x10+700+50"));
        // The tests build on this state: the xterm active, the clock not raised over it.
        ASSERT_TRUE(desktop().waitUntil([&] { return activeWindow() == terminal.window; }));
        preview =
            std::make_unique<EdgePreviewController>(*overlays, backend->displays(), scheduler, [] { return false; });
        island =
            std::make_unique<SnapIslandController>(*overlays, backend->displays(), scheduler, [] { return false; });
    }
    void TearDown() override
    {
        // Both controllers were made from the fixture's overlays and displays, so they go before
        // the base class takes those down. The compositor was started here and is stopped last.
        island.reset();
        preview.reset();
        X11OverlayFixture::TearDown();
        if (compositing)
            (void)desktop().stopCompositor();
    }

    bool overrideRedirect(xcb_window_t window)
    {
        // A failed reply reads as false, so a vanished window fails the expectation.
        auto reply = x().reply(xcb_get_window_attributes(x().xcb(), window), xcb_get_window_attributes_reply);
        return reply && (*reply)->override_redirect;
    }
    // The server gives a position relative to the parent window: root coordinates for a panel that
    // is a direct child of the root, but not for a client inside openbox's frame. A failed request
    // gives the null rectangle, which matches no expected frame.
    Rect geometry(xcb_window_t window)
    {
        auto reply = x().reply(xcb_get_geometry(x().xcb(), window), xcb_get_geometry_reply);
        return reply ? Rect((*reply)->x, (*reply)->y, (*reply)->width, (*reply)->height) : Rect::null();
    }
    // Place in the stacking order, bottom first, so a larger index is higher up; -1 when the
    // window is not listed. Clients have to be looked up by their frame.
    long index(xcb_window_t window)
    {
        const auto order = stacking();
        const auto it = std::find(order.begin(), order.end(), window);
        return it == order.end() ? -1 : long(it - order.begin());
    }
    bool ours(xcb_window_t window)
    {
        return window == preview->panel().windowNumber() || window == island->panel().windowNumber();
    }

    // openbox raises the clock over the xterm (xclock takes no keyboard focus, so it never
    // becomes the active window).
    bool clockOnTop() { return index(frameOf(clock.window)) > index(frameOf(terminal.window)); }

    bool compositing = false;
    X11TestClient clock;
    X11TestClient terminal;
    std::unique_ptr<EdgePreviewController> preview;
    std::unique_ptr<SnapIslandController> island;
};

TEST_F(X11SnapOverlayTest, PreviewAndIslandMapAtTheirFramesAboveARaisedClientTheIslandOnTop)
{
    const Rect target{100, 100, 720, 700}; // accessibility space: the root's own on this desktop
    preview->show(target, WindowAction::leftHalf);
    const auto screens = backend->displays().screens();
    ASSERT_FALSE(screens.isEmpty());
    // Unlike the preview's target, this point counts y upwards: 890 is 10 below the top of the 900
    // high desktop.
    island->update(screens.front(), {720, 890}, true, SnapIslandConfiguration(), false);
    ASSERT_TRUE(island->isShown());
    const xcb_window_t previewWindow = preview->panel().windowNumber();
    const xcb_window_t islandWindow = island->panel().windowNumber();
    ASSERT_TRUE(pumpUntil([&] { return viewable(previewWindow) && viewable(islandWindow); }));
    EXPECT_TRUE(overrideRedirect(previewWindow));
    EXPECT_TRUE(overrideRedirect(islandWindow));
    EXPECT_TRUE(pumpUntil([&] { return geometry(previewWindow) == target; }))
        << toString(geometry(previewWindow)).toStdString();
    // Flips the frame into root coordinates: an island with maxY 880 on the 900 high desktop has
    // its top at root y 20.
    const Rect islandRoot(island->frame().minX(), 900 - island->frame().maxY(), island->frame().width(),
                          island->frame().height());
    EXPECT_TRUE(pumpUntil([&] { return geometry(islandWindow) == islandRoot; }))
        << toString(geometry(islandWindow)).toStdString();

    // A click raises the clock (the panels let it through); activating the xterm raises it again.
    click(400, 275);
    // (400, 275) is the middle of the clock (300 + 200/2, 200 + 150/2) and lies within the
    // preview's 100 to 820 by 100 to 800.
    ASSERT_TRUE(pumpUntil([&] { return clockOnTop(); }));
    xcb_ewmh_request_change_active_window(x().ewmh(), x().screenNumber(), terminal.window,
                                          XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER, XCB_CURRENT_TIME, XCB_WINDOW_NONE);
    x().flush();
    ASSERT_TRUE(pumpUntil([&] { return activeWindow() == terminal.window; }));
    const xcb_window_t frame = frameOf(terminal.window);
    EXPECT_TRUE(pumpUntil([&] {
        // A missing xterm gives -1, which would pass as lowest, hence t >= 0; the chain of
        // comparisons then rules out -1 for both panels.
        const long t = index(frame), p = index(previewWindow), i = index(islandWindow);
        return t >= 0 && t < p && p < i;
    })) << "the raised xterm, then the preview, then the island, bottom to top";
    EXPECT_FALSE(ours(focus()));
}

TEST_F(X11SnapOverlayTest, AClickInsideThePreviewReachesTheClockBeneathAndOpenboxRaisesIt)
{
    // Spans 250 to 650 by 150 to 450 and so covers the whole clock, 300 to 500 by 200 to 350.
    preview->show({250, 150, 400, 300}, WindowAction::leftHalf);
    const xcb_window_t previewWindow = preview->panel().windowNumber();
    ASSERT_TRUE(pumpUntil([&] { return viewable(previewWindow); }));
    EXPECT_FALSE(ours(focus())) << "showing takes no focus";
    EXPECT_EQ(activeWindow(), terminal.window);

    // Without this the wait below could succeed with no click having arrived.
    ASSERT_FALSE(clockOnTop());
    click(400, 275); // the clock's middle, under the preview
    EXPECT_TRUE(pumpUntil([&] { return clockOnTop(); })) << desktop().describeWindows().toStdString();
    EXPECT_FALSE(ours(focus()));
    EXPECT_FALSE(ours(activeWindow()));
    EXPECT_TRUE(preview->isVisible());
}

TEST_F(X11SnapOverlayTest, TheIslandIsClearOutsideItsOutlineAndGoneOnceClosed)
{
    const auto screens = backend->displays().screens();
    ASSERT_FALSE(screens.isEmpty());
    // The frame is worked out before anything is shown, so that the bare desktop can be sampled at
    // the very points the island will cover.
    const Rect f = SnapIslandLayout::panelFrame(screens.front().frame, screens.front().visibleFrame,
                                                SnapIslandPresentation::floating(), SnapIslandConfiguration());
    // Root points: just inside the rounded top-left corner's square, and one inside the island
    // clear of the xterm.
    const int left = int(f.minX()) + 1, top = int(900 - f.maxY()) + 1;
    const int insideX = int(f.minX()) + 60, insideY = int(900 - f.midY());
    const QRgb corner = rootPixel(left, top), inside = rootPixel(insideX, insideY);

    island->update(screens.front(), {f.midX(), f.maxY()}, true, SnapIslandConfiguration(), false);
    // If the island stood elsewhere, the two sample points would prove nothing.
    ASSERT_EQ(island->frame(), f);
    EXPECT_TRUE(pumpUntil([&] { return rootPixel(insideX, insideY) != inside; })) << "the island shows";
    QElapsedTimer revealed;
    revealed.start();
    // Serves only to keep events running for the 600 ms; the corner is then judged on the finished
    // outline and not on a frame of the reveal.
    pumpUntil([&] { return revealed.elapsed() > 600; }); // past the reveal
    EXPECT_EQ(rootPixel(left, top), corner) << "clear outside the rounded outline";

    island->hide();
    EXPECT_TRUE(pumpUntil([&] { return !island->isVisible(); }));
    // The panel being hidden is not enough: the desktop's earlier pixel has to be back on the
    // screen too.
    EXPECT_TRUE(pumpUntil([&] { return rootPixel(insideX, insideY) == inside; }));
}

} // namespace
