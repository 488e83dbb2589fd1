// Overlay panels on a real X server (Xvfb with openbox), Qt on the xcb platform: a full-screen
// stage panel handed out new against one handed out of a prefilled pool, each to its first
// presented frame; then show-to-barrier with and without xcompmgr, and with it the share of
// barrier passes at which a root readback already shows the change; and, without a compositing
// manager, one frame of a drag-restore cover (a still with its shadow moved on a full-screen
// stage: committed, painted, flushed and shaped) against a plain QPainter paint of the still.
// Ratios are printed at the end.

#include "Core/Overlays/Layer.h"
#include "Core/Overlays/LayerHost.h"
#include "Core/Overlays/LayerView.h"
#include "Core/Overlays/OverlayPanel.h"
#include "Core/Overlays/WindowAnimationPresentationBarrier.h"
#include "Core/Overlays/WindowProxyStagePanels.h"
#include "Platform/CaptureExclusions.h"
#include "Platform/Displays.h"
#include "Platform/X11/X11Backend.h"
#include "Platform/X11/X11OverlayWindows.h"
#include "Shared/QtScheduler.h"

#include "BenchAwait.h"
#include "BenchMedians.h"
#include "BenchOverlays.h"
#include "BenchX11Desktop.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace Vorazar;

namespace {

using Clock = std::chrono::steady_clock;

// Share of barrier passes already visible on the root, by benchmark name. A static, so that main()
// can still print it after the Bench object is gone.
std::map<std::string, double> &shares()
{
    static std::map<std::string, double> values;
    return values;
}

// A plain child widget paints no background of its own; with auto-fill on, Qt fills it from the
// palette's Window colour, which is set to c.
QWidget *colour(QColor c)
{
    auto *content = new QWidget;
    content->setAutoFillBackground(true);
    QPalette palette = content->palette();
    palette.setColor(QPalette::Window, c);
    content->setPalette(palette);
    return content;
}

// Everything the run shares, made once the application object exists.
struct Bench : BenchOverlays {
    X11TestDesktop *desktop = nullptr;
    Platform::Screen screen;

    // Benchmark functions receive only their state, so they reach the shared objects through this
    // pointer. It is null except while main() runs the benchmarks, and they use it without a
    // check.
    static Bench *&current()
    {
        static Bench *bench = nullptr;
        return bench;
    }

