/*
 * Puts real xterm and xclock windows on an X desktop, tiles them through a stage, and judges the
 * result by root pixels, window listings and transition reports. The tests with a stage start a
 * compositing manager, wait until the overlays notice it, warm the captures, and only then ask the
 * staging for a stage, which is shown, followed through its motion and closed. The tests without a
 * compositing manager check that the staging declines and that no catalog is listed. The server,
 * the window manager and the compositor answer in their own time, so state that depends on them is
 * polled with pumpUntil rather than read once.
 */
#include "Core/Capture/ScreenCaptureActivityCoordinator.h"
#include "Core/Windows/ScreenGeometry.h"
#include "Core/Windows/WindowInteractionBackend.h"
#include "Core/Windows/WindowManagerService.h"
#include "Core/Windows/Tiling/WindowTilingCoordinator.h"
#include "Preferences/PreferencesStore.h"
#include "Shared/InMemoryUserDefaults.h"
#include "Shared/NotificationCenter.h"
#include "Features/TilingAnimation/WindowTilingCaptureStaging.h"
#include "Features/TilingAnimation/WindowTilingOverlayStage.h"
#include "Features/TilingAnimation/WindowTilingProxyRenderCapture.h"
#include "Features/Animations/Proxy/WindowProxyRenderCaptureBudget.h"
#include "support/RecordingPerformanceMonitor.h"
#include "Platform/WindowServer.h"
#include "Core/Overlays/Layer.h"
#include "Features/Animations/WindowAnimationCommitFrames.h"
#include "Platform/X11/X11ScreenCapture.h"
#include "Platform/X11/X11WindowState.h"
#include "x11/overlays/X11TilingFixture.h"

#include <QCoro/QCoroTask>

using namespace Vorazar;

namespace {

// The same values as the "#336699" and "#993333" strings the tests pass to coloured(). Pixels are
// compared for exact equality, so a colour changed in one place must change in the other.
const QRgb xtermBlue = qRgb(0x33, 0x66, 0x99);
const QRgb xtermRed = qRgb(0x99, 0x33, 0x33);

class X11TilingStageTest : public X11TilingFixture {
protected:
    // Runs even after an ASSERT has cut a test short, so captures and the backend are stopped here
    // and not at the end of each test.
    void TearDown() override
    {
        capture->stop();
        backend->stop();
        X11OverlayFixture::TearDown();
        // A test that stopped early leaves the next one no compositing manager.
        (void)desktop().stopCompositor();
    }

    // Starts an xterm with the given background. The geometry counts characters, so "50x15+60+80"
    // is 50 columns by 15 rows at (60, 80), and its size in pixels depends on the font: tests read
    // the real frame from entry(). ASSERT works only in functions returning void, so a failed
    // start is recorded with EXPECT and an empty client is returned.
    X11TestClient coloured(const char *colour, const char *geometry)
    {
        auto started = desktop().startXterm({QStringLiteral("-bg"), QString::fromLatin1(colour),
                                             QStringLiteral("-geometry"), QString::fromLatin1(geometry)});
        EXPECT_TRUE(started) << (started ? "" : started.error().toStdString());
        if (!started)
            return {};
        clients.push_back(*started);
        return *started;
    }

    // A staging with no live render factory, for tests that need only the stills. Its callbacks
    // hold this fixture, so it must not outlive the test.
    std::unique_ptr<WindowTilingCaptureStaging> staging()
    {
        return std::make_unique<WindowTilingCaptureStaging>(system());
    }

    void tileFourClocks(bool compositing);

