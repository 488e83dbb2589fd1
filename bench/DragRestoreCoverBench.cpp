// The drag-away restore's cover on a real X server (Xvfb with openbox and xcompmgr), Qt on the
// xcb platform: from `cover` with a still that is already captured to its answer (true after
// two presented display ticks). Median and p99 against three 60 Hz frames.

#include "Features/Animations/Proxy/WindowDragRestoreAnimator.h"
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

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

using namespace Vorazar;

namespace {

using Clock = std::chrono::steady_clock;

// The value is in seconds, so 3 / 60 gives 0.05, which main prints as 50.0 ms. Only the median
// decides between met and missed; the p99 is printed beside it for information.
constexpr double threeFrames = 3.0 / 60.0;

// The samples live here, not in the benchmark function, because main still needs them for its
// closing line after the run.
struct Bench : BenchOverlays {
    std::vector<double> samples;

    // A benchmark function receives nothing but its State, so main hands the Bench over through
    // this pointer. The reference return lets main assign it, and it is null except while the
    // benchmarks run.
    static Bench *&current()
    {
        static Bench *bench = nullptr;
        return bench;
    }
};

// Turns the awaited answer into a value that pumpUntil can poll: `shown` stays empty until the
// animator answers, then holds true or false.
QCoro::Task<> showCover(WindowDragRestoreAnimator &animator, WindowDragRestorePreparation preparation,
                        WindowDragRestoreMotion motion, Point pointer, std::optional<bool> *shown)
{
    *shown = co_await animator.cover(std::move(preparation), motion, [pointer] { return pointer; });
}

void BM_CoverWithAReadyStill(benchmark::State &state)
{
    Bench &bench = *Bench::current();
    const Rect start{200, 150, 640, 480};
    const Point grab{400, 160};
    const auto motion = WindowDragRestoreMotion::make(start, grab, {480, 360}, 0.2);
    QImage image(int(start.width()), int(start.height()), QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(40, 120, 200));
    int captured = 0;
    // The capture hands back the prepared image without touching the X server, and counts its
    // calls so that the loop can tell when a still is in. `captured` and `image` are declared
    // before the animator, so they outlive the closure that refers to them.
    WindowDragRestoreAnimator animator(
        *bench.overlays, bench.backend->displays(), bench.scheduler,
        [&](std::uint32_t, Size size) -> QCoro::Task<std::optional<WindowDragRestoreStill>> {
            ++captured;
            co_return WindowDragRestoreStill{image, size};
        });
    std::uint32_t windowID = 0;
    for (auto _ : state) {
        // A new window each round, so every round captures; the still is in before the timing.
        animator.prepare(++windowID, start.size);
        // The window ID and the capture count climb together, so the seventh round waits for the
        // seventh capture.
        if (!pumpUntil([&] { return captured == int(windowID); }, 5000)) {
            state.SkipWithError("no still");
            break;
        }
        auto preparation = animator.takePreparation(windowID, start.size);
        std::optional<bool> shown;
        const auto began = Clock::now();
        // A QCoro task starts at the call and goes on when its Task object is dropped; the event
        // loop below carries it to its answer.
        showCover(animator, *preparation, *motion, grab, &shown);
        if (!pumpUntil([&] { return shown.has_value(); }, 5000) || !*shown) {
            state.SkipWithError("the cover was not shown");
            break;
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - began).count();
        state.SetIterationTime(seconds);
        bench.samples.push_back(seconds);
        animator.cancel();
        // The predicate is never true, so this simply runs the event loop for the whole interval
        // and keeps what cancel leaves behind out of the next timed span.
        pumpUntil([] { return false; }, 20);
    }
    state.counters["p99_ms"] = percentile99(bench.samples) * 1e3;
}
BENCHMARK(BM_CoverWithAReadyStill)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(100);

} // namespace

int main(int argc, char **argv)
{
    X11TestDesktop desktop;
    if (!startBenchProgram(&argc, argv, desktop, "DragRestoreCoverBench", true))
        return 1;
    // Declared outside the block so that the results survive it. At its end the Bench is destroyed
    // before the QApplication, and both are gone before the compositor is stopped.
    double medianSeconds = 0, p99Seconds = 0;
    {
        QApplication application(argc, argv);
        Bench bench;
        if (!bench.openOverlays(desktop.displayName(), false) || bench.backend->displays().screens().isEmpty())
            return 1;
        pumpUntil([&] { return bench.overlays->isCompositing(); }, 5000);
        Bench::current() = &bench;
        benchmark::RunSpecifiedBenchmarks();
        Bench::current() = nullptr;
        medianSeconds = median(bench.samples);
        p99Seconds = percentile99(bench.samples);
    }
    benchmark::Shutdown();
    (void)desktop.stopCompositor();

    std::printf("\ncover with a ready still, xcompmgr: median %.3f ms, p99 %.3f ms  (target median <= %.1f ms: %s)\n",
                medianSeconds * 1e3, p99Seconds * 1e3, threeFrames * 1e3,
                medianSeconds <= threeFrames ? "met" : "missed");
    return 0;
}
