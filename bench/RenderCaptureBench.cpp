// A live render of an xterm on a real X server (Xvfb with openbox and xcompmgr): from the request
// to the render capture's `onFrame`, against a plain still of the same xterm at the same size
// through the capture platform, in the same run. A render waits the readiness delay (1/30 s),
// observes the window before and after its still and hops to the main thread between steps, so
// the target is the still's median + 1/30 s + 2 ms. Median and p95 of each, and their ratio.

#include "Core/Capture/ScreenCaptureActivityCoordinator.h"
#include "Features/Animations/Proxy/WindowProxyRenderCapture.h"
#include "Features/Animations/Proxy/WindowProxyRenderCaptureBudget.h"
#include "Features/Diagnostics/RenderCaptureDiagnosticsInterface.h"
#include "Platform/X11/X11ScreenCapture.h"
#include "Shared/QtScheduler.h"

#include "BenchAwait.h"
#include "BenchMedians.h"
#include "BenchX11Desktop.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

using namespace Vorazar;

namespace {

using Clock = std::chrono::steady_clock;

// In seconds. The value is handed to the render capture and also added to the target in main, so
// changing it moves the measured path and its goal together. The report's "1/30 s + 2 ms" text is
// a literal and does not follow either constant.
constexpr double readinessDelay = 1.0 / 30;
constexpr double allowance = 0.002;

// Keeps the result of the last finished capture.
class FinishRecorder final : public RenderCaptureDiagnosticsInterface {
public:
    // Events other than the finish pass through unrecorded. A finish that carries no "result"
    // entry leaves an empty string here, which the benchmark then rejects because it is not
    // "delivered".
    void record(const QString &name, const QMap<QString, QString> &details) override
    {
        if (name == u"render_capture_finished")
            lastResult = details.value(QStringLiteral("result"));
    }
    QString lastResult;
};

// State that both benchmarks share, since a Google Benchmark function receives nothing but its
// State. The two vectors collect seconds per iteration and are never cleared, so main can compute
// its medians after all runs have ended.
struct Bench {
    QtScheduler scheduler;
    std::unique_ptr<X11ScreenCapture> screen;
    WindowProxyRenderCaptureTarget target;
    std::vector<double> stills;
    std::vector<double> renders;

    // A non-owning pointer to the Bench on main's stack. It is set only while the benchmarks run
    // and is null before and after; both benchmark functions dereference it without a check, so
    // they must not run outside that window.
    static Bench *&current()
    {
        static Bench *bench = nullptr;
        return bench;
    }