    // Both are handed to the live render factory and read back afterwards to see that no capture
    // is still running. As fixture members they outlive any staging a test builds.
    WindowProxyRenderCaptureBudget renderBudget;
    Testing::RecordingPerformanceMonitor monitor;
};

// Only the images travel here. The xterms are not moved, so the desktop must look as it did before
// once the stage is closed.
TEST_F(X11TilingStageTest, ImagesMoveOverTheBackdropAndLeaveNothingBehind)
{
    if (const auto compositor = desktop().startCompositor(); !compositor)
        FAIL() << compositor.error().toStdString();
    ASSERT_TRUE(pumpUntil([&] { return overlays->isCompositing(); }));
    const auto left = coloured("#336699", "50x15+60+80");
    const auto right = coloured("#993333", "50x15+700+450");
    ASSERT_TRUE(pumpUntil([&] { return entry(left.window) && entry(right.window); }));
    // The root stays black until the backdrop is painted. Sampling `empty` any earlier could
    // record black and spoil the later comparisons with it.
    ASSERT_TRUE(pumpUntil([&] { return rootPixel(400, 600) != qRgb(0, 0, 0); }));
    // This point lies inside the left window's future tile, so it has to be sampled before the
    // stage is shown.
    const QRgb empty = rootPixel(1000, 150);
    const Rect leftFrame = *entry(left.window)->bounds;
    const Rect rightFrame = *entry(right.window)->bounds;
    // The windows trade sides: the left one heads for the upper right tile, the right one for the
    // lower left. The long way gives the checks below room to catch an image between its two ends.
    const QList<WindowTilingAnimationController::Item> items{
        {std::uint32_t(left.window),
         std::int32_t(*entry(left.window)->ownerProcessIdentifier),
         leftFrame,
         {640, 40, 600, 380}},
        {std::uint32_t(right.window),
         std::int32_t(*entry(right.window)->ownerProcessIdentifier),
         rightFrame,
         {40, 440, 600, 380}}};

    // Must come before prepare(), whose captures run against a deadline. The listing made here
    // bypasses the counted one.
    ASSERT_TRUE(warmCaptures({std::uint32_t(left.window), std::uint32_t(right.window)}));
    const auto building = staging();
    const auto built = prepare(*building, items);
    ASSERT_TRUE(built);
    ASSERT_TRUE(built->stage) << "failure " << int(built->failure);
    const auto stage = std::static_pointer_cast<WindowTilingOverlayStage>(built->stage);
    // A long motion: what it shows midway is still midway on a loaded machine.
    ASSERT_TRUE(showMoving(*stage, 2.0));

    // Mid-motion: each image between its window and its tile; the backdrop where a window was.
    const auto leftShown = [&] { return stage->visibleAccessibilityFrames().value(std::uint32_t(left.window)); };
    // More than a pixel past the start and, below, more than a pixel short of the tile's left edge
    // at 640: the image is truly under way, not merely shown at either end.
    ASSERT_TRUE(pumpUntil([&] { return leftShown().minX() > leftFrame.minX() + 1; }));
    EXPECT_LT(leftShown().minX(), 640 - 1);
    // The compositor paints on its own clock: the image's middle, wherever it is by then.
    EXPECT_TRUE(pumpUntil([&] {
        // Read anew on each poll, because the image has moved on since the last one and a stored
        // point would fall behind it.
        const Point middle = stage->visibleAccessibilityFrames().value(std::uint32_t(left.window)).center();
        return rootPixel(int(middle.x), int(middle.y)) == xtermBlue;
    }));
    // A spot near the window's lower left corner, which the image leaves as it moves right. The
    // xterm is still there underneath, so seeing the backdrop colour proves that the stage covers
    // it.
    EXPECT_TRUE(pumpUntil([&] { return rootPixel(int(leftFrame.minX()) + 15, int(leftFrame.maxY()) - 10) == empty; }));
    // Clicks over a moving window land on a shield, not on the window.
    ASSERT_NE(activeWindow(), left.window);
    const auto shield = stage->shield(std::uint32_t(left.window));
    ASSERT_TRUE(shield);
    // Set up before the click so that neither the press nor the release is missed.
    QtConnectionButtons onShield(shield->windowNumber());
    click(int(leftFrame.minX()) + 15, int(leftFrame.maxY()) - 10);
    EXPECT_TRUE(pumpUntil([&] { return onShield.presses == 1 && onShield.releases == 1; }))
        << "the click reaches the shield, and so neither the xterm nor openbox";
    EXPECT_NE(activeWindow(), left.window);

    std::optional<bool> finished;
    collect(stage->waitForMotion(), &finished);
    ASSERT_TRUE(pumpUntil([&] { return finished.has_value(); }));
    EXPECT_TRUE(*finished);
    // The centre of the 600x380 tile at (640, 40), which is (940, 230).
    EXPECT_TRUE(pumpUntil([&] { return rootPixel(640 + 300, 40 + 190) == xtermBlue; })) << "the image at its tile";
    stage->close();
    EXPECT_TRUE(pumpUntil([&] { return !showing(stage->panel()->windowNumber()); }));
    // No window was moved to this tile, so once the panel is gone the backdrop shows here again.
    EXPECT_TRUE(pumpUntil([&] { return rootPixel(640 + 300, 40 + 190) == empty; }));
    ASSERT_TRUE(desktop().stopCompositor());
}

TEST_F(X11TilingStageTest, WithoutACompositingManagerNoStillIsTaken)
{
    // The overlays may still hold the state left by an earlier test's compositor, so wait until
    // they report none.
    ASSERT_TRUE(pumpUntil([&] { return !overlays->isCompositing(); }));
    const auto window = coloured("#336699", "50x15+60+80");
    ASSERT_TRUE(pumpUntil([&] { return entry(window.window).has_value(); }));
    const Rect frame = *entry(window.window)->bounds;
    const auto building = staging();
    const auto built = prepare(*building,
                               {{std::uint32_t(window.window),
                                 std::int32_t(*entry(window.window)->ownerProcessIdentifier),
                                 frame,
                                 {0, 40, 600, 400}}});
    ASSERT_TRUE(built);
    EXPECT_EQ(built->stage, nullptr);
    EXPECT_EQ(built->failure, WindowAnimationFailureReason::desktopWithoutStage);
    // The staging gave its answer before asking for the catalog, so a desktop that cannot show a
    // stage pays nothing for one.
    EXPECT_EQ(listings, 0);
}

// Two xclocks grow where they stand while their images move: each proxy ends on a live render
// of its clock at the new size, both published together.
TEST_F(X11TilingStageTest, GrownWindowsEndOnTheirLiveFaces)
{
    if (const auto compositor = desktop().startCompositor(); !compositor)
        FAIL() << compositor.error().toStdString();
    ASSERT_TRUE(pumpUntil([&] { return overlays->isCompositing(); }));
    QList<X11TestClient> clocks;
    // The two stay clear of each other even when grown: the first then reaches x = 440, while the
    // second starts at 600.
    for (const Rect client : {Rect{80, 80, 200, 150}, Rect{600, 300, 200, 150}}) {
        auto clock = desktop().startXclock(client);
        ASSERT_TRUE(clock) << clock.error().toStdString();
        clients.push_back(*clock);
        clocks << *clock;
    }
    ASSERT_TRUE(pumpUntil([&] { return entry(clocks[0].window) && entry(clocks[1].window); }));
    ASSERT_TRUE(warmCaptures({std::uint32_t(clocks[0].window), std::uint32_t(clocks[1].window)}));
    // Added both to the listed bounds, giving the destination, and to the 200x150 client in the
    // resize below, giving 360x250. The two must agree, or the wait for the destination would not
    // end.
    const Size growth{160, 100};
    QList<WindowTilingAnimationController::Item> items;
    for (const auto &clock : clocks) {
        const auto e = entry(clock.window);
        ASSERT_TRUE(e && e->bounds && e->ownerProcessIdentifier);
        const Rect source = *e->bounds;
        items << WindowTilingAnimationController::Item{
            std::uint32_t(clock.window),
            std::int32_t(*e->ownerProcessIdentifier),
            source,
            {source.minX(), source.minY(), source.width() + growth.width, source.height() + growth.height}};
    }

    // Unlike staging(), this passes a render factory, which the stage needs to replace its stills
    // with live renders.
    const auto building = std::make_unique<WindowTilingCaptureStaging>(
        system(WindowTilingProxyRenderCapture::factory({renderBudget, scheduler, coordinator, *capture, monitor})));
    const auto built = prepare(*building, items);
    ASSERT_TRUE(built);
    ASSERT_TRUE(built->stage) << "failure " << int(built->failure);
    const auto stage = std::static_pointer_cast<WindowTilingOverlayStage>(built->stage);
    // Live renders are taken only until the motion ends: it outlasts this test's own resizes,
    // which take seconds on a loaded machine.
    ASSERT_TRUE(showMoving(*stage, 30.0));

    QList<QMap<QString, QString>> reports;
    for (int i = 0; i < clocks.size(); ++i) {
        // No position is given, so the clock grows where it stands. The flush sends the request
        // now; otherwise it could sit in the output buffer while the loop below waits for its
        // effect.
        X11Requests::moveResize(x(), clocks[i].window, std::nullopt, Size{200 + growth.width, 150 + growth.height});
        x().flush();
        // The render is to show the clock at its new size, so tracking starts only when the window
        // server lists bounds that count as the destination.
        ASSERT_TRUE(pumpUntil([&] {
            const auto e = entry(clocks[i].window);
            return e && e->bounds && WindowAnimationCommitFrames::accepts(*e->bounds, items[i].destination, {});
        }));
        stage->trackTargetRender(
            items[i].windowID, *entry(clocks[i].window)->bounds, [] { return true; },
            [&](QMap<QString, QString> details) { reports << details; });
    }
    // Bounded as the captures are: a loaded machine renders slowly.
    ASSERT_TRUE(pumpUntil([&] { return reports.size() >= 2; }, std::chrono::seconds(20)));
    for (const auto &report : reports)
        EXPECT_EQ(report.value("result"), "live_started") << report.value("window_id").toStdString();
    EXPECT_EQ(stage->freshRenders().size(), 2);
    for (const auto &item : items) {
        // The render under the fading still: the clock itself at its new size.
        const auto &layers = stage->proxyLayer(item.windowID)->sublayers();
        ASSERT_FALSE(layers.empty());
        // The front of the list is the lowest sublayer. Its size tells a live render from the
        // still, which was taken at the old size.
        const QImage live = layers.front()->model().contents;
        EXPECT_EQ(live.size(), QSize(int(item.destination.width()), int(item.destination.height())));
    }
    // A report says that a render has started to show, not that its capture has been released, so
    // the counts are awaited.
    EXPECT_TRUE(pumpUntil([&] { return renderBudget.activeCount() == 0 && monitor.activeCaptures == 0; }));
    stage->close();
    ASSERT_TRUE(desktop().stopCompositor());
}

// The window service tiles four xclocks (they take any size) in a grid: through a stage with a
// compositing manager, by direct writes without one.
TEST_F(X11TilingStageTest, TheWindowServiceTilesAGridThroughAStage) { tileFourClocks(true); }

TEST_F(X11TilingStageTest, WithoutACompositingManagerTheGridIsWrittenDirectly) { tileFourClocks(false); }

// Runs the whole path, from the service's action through the staging to the placed windows. The
// same steps serve both cases, and the expectations at the end differ by `compositing`.
void X11TilingStageTest::tileFourClocks(bool compositing)
{
    if (compositing)
        if (const auto compositor = desktop().startCompositor(); !compositor)
            FAIL() << compositor.error().toStdString();
    ASSERT_TRUE(pumpUntil([&] { return overlays->isCompositing() == compositing; }));
    QList<X11TestClient> clocks;
    for (int i = 0; i < 4; ++i) {
        // A cascade of overlapping clocks: the last, i = 3, stands at (290, 230).
        auto clock = desktop().startXclock({80.0 + 70 * i, 80.0 + 50 * i, 260, 200});
        ASSERT_TRUE(clock) << clock.error().toStdString();
        clients.push_back(*clock);
        clocks << *clock;
    }
    ASSERT_TRUE(pumpUntil([&] {
        return std::all_of(clocks.cbegin(), clocks.cend(), [&](const X11TestClient &c) { return entry(c.window); });
    }));
    InMemoryUserDefaults defaults;
    NotificationCenter notifications;
    PreferencesStore preferences{defaults, notifications};
    preferences.windowAnimationDuration = 0.45;
    WindowManagerService::Collaborators collaborators;
    collaborators.interactionBackend = WindowInteractionBackend::live(
        backend->accessibility(), [] { return true; }, [] { return false; });
    collaborators.pointerLocation = [] { return std::optional(Point{600, 450}); }; // xclocks take no focus
    auto building = std::make_shared<WindowTilingCaptureStaging>(
        system(WindowTilingProxyRenderCapture::factory({renderBudget, scheduler, coordinator, *capture, monitor})));
    collaborators.tilingStaging = building;
    WindowManagerService service(preferences,
                                 WindowManagerService::System{backend->accessibility(), backend->workspace(),
                                                              backend->windowServer(), backend->displays(), scheduler},
                                 std::move(collaborators));
    QList<WindowTransitionReport> reports;
    service.setOnTransitionCompleted([&](const WindowTransitionReport &report) { reports << report; });
    service.start();
    const Platform::Screen screen = backend->displays().screens().value(0);
    // The service finds windows on its own after start(). Acting sooner could tile fewer than
    // four.
    ASSERT_TRUE(pumpUntil([&] { return service.tiling().tileableWindows(screen).size() == 4; }));
    // Without a compositing manager no still is taken, so there is nothing to warm.
    if (compositing) {
        QList<std::uint32_t> windows;
        for (const auto &clock : clocks)
            windows << std::uint32_t(clock.window);
        ASSERT_TRUE(warmCaptures(windows));
    }

    // True says only that the action was taken up. How it ended arrives later in the transition
    // report.
    ASSERT_TRUE(service.perform(WindowAction::tileGrid, WindowTransitionFallbackMode::immediateAX));
    bool sawStage = false;
    QList<std::uint32_t> ours;
    ASSERT_TRUE(pumpUntil(
        [&] {
            const auto stage =
                std::dynamic_pointer_cast<WindowTilingOverlayStage>(service.tiling().tilingAnimation().stage());
            // The stage lives only for the motion, so it is looked for on every poll and its
            // window numbers are noted once, when it is first presented. Keeping numbers instead
            // of the stage lets the test check afterwards that those windows are gone.
            if (stage && stage->isPresented() && !sawStage) {
                sawStage = true;
                ours << stage->panel()->windowNumber();
                for (const auto &item : clocks)
                    if (const auto shield = stage->shield(std::uint32_t(item.window)))
                        ours << shield->windowNumber();
            }
            return !reports.isEmpty() && !service.tiling().isTilingAnimation();
        },
        std::chrono::seconds(20)));
    EXPECT_EQ(sawStage, compositing);
    // One report covers the whole grid, not one for each window.
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0].animation,
              compositing
                  ? WindowTransitionAnimationOutcome::compositor()
                  : WindowTransitionAnimationOutcome::immediate(WindowAnimationFailureReason::desktopWithoutStage))
        << reports[0].logDescription().toStdString();
    EXPECT_EQ(reports[0].placement, WindowPlacementOutcome::placed);
    EXPECT_EQ(service.tiling().tilingAnimation().stage(), nullptr);
    // The panel and four shields, one for each clock.
    EXPECT_EQ(ours.size(), compositing ? 5 : 0);
    // All four stills come from a single listing; the warm-up's own is not counted.
    EXPECT_EQ(listings, compositing ? 1 : 0);
    // Whatever live renders were asked for are over.
    EXPECT_EQ(renderBudget.activeCount(), 0);
    EXPECT_EQ(monitor.activeCaptures, 0);
    for (const std::uint32_t window : ours)
        EXPECT_TRUE(pumpUntil([&] { return !showing(window); })) << "window " << window << " still shows";
    // Stopped while the backend it works on is still running, since TearDown stops that next.
    service.stop();
    if (compositing) {
        ASSERT_TRUE(desktop().stopCompositor());
    }
}

} // namespace
