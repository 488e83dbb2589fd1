// Frames a layer panel paints per second while a 700 × 880 image crosses a 1440 × 900 stage:
// each frame moves the layer, repaints only the changed area and paints the tree into it.
#include "Core/Overlays/Layer.h"
#include "Core/Overlays/LayerHost.h"
#include "Core/Overlays/LayerPainter.h"
#include "Core/Overlays/OverlayPanelFactory.h"
#include "Platform/Sim/SimDesktop.h"
#include "Platform/Sim/SimOverlayWindows.h"
#include "Shared/VirtualScheduler.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPainter>

using namespace Vorazar;

static void LayerPaintBench(benchmark::State &state)
{
    VirtualScheduler scheduler{1.0};
    SimDesktop desktop{&scheduler};
    SimOverlayWindows overlays{desktop, scheduler};
    auto panel = OverlayPanelFactory::make(overlays, false, OverlayWindowLevel::screenSaver);
    LayerHost host(*panel, scheduler, 60);
    QImage picture(700, 880, QImage::Format_ARGB32_Premultiplied);
    picture.fill(QColor(40, 120, 200));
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
    Layer &layer = *host.rootLayer().addSublayer(std::move(moving));
    host.flush();

    QImage stage(1440, 900, QImage::Format_ARGB32_Premultiplied);
    LayerPainter painter;
    double x = 0;
    for (auto _ : state) {
        x = x >= 740 ? 0 : x + 12; // about a second to cross at 60 Hz
        layer.update([x](LayerProperties &p) { p.setFrame({x, 10, 700, 880}); });
        host.commit();
        const QRegion changed = painter.changedArea(host.rootLayer(), scheduler.mediaTime(), 900);
        QPainter p(&stage);
        p.setClipRegion(changed);
        p.fillRect(changed.boundingRect(), Qt::white);
        LayerPainter::paint(p, host.rootLayer(), scheduler.mediaTime(), 900);
        benchmark::DoNotOptimize(stage.constBits());
    }
    state.counters["frames_per_second"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["target"] = 60;
}
BENCHMARK(LayerPaintBench)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
