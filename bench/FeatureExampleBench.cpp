// One frame of a settings walkthrough example painted offscreen, as its 1/30-s tick repaints it:
// the Mission Control scene (642 × 300) and the gesture desktop (376 × 235). Each iteration also
// fills a plain image of the same size with QPainter, the peer printed beside; the budget is a
// tenth of the 33.3-ms tick.
#include "Features/Settings/FeatureExampleGeometry.h"
#include "Features/Settings/FeaturePages/GestureFeatureExample.h"
#include "Features/Settings/FeaturePages/MissionControlExample.h"
#include "Preferences/PreferencesStore.h"
#include "Shared/InMemoryUserDefaults.h"
#include "Shared/NotificationCenter.h"
#include "Shared/VirtualScheduler.h"

#include "BenchMedians.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

using namespace Vorazar;

namespace {

constexpr double exampleTick = 1.0 / 30;
// A tenth of 33.3 ms is about 3.33 ms, the limit that the printed verdict uses.
constexpr double frameBudget = exampleTick * 0.1;

// Paints `paint` into a frame of `size` each iteration, one tick later on the virtual clock
// each time, and then the plain fill of the same size; records both medians under `name`.
void timeFrames(benchmark::State &state, const std::string &name, QSize size, VirtualScheduler &scheduler,
                QWidget &picture)
{
    // Both images share one size and pixel format, so the ratio compares painting work and not a
    // format conversion.
    QImage frame(size, QImage::Format_ARGB32_Premultiplied);
    QImage plain(size, QImage::Format_ARGB32_Premultiplied);
    // No iteration count is fixed, so the library may call the benchmark several times while it
    // settles on one; local vectors let each call compute its medians from its own samples alone.
    std::vector<double> frames;
    std::vector<double> fills;
    for (auto _ : state) {
        // The clock is moved on before the timer starts, so work that the scheduler runs for the
        // tick is not counted, only the repaint that follows.
        scheduler.advance(exampleTick);
        const auto start = std::chrono::steady_clock::now();
        // render draws over what the image already holds, so without this the previous frame would
        // show through transparent parts. The clearing counts as part of the frame's time.
        frame.fill(Qt::transparent);
        picture.render(&frame);
        const auto painted = std::chrono::steady_clock::now();
        {
            // The painter is destroyed at the end of this block, so painting has ended before the
            // next clock reading.
            QPainter painter(&plain);
            painter.fillRect(QRect(QPoint(0, 0), size), QColor(40, 120, 200));
        }
        const auto filled = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(frame.constBits());
        benchmark::DoNotOptimize(plain.constBits());
        frames.push_back(std::chrono::duration<double>(painted - start).count());
        fills.push_back(std::chrono::duration<double>(filled - painted).count());
    }
    const double frameMedian = median(frames);
    const double fillMedian = median(fills);
    state.counters["frame_ms"] = frameMedian * 1e3;
    state.counters["plain_fill_ms"] = fillMedian * 1e3;
    // A fill median of zero would divide by zero, so the ratio is then reported as 0.
    state.counters["ratio"] = fillMedian > 0 ? frameMedian / fillMedian : 0;
    state.counters["budget_ms"] = frameBudget * 1e3;
    // These keys, the bare name and the name with "/plain", are the ones printExampleFrame looks
    // up after the run, so both places must change together.
    recordMedian(name, frames);
    recordMedian(name + "/plain", fills);
}

// The order of the members matters: `preferences` is built from the two above it and is destroyed
// before them. Each benchmark call makes its own store, so neither settings nor virtual time carry
// over.
struct ExampleBenchStore {
    InMemoryUserDefaults defaults;
    NotificationCenter notifications;
    PreferencesStore preferences{defaults, notifications};
    VirtualScheduler scheduler;
};

} // namespace

static void MissionControlSceneFrame(benchmark::State &state)
{
    ExampleBenchStore store;
    MissionControlExample example(store.preferences, store.scheduler, false, nullptr);
    example.resize(642, 420);
    example.show();
    QWidget &picture = *example.picture();
    // The picture gets its size directly, after the example is shown, so the measured frame does
    // not depend on the room the example gave it. timeFrames then takes its image size from the
    // picture.
    picture.resize(642, int(MissionControlExampleGeometry::height));
    timeFrames(state, "missionControl", picture.size(), store.scheduler, picture);
}
BENCHMARK(MissionControlSceneFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

static void GestureDesktopFrame(benchmark::State &state)
{
    // Argument 1 selects the shake example and 0 the flick; the same flag picks the name that the
    // median is recorded under.
    const bool isShake = state.range(0) != 0;
    ExampleBenchStore store;
    GestureFeatureExample example(isShake, store.scheduler, false);
    example.resize(int(GestureExampleGeometry::fullWidth), 400);
    example.show();
    QWidget &area = *example.area();
    area.resize(int(GestureExampleGeometry::fullWidth), int(GestureExampleGeometry::height));
    timeFrames(state, isShake ? "gesture/shake" : "gesture/flick", area.size(), store.scheduler, area);
}
BENCHMARK(GestureDesktopFrame)->ArgName("shake")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

namespace {

void printExampleFrame(const char *label, const std::string &name)
{
    const auto &values = benchMedians();
    const auto frame = values.find(name);
    const auto plain = values.find(name + "/plain");
    // A benchmark left out by a filter has no entry, and a zero fill could not be divided by; both
    // print n/a. Otherwise a 2 ms frame over a 0.1 ms fill prints 20.0x and meets the budget.
    if (frame == values.end() || plain == values.end() || plain->second <= 0) {
        std::printf("%-40s n/a\n", label);
        return;
    }
    std::printf("%-40s %8.3f ms, plain fill %8.3f ms = %7.1fx; budget %.2f ms: %s\n", label, frame->second * 1e3,
                plain->second * 1e3, frame->second / plain->second, frameBudget * 1e3,
                frame->second <= frameBudget ? "met" : "missed");
}

} // namespace

int main(int argc, char **argv)
{
    // Must come before the QApplication, which chooses its platform plugin while it is
    // constructed. Offscreen, the widgets can be shown without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\nOne frame against a plain QPainter fill of its size (medians):\n");
    printExampleFrame("Mission Control scene 642x300", "missionControl");
    printExampleFrame("Shake to Minimize desktop 376x235", "gesture/shake");
    printExampleFrame("Panel Flick desktop 376x235", "gesture/flick");
    return 0;
}
