// Frames a layer panel paints per second while a 700 × 880 image crosses a 1440 × 900 stage:
// each frame moves the layer, repaints only the changed area and paints the tree into it.
// LayerPaintStageBench paints a tiling stage of n windows in full every frame: a masked
// display backdrop and n nine-sliced window images with shadows, all resizing as they glide;
// cache:0 blurs every shadow afresh, cache:1 nine-slices them from the panel's cache.
#include "Core/Overlays/Layer.h"
#include "Core/Overlays/LayerHost.h"
#include "Core/Overlays/LayerPaintCache.h"
#include "Core/Overlays/LayerPath.h"
#include "Core/Overlays/LayerPainter.h"
#include "Core/Overlays/OverlayPanelFactory.h"
#include "Platform/Sim/SimDesktop.h"
#include "Platform/Sim/SimOverlayWindows.h"
#include "Shared/VirtualScheduler.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPainter>

using namespace Vorazar;

namespace {

// A layer host on a panel of the simulated desktop, on a virtual clock.
struct SimLayerPanel {
    // The order of the members matters: each one is built from those above it, and destruction
    // runs in reverse, so the host goes before its panel and the scheduler goes last.
    VirtualScheduler scheduler{1.0};
    SimDesktop desktop{&scheduler};
    SimOverlayWindows overlays{desktop, scheduler};
    std::unique_ptr<OverlayPanel> panel = OverlayPanelFactory::make(overlays, false, OverlayWindowLevel::screenSaver);
    LayerHost host{*panel, scheduler, 60};
};

} // namespace