    // Reads one pixel of the root, in root coordinates, with a round trip to the server. A failure
    // answers 0, which equals no colour made by qRgb() because those have alpha 255, so it never
    // counts as a match.
    QRgb rootPixel(int px, int py)
    {
        X11Connection &x = desktop->connection();
        auto reply = x.reply(xcb_get_image(x.xcb(), XCB_IMAGE_FORMAT_Z_PIXMAP, x.root(), px, py, 1, 1, ~0u),
                             xcb_get_image_reply);
        if (!reply || xcb_get_image_data_length(reply->get()) < 4)
            return 0;
        const std::uint8_t *d = xcb_get_image_data(reply->get());
        // The bytes are taken as blue, green, red: 00 00 ff becomes qRgb(255, 0, 0).
        return qRgb(d[2], d[1], d[0]);
    }
};

// To the first presented frame: handed out, given content, shown, painted and acknowledged.
void BM_FirstFrame(benchmark::State &state)
{
    Bench &bench = *Bench::current();
    const bool pooled = state.range(0) != 0;
    WindowProxyStagePanels stage(*bench.overlays, bench.backend->displays(), bench.scheduler, pooled);
    const auto display = bench.screen.displayID;
    std::vector<double> samples;
    for (auto _ : state) {
        // The panel taken in the round before has to be made up for, so the pool is filled ahead
        // of the clock each time and the making of panels stays out of the prefilled figure.
        if (pooled) {
            stage.prefill([] { return true; });
            pumpUntil([&] { return !stage.isPrefilling(); }, 5000);
        }
        const auto started = Clock::now();
        auto panel = stage.panel(display, WindowProxyStageRole::visual, bench.screen.frame);
        panel->setContentWidget(colour(Qt::red));
        panel->orderFrontRegardless();
        panel->markContentChanged();
        if (!pumpUntil([&] { return panel->hasPresentation(); }, 5000)) {
            state.SkipWithError("no presented frame");
            // Leaves the loop but not the function, so the samples gathered so far are still
            // recorded.
            break;
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
        state.SetIterationTime(seconds);
        samples.push_back(seconds);
        // Untimed clean-up: the panel is hidden and loses its red content before it goes back to
        // the stage, so that a later round starts without it.
        panel->orderOut();
        panel->setContentWidget(nullptr);
        stage.recycle(panel, display, WindowProxyStageRole::visual);
    }
    // These names are the keys that main() passes to printRatio(); change them in both places.
    recordMedian(pooled ? "first_frame_prefilled" : "first_frame_new", samples);
}
// Thirty fixed iterations give thirty samples, and the median is taken from those samples rather
// than from repetitions by the library.
BENCHMARK(BM_FirstFrame)
    ->ArgName("prefilled")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(30);

// Show, then the barrier: shown, content changed, barrier true.
void BM_ShowToBarrier(benchmark::State &state)
{
    Bench &bench = *Bench::current();
    const bool compositor = state.range(0) != 0;
    // Only the switch that is needed is called: start for argument 1, stop for argument 0.
    if (compositor ? !bench.desktop->startCompositor() : !bench.desktop->stopCompositor()) {
        state.SkipWithError("compositor could not be switched");
        return;
    }
    // The overlay side notices the change of compositor in its own time. Waiting here keeps the
    // panel from being made under the previous state.
    pumpUntil([&] { return bench.overlays->isCompositing() == compositor; }, 5000);
    auto panel = WindowProxyStagePanels::makeConfiguredPanel(*bench.overlays, WindowProxyStageRole::visual,
                                                             Rect(200, 200, 400, 300), std::nullopt);
    std::vector<double> samples;
    int passes = 0, readBack = 0, round = 0;
    // The panel's centre as a root pixel. Its x is 200 + 400 / 2 = 400; its y is 200 + 300 / 2 =
    // 350 counted from the bottom, while the root counts from the top, so a screen 800 high gives
    // 450.
    const int cx = 400, cy = int(bench.screen.frame.height()) - 350;
    for (auto _ : state) {
        // Red in odd rounds and blue in even ones, so a pixel left over from the round before
        // cannot pass for the new content.
        const QColor shade = (++round % 2) ? QColor(Qt::red) : QColor(Qt::blue);
        panel->setContentWidget(colour(shade));
        const auto started = Clock::now();
        panel->orderFrontRegardless();
        panel->markContentChanged();
        WindowAnimationPresentationBarrier barrier(bench.scheduler);
        std::optional<bool> result;
        // The lambda captures nothing and takes the task by value, so the coroutine frame owns
        // what it awaits and does not depend on the lambda object. The outcome is written through
        // the pointer.
        auto run = [](QCoro::Task<bool> task, std::optional<bool> *out) -> QCoro::Task<> {
            *out = co_await std::move(task);
        };
        run(barrier.wait(
                *panel, [] { return true; }, [&] { return panel->hasPresentation(); }),
            &result);
        pumpUntil([&] { return result.has_value(); }, 5000);
        const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
        // True only when the barrier answered and answered true; an empty result and a false one
        // both fail the test. The time is recorded in each case.
        if (result == true) {
            ++passes;
            // Read straight after the barrier with no events pumped in between, since the question
            // is whether the root shows the change at that moment. The clock has already been
            // read, so this round trip is not in the sample.
            readBack += bench.rootPixel(cx, cy) == shade.rgb();
        }
        state.SetIterationTime(seconds);
        samples.push_back(seconds);
        panel->orderOut();
        // Lets the hidden panel disappear from the root, so that the next round does not start
        // with the old picture still showing.
        pumpUntil([&] { return bench.rootPixel(cx, cy) != shade.rgb(); }, 1000);
    }
    const std::string name = compositor ? "barrier_xcompmgr" : "barrier_plain";
    recordMedian(name, samples);
    // Without a pass the share is 0, which avoids a division by zero. With 27 matches in 30 passes
    // it is 0.9, printed as 90.0 %.
    shares()[name] = passes ? double(readBack) / passes : 0;
    state.counters["passes"] = passes;
    state.counters["readback_share"] = passes ? double(readBack) / passes : 0;
    if (compositor)
        bench.desktop->stopCompositor();
}
BENCHMARK(BM_ShowToBarrier)
    ->ArgName("xcompmgr")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(30);

// One frame of a cover without a compositor: the still moved, painted at once, and the posted
// work after the flush (the shape) done.
void BM_CoverFrameWithoutCompositor(benchmark::State &state)
{
    Bench &bench = *Bench::current();
    if (!bench.desktop->stopCompositor()) {
        state.SkipWithError("compositor could not be stopped");
        return;
    }
    pumpUntil([&] { return !bench.overlays->isCompositing(); }, 5000);
    const Rect screen = bench.screen.frame;
    auto panel = WindowProxyStagePanels::makeConfiguredPanel(*bench.overlays, WindowProxyStageRole::visual, screen,
                                                             std::nullopt);
    LayerHost host(*panel, bench.scheduler, 60);
    QImage still(400, 300, QImage::Format_ARGB32_Premultiplied);
    still.fill(Qt::red);
    // Changes to the layers are made between begin() and commit(), here for the first tree and in
    // the loop for each move.
    host.begin();
    host.rootLayer().update([&](LayerProperties &p) { p.setFrame(Rect{0, 0, screen.width(), screen.height()}); });
    auto coverLayer = std::make_unique<Layer>();
    coverLayer->update([&](LayerProperties &p) {
        p.anchorPoint = Point{0, 0};
        p.shadowColor = Qt::black;
        p.shadowOpacity = 0.3;
        p.shadowRadius = 16;
        p.shadowOffset = Point{0, -8};
    });
    auto imageLayer = std::make_unique<Layer>();
    // The image sits at the origin of the cover layer, so moving the cover carries it along and
    // the loop has to change only one layer.
    imageLayer->update([&](LayerProperties &p) {
        p.anchorPoint = Point{0, 0};
        p.contents = still;
        p.contentsGravity = LayerContentsGravity::resize;
        p.setFrame(Rect{0, 0, 400, 300});
    });
    Layer *image = coverLayer->addSublayer(std::move(imageLayer));
    (void)image;
    // The tree takes ownership of the layer, and the returned pointer stays useful while the host
    // and its tree live, which is to the end of this function.
    Layer *cover = host.rootLayer().addSublayer(std::move(coverLayer));
    host.commit();
    auto *view = new LayerView(host);
    QPalette clear = view->palette();
    // With an opaque Window colour, a background filled from the palette would cover the whole
    // stage and not just the still.
    clear.setColor(QPalette::Window, Qt::transparent);
    view->setPalette(clear);
    panel->setContentWidget(view);
    panel->orderFrontRegardless();
    // The first presentation, with the showing of the window, is waited for here so that the loop
    // times only frames of a panel already on screen.
    pumpUntil([&] { return panel->hasPresentation(); }, 5000);

    std::vector<double> samples;
    int step = 0;
    for (auto _ : state) {
        const auto started = Clock::now();
        host.begin();
        // Moves the still by 5 per step and wraps after 40: step 1 is at 205, step 39 at 395, step
        // 40 back at 200. Successive frames therefore always differ and there is something to
        // paint.
        cover->update([&](LayerProperties &p) { p.setFrame(Rect{200.0 + (++step % 40) * 5, 300, 400, 300}); });
        host.commit();
        host.flush();
        QCoreApplication::processEvents(); // the posted work after the flush
        const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
        state.SetIterationTime(seconds);
        samples.push_back(seconds);
    }
    recordMedian("cover_frame_plain", samples);
    panel->orderOut();
    // The view refers to the host, and the host, declared after the panel, is destroyed before it.
    // Taking the view out now keeps the panel from holding a view whose host is gone.
    panel->setContentWidget(nullptr);
}
BENCHMARK(BM_CoverFrameWithoutCompositor)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(60);

// The floor: the still drawn once with QPainter into a full-screen image.
void BM_PlainPaintOfTheStill(benchmark::State &state)
{
    Bench &bench = *Bench::current();
    QImage canvas(int(bench.screen.frame.width()), int(bench.screen.frame.height()),
                  QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QImage still(400, 300, QImage::Format_ARGB32_Premultiplied);
    still.fill(Qt::red);
    std::vector<double> samples;
    int step = 0;
    for (auto _ : state) {
        const auto started = Clock::now();
        QPainter painter(&canvas);
        // Uses the same size and the same run of positions as the cover benchmark, so the two
        // medians compare like with like. Earlier copies stay on the canvas, since it is cleared
        // only once.
        painter.drawImage(QPointF(200.0 + (++step % 40) * 5, 300), still);
        // Ends the painting inside the timed span, before the clock is read.
        painter.end();
        const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
        state.SetIterationTime(seconds);
        samples.push_back(seconds);
    }
    recordMedian("still_plain_paint", samples);
}
BENCHMARK(BM_PlainPaintOfTheStill)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(60);

} // namespace

int main(int argc, char **argv)
{
    // Declared outside the block below, so the X server outlasts the application and the overlays
    // that are connected to it.
    X11TestDesktop desktop;
    if (!startBenchProgram(&argc, argv, desktop, "OverlayPanelBench", false))
        return 1;
    {
        // The application is made before the Bench and so destroyed after it, which keeps Qt alive
        // while the overlays are torn down.
        QApplication application(argc, argv);
        Bench bench;
        bench.desktop = &desktop;
        // The test for an empty list has to come first, because front() below needs at least one
        // screen.
        if (!bench.openOverlays(desktop.displayName(), false) || bench.backend->displays().screens().isEmpty())
            return 1;
        bench.screen = bench.backend->displays().screens().front();
        Bench::current() = &bench;
        benchmark::RunSpecifiedBenchmarks();
        // Cleared before bench goes out of scope, so the static pointer never dangles.
        Bench::current() = nullptr;
    }
    benchmark::Shutdown();

    std::printf("\nMedians, same run:\n");
    printRatio("first frame, prefilled vs new", "first_frame_prefilled", "first_frame_new", 0.1);
    printRatio("show to barrier, xcompmgr vs none", "barrier_xcompmgr", "barrier_plain", 0);
    printRatio("cover frame without compositor vs QPainter still", "cover_frame_plain", "still_plain_paint", 0);
    for (const auto &[name, share] : shares())
        std::printf("%-40s %5.1f %% of barrier passes already on the root\n", name.c_str(), share * 100);
    return 0;
}