    Platform::ContentFilter filter() const
    {
        return Platform::ContentFilter::desktopIndependentWindow(
            {.windowID = target.windowID,
             .ownerProcessIdentifier = target.ownerProcessIdentifier,
             .frame = target.frame,
             .isOnScreen = true},
            1);
    }
    // The still borrows the render capture's own configuration, so both paths ask for the same
    // image setup and the ratio compares like with like. Fractions of the frame's size are cut off
    // by the int conversions.
    Platform::StreamConfiguration configuration() const
    {
        return WindowProxyRenderCapture::configuration(int(target.frame.width()), int(target.frame.height()));
    }
};

void BM_PlainStill(benchmark::State &state)
{
    Bench &bench = *Bench::current();
    for (auto _ : state) {
        const auto began = Clock::now();
        auto image = await(bench.screen->captureImage(bench.filter(), bench.configuration(),
                                                      Platform::CapturePriority::userInitiated, {}));
        // The clock is read before the image is checked, so the checks stay out of the sample.
        const double seconds = std::chrono::duration<double>(Clock::now() - began).count();
        // Three ways to fail: the wait yields nothing, the capture yields no image, or the image
        // itself is null. Any of them ends the benchmark before a sample is stored.
        if (!image || !*image || (*image)->isNull()) {
            state.SkipWithError("the still failed");
            return;
        }
        state.SetIterationTime(seconds);
        bench.stills.push_back(seconds);
    }
    state.counters["p95_ms"] = percentile95(bench.stills) * 1e3;
}

void BM_RenderToFrame(benchmark::State &state)
{
    Bench &bench = *Bench::current();
    ScreenCaptureActivityCoordinator coordinator{bench.scheduler};
    WindowProxyRenderCaptureBudget budget;
    FinishRecorder monitor;
    // One capture object serves all iterations, so its construction is not part of any sample.
    // Everything it is given is declared above it and is therefore destroyed after it.
    WindowProxyRenderCapture render(budget, bench.scheduler, readinessDelay, coordinator, *bench.screen, monitor);
    std::optional<QSize> delivered;
    int failures = 0;
    // Both callbacks write to locals of this function by reference. Those locals are declared
    // after the capture and die before it, which is why stop() has to come at the end of the
    // function.
    render.onFrame = [&](const WindowProxyRenderCapture::Frame &frame) { delivered = frame.image.size(); };
    render.onFailure = [&] { ++failures; };
    for (auto _ : state) {
        delivered.reset();
        failures = 0;
        // A delivered target is not captured again until it is forgotten.
        render.invalidate();
        const auto began = Clock::now();
        render.capture(bench.filter(), bench.target, 1, bench.scheduler.now() + 2.0, [] { return true; });
        // Waiting for a failure as well as a frame lets a failed render end the wait at once. The
        // second test then tells the two apart: a failure alone leaves no delivered size.
        if (!pumpUntil([&] { return delivered.has_value() || failures > 0; }) || !delivered) {
            state.SkipWithError("no render delivered");
            // Leaves the loop instead of returning, so that stop() below still runs.
            break;
        }
        // The clock is read once the pump has returned, so the sample includes the short time the
        // pump needs to notice the delivered frame.
        const double seconds = std::chrono::duration<double>(Clock::now() - began).count();
        state.SetIterationTime(seconds);
        bench.renders.push_back(seconds);
        // The run's finish is recorded after the frame; let it end before the next request.
        if (!pumpUntil([&] { return monitor.activeCaptures == 0; }) || monitor.lastResult != u"delivered") {
            state.SkipWithError("the render did not finish as delivered");
            break;
        }
    }
    render.stop();
    state.counters["p95_ms"] = percentile95(bench.renders) * 1e3;
}

// Manual time makes the library report only what SetIterationTime receives, leaving out
// invalidation and the wait for the finish. The fixed count gives 60 samples per run with no
// calibration runs added to the shared vectors.
BENCHMARK(BM_PlainStill)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(60);
BENCHMARK(BM_RenderToFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(60);

// The xterm's listed entry (frame and owner) as the capture platform reads it.
std::optional<WindowProxyRenderCaptureTarget> xtermTarget(X11ScreenCapture &screen, std::uint32_t window)
{
    using namespace Platform::WindowListOption;
    // Only the window's identifier is known at this point; the owner and the frame stay blank and
    // are filled from the list entry that matches.
    const WindowProxyRenderCaptureTarget probe{window, 0, {}};
    std::optional<WindowProxyRenderCaptureTarget> found;
    // Reads the list again until the entry has a positive owner and a non-empty frame, so a window
    // listed before its details are ready is not taken. The result stays empty if the pump gives
    // up first.
    pumpUntil([&] {
        auto list = await(screen.copyWindowList(includingWindow | excludeDesktopElements, window));
        if (list && *list) {
            const auto observation = probe.observation(**list);
            if (observation && observation->ownerProcessIdentifier > 0 && !observation->frame.isEmpty())
                found = WindowProxyRenderCaptureTarget{observation->windowID, observation->ownerProcessIdentifier,
                                                       observation->frame};
        }
        return found.has_value();
    });
    return found;
}

} // namespace

int main(int argc, char **argv)
{
    X11TestDesktop desktop;
    if (!startBenchProgram(&argc, argv, desktop, "RenderCaptureBench", true))
        return 1;
    auto term = desktop.startXterm({QStringLiteral("-geometry"), QStringLiteral("100x40+60+60")});
    if (!term) {
        std::fprintf(stderr, "RenderCaptureBench: %s\n", qPrintable(term.error()));
        return 1;
    }
    // Declared outside the block below because the samples they are computed from are destroyed
    // with the Bench at its end.
    double stillMedian = 0, stillP95 = 0, renderMedian = 0, renderP95 = 0;
    Rect frame;
    {
        // The block ends the Bench and then the application while the test desktop, declared first
        // in main, is still there for their teardown.
        QCoreApplication application(argc, argv);
        Bench bench;
        bench.screen =
            std::make_unique<X11ScreenCapture>(X11ScreenCapture::Options{.displayName = desktop.displayName()});
        if (!bench.screen->start() || !bench.screen->isAvailable()) {
            std::fprintf(stderr, "RenderCaptureBench: no Composite on the test server\n");
            return 1;
        }
        const auto target = xtermTarget(*bench.screen, term->window);
        if (!target) {
            std::fprintf(stderr, "RenderCaptureBench: the xterm is not listed\n");
            return 1;
        }
        bench.target = *target;
        frame = target->frame;
        Bench::current() = &bench;
        benchmark::RunSpecifiedBenchmarks();
        Bench::current() = nullptr;
        stillMedian = median(bench.stills);
        stillP95 = percentile95(bench.stills);
        renderMedian = median(bench.renders);
        renderP95 = percentile95(bench.renders);
        bench.screen->stop();
    }
    benchmark::Shutdown();
    (void)desktop.stopCompositor();

    // Stays at zero when the file cannot be opened, and is reset to zero when fewer than three
    // numbers are read, so a partly read line is never printed.
    double load[3] = {0, 0, 0};
    if (std::FILE *file = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(file, "%lf %lf %lf", &load[0], &load[1], &load[2]) != 3)
            load[0] = load[1] = load[2] = 0;
        std::fclose(file);
    }
    // With a still median of 5 ms the target is 5 + 33.333 + 2 = 40.333 ms.
    const double target = stillMedian + readinessDelay + allowance;
    std::printf("\nxterm %.0f x %.0f, xcompmgr; load average %.2f %.2f %.2f\n", frame.width(), frame.height(), load[0],
                load[1], load[2]);
    std::printf("plain still:        median %8.3f ms, p95 %8.3f ms\n", stillMedian * 1e3, stillP95 * 1e3);
    std::printf("request -> onFrame: median %8.3f ms, p95 %8.3f ms\n", renderMedian * 1e3, renderP95 * 1e3);
    std::printf("ratio (render / still medians): %.2fx\n", stillMedian > 0 ? renderMedian / stillMedian : 0.0);
    // With a 5 ms still and a 42 ms render this prints 3.667 ms, more than the 2 ms allowance, so
    // the verdict below is "missed".
    std::printf("render beyond the still and the readiness delay: %.3f ms\n",
                (renderMedian - stillMedian - readinessDelay) * 1e3);
    // A render median of zero counts as missed, so a run without render samples cannot pass as a
    // fast one.
    std::printf("target: still + 1/30 s + 2 ms = %.3f ms: %s\n", target * 1e3,
                renderMedian > 0 && renderMedian <= target ? "met" : "missed");
    // The verdict is only printed; a missed target does not change the exit code.
    return 0;
}