static void LayerPaintBench(benchmark::State &state)
{
    SimLayerPanel stage;
    VirtualScheduler &scheduler = stage.scheduler;
    LayerHost &host = stage.host;
    QImage picture(700, 880, QImage::Format_ARGB32_Premultiplied);
    picture.fill(QColor(40, 120, 200));
    // The temporary painter ends with this statement, so drawing is complete before the image is
    // handed to a layer.
    QPainter(&picture).fillRect(100, 100, 500, 680, QColor(220, 80, 40));
    host.rootLayer().update([](LayerProperties &p) {
        p.setFrame({0, 0, 1440, 900});
        p.backgroundColor = Qt::white;
    });
    auto moving = std::make_unique<Layer>();
    moving->update([&](LayerProperties &p) {
        p.setFrame({0, 10, 700, 880});
        p.contents = picture;
    });
    // The root layer takes ownership; the reference stays usable because the layer is never
    // removed while the stage lives.
    Layer &layer = *host.rootLayer().addSublayer(std::move(moving));
    // Done ahead of the loop so that setting up the tree is not timed.
    host.flush();

    QImage canvas(1440, 900, QImage::Format_ARGB32_Premultiplied);
    LayerPainter painter;
    double x = 0;
    for (auto _ : state) {
        // 740 is the stage width less the image width. From 0 the layer takes 62 steps to 744,
        // then jumps back, so a round is 63 frames.
        x = x >= 740 ? 0 : x + 12; // about a second to cross at 60 Hz
        layer.update([x](LayerProperties &p) { p.setFrame({x, 10, 700, 880}); });
        host.commit();
        // The painter object is kept across frames for this call, while paint is static. The clip
        // holds the fill and the layers to the changed region, although the fill is given its
        // whole bounding rectangle.
        const QRegion changed = painter.changedArea(host.rootLayer(), scheduler.mediaTime(), 900);
        QPainter p(&canvas);
        p.setClipRegion(changed);
        // The canvas still holds the previous frame, so the place the layer has left must be wiped
        // before the tree is painted.
        p.fillRect(changed.boundingRect(), Qt::white);
        LayerPainter::paint(p, host.rootLayer(), scheduler.mediaTime(), 900);
        benchmark::DoNotOptimize(canvas.constBits());
    }
    // A rate counter is divided by the elapsed time: 120 iterations in 2 s show as 60.
    state.counters["frames_per_second"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["target"] = 60;
}
BENCHMARK(LayerPaintBench)->Unit(benchmark::kMillisecond)->UseRealTime();

static void LayerPaintStageBench(benchmark::State &state)
{
    const int count = int(state.range(0));
    const bool cached = state.range(1) != 0;
    SimLayerPanel stage;
    VirtualScheduler &scheduler = stage.scheduler;
    LayerHost &host = stage.host;
    QImage backdrop(1440, 900, QImage::Format_ARGB32_Premultiplied);
    backdrop.fill(QColor(30, 90, 60));
    QImage window(720, 450, QImage::Format_ARGB32_Premultiplied);
    window.fill(QColor(40, 120, 200));
    QPainter(&window).fillRect(0, 0, 720, 28, QColor(220, 220, 220));
    host.rootLayer().update([](LayerProperties &p) { p.setFrame({0, 0, 1440, 900}); });
    auto backdropLayer = std::make_unique<Layer>();
    backdropLayer->update([&](LayerProperties &p) {
        p.setFrame({0, 0, 1440, 900});
        p.contents = backdrop;
    });
    host.rootLayer().addSublayer(std::move(backdropLayer));
    QList<Rect> maskFrames;
    std::vector<Layer *> proxies;
    for (int i = 0; i < count; ++i) {
        auto proxy = std::make_unique<Layer>();
        proxy->update([&](LayerProperties &p) {
            p.setFrame({40.0 + 60 * i, 40.0 + 40 * i, 720, 450});
            p.contents = window;
            // In fractions of the 720 × 450 image, this leaves fixed margins of 36 pixels at the
            // sides and 45 at top and bottom. The 28-pixel strip lies within the top margin, so
            // resizing does not stretch its height.
            p.contentsCenter = Rect(0.05, 0.1, 0.9, 0.8);
            p.shadowOpacity = 0.25;
            p.shadowRadius = 12;
            p.shadowOffset = {0, -3};
        });
        proxies.push_back(host.rootLayer().addSublayer(std::move(proxy)));
        // The rectangles all start at the left edge and grow: with four windows they are 360, 720,
        // 1080 and 1440 wide. The division is between integers, and the counts used here divide
        // 1440 evenly.
        maskFrames << Rect(0, 0, 1440 / count * (i + 1), 900);
    }
    auto mask = std::make_unique<Layer>();
    mask->update([&](LayerProperties &p) {
        p.setFrame({0, 0, 1440, 900});
        p.path = LayerPath::rects(maskFrames);
    });
    // The mask is built either way but attached only when the third argument is set; otherwise it
    // is freed with its pointer.
    if (state.range(2))
        host.rootLayer().setMask(std::move(mask));
    host.flush();

    QImage canvas(1440, 900, QImage::Format_ARGB32_Premultiplied);
    // Lives outside the loop so that what one frame stores can serve the next.
    LayerPaintCache cache;
    double step = 0;
    for (auto _ : state) {
        // Runs through 31 positions. At step 30 a window has moved by 219 and 93 and shrunk from
        // 720 × 450 to 429 × 303, so its size differs from one frame to the next.
        step = step >= 30 ? 0 : step + 1;
        for (int i = 0; i < count; ++i)
            proxies[i]->update([&](LayerProperties &p) {
                p.setFrame(
                    {40.0 + 60 * i + 7.3 * step, 40.0 + 40 * i + 3.1 * step, 720 - 9.7 * step, 450 - 4.9 * step});
            });
        host.commit();
        QPainter p(&canvas);
        // Source mode makes the transparent fill replace the old pixels; blended over them it
        // would change nothing. The mode is set back before painting so that the shadows blend
        // with what lies below.
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(canvas.rect(), Qt::transparent);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        LayerPainter::paint(p, host.rootLayer(), scheduler.mediaTime(), 900, cached ? &cache : nullptr);
        benchmark::DoNotOptimize(canvas.constBits());
    }
    state.counters["frames_per_second"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["target"] = 60;
}
// Three window counts, with and without cache and mask, make twelve runs.
BENCHMARK(LayerPaintStageBench)
    ->ArgsProduct({{2, 4, 8}, {0, 1}, {0, 1}})
    ->ArgNames({"windows", "cache", "mask"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
