// The tiling stage on a real X server (Xvfb, openbox, xcompmgr), Qt on the xcb platform: the
// stage's preparation of 2, 4 and 8 xterms (listing, backdrop and stills under one deadline, the
// identity and display checks, the stage built) against the capture platform alone taking the
// same listing, backdrop and stills at once, alternating in one run; then the frames a stage of
// 8 moving proxies paints in a second. Ratios are printed at the end.

#include "Features/TilingAnimation/WindowTilingCapturePreparation.h"
#include "Features/TilingAnimation/WindowTilingCaptureStaging.h"
#include "Features/TilingAnimation/WindowTilingOverlayStage.h"
#include "Features/Animations/WindowProxyAnimationGeometry.h"
#include "Platform/WindowServer.h"

#include "BenchMedians.h"
#include "BenchTilingStaging.h"
#include "BenchX11Desktop.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <memory>
#include <optional>
#include <vector>

using namespace Vorazar;

namespace {

using Clock = std::chrono::steady_clock;
using Item = WindowTilingAnimationController::Item;

// Shared state of the two benchmark functions. Google Benchmark passes them only its State, so
// they reach this object through current(), which main sets before the run and clears after it.
struct Bench : BenchTilingX11 {
    std::unique_ptr<WindowTilingCaptureStaging> staging;
    QList<Item> items; // eight xterms

    static Bench *&current()
    {
        static Bench *bench = nullptr;
        return bench;
    }
};

// The listing, then the backdrop and every still at once, straight from the platform.
QCoro::Task<bool> captureAlone(Bench *bench, QList<Item> items)
{
    auto listing = bench->capture->shareableContent({});
    const auto content = co_await listing;
    if (!content || content->displays.isEmpty())
        co_return false;
    QList<std::uint32_t> excluded;
    std::vector<QCoro::Task<Platform::CaptureResult<QImage>>> stills;
    const double scale = bench->screen.backingScaleFactor;
    // The pixel budget, the sizes and the capture configurations come from the preparation's own
    // helpers, so the comparison asks the platform for images made by the same rules.
    const auto budget = WindowTilingCapturePreparation::windowPixelBudget(items.size());
    for (const Item &item : items) {
        excluded << item.windowID;
        for (const auto &window : content->windows) {
            if (window.windowID != item.windowID)
                continue;
            const auto pixels = WindowProxyAnimationGeometry::pixelSize(item.source.size, scale, budget);
            // A QCoro task starts when it is called, so storing it unawaited lets the captures
            // overlap. Awaiting each one here would run them one after another and make this side
            // slower than it should be.
            stills.push_back(bench->capture->captureImage(
                Platform::ContentFilter::desktopIndependentWindow(window, scale),
                WindowTilingCapturePreparation::captureConfiguration(int(pixels->width), int(pixels->height), false),
                Platform::CapturePriority::userInitiated, {}));
        }
    }
    const auto pixels = WindowProxyAnimationGeometry::pixelSize(bench->screen.frame.size, scale,
                                                                WindowTilingCapturePreparation::backdropPixelBudget);
    // Started after the loop because the filter needs the complete list of excluded ids: the
    // backdrop is the display without the windows being tiled.
    stills.push_back(bench->capture->captureImage(
        Platform::ContentFilter::displayExcludingWindows(content->displays.front(), excluded),
        WindowTilingCapturePreparation::captureConfiguration(int(pixels->width), int(pixels->height), true),
        Platform::CapturePriority::userInitiated, {}));
    // Eight items need nine tasks, eight stills and the backdrop. A window missing from the
    // listing adds no still, which leaves eight and makes the result false.
    bool all = qsizetype(stills.size()) == items.size() + 1;
    // The co_await stands left of && so that each task is awaited even after one has failed. The
    // other way round, the first failure would skip the rest and end the measured time early.
    for (auto &still : stills)
        all = bool(co_await still) && all;
    co_return all;
}

// A preparation that gives no stage is a figure, not an end: its reason is counted, and the
// ratio of stages to preparations asked is printed.
void BM_PrepareAgainstCaptureAlone(benchmark::State &state)
{
    Bench &bench = *Bench::current();
    // Takes the first 2, 4 or 8 xterms, according to the Arg the case was registered with.
    const QList<Item> items = bench.items.mid(0, state.range(0));
    const std::string n = std::to_string(items.size());
    std::vector<double> prepared, alone;
    int asked = 0, staged = 0, aloneFailed = 0;
    std::map<std::string, int> reasons;
    for (auto _ : state) {
        auto started = Clock::now();
        const auto raw = await(captureAlone(&bench, items));
        const double aloneSeconds = std::chrono::duration<double>(Clock::now() - started).count();
        // Two ways to fail: raw is empty when the wait ended without an answer, and holds false
        // when a listing or an image failed. Neither gives a sample.
        if (raw && *raw)
            alone.push_back(aloneSeconds);
        else
            ++aloneFailed;

        started = Clock::now();
        const auto result = await(bench.staging->prepare(items, bench.screen, {}, {}));
        const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
        // Set before the failure check, because with UseManualTime the iteration's time comes from
        // here. A failed preparation therefore counts in the library's own figure but not in the
        // median, which uses only the samples in prepared.
        state.SetIterationTime(seconds);
        ++asked;
        if (!result || !result->stage) {
            ++reasons[result ? rawValue(result->failure).toStdString() : "no answer in 10 s"];
            continue;
        }
        ++staged;
        prepared.push_back(seconds);
        // Closed after the clock was read, so the closing is not measured and stages do not pile
        // up over the iterations.
        result->stage->close();
    }
    state.counters["staged"] = staged;
    state.counters["asked"] = asked;
    recordMedian("prepare_" + n, prepared);
    recordMedian("alone_" + n, alone);
    benchMedians()["prepare_p95_" + n] = percentile95(prepared);
    // With 27 stages from 30 preparations this stores 0.9; main looks it up by the same key.
    benchMedians()["staged_ratio_" + n] = asked > 0 ? double(staged) / asked : 0;
    for (const auto &[reason, count] : reasons)
        std::printf("%s windows: no stage %d times: %s\n", n.c_str(), count, reason.c_str());
    if (aloneFailed > 0)
        std::printf("%s windows: the capture platform alone failed %d times\n", n.c_str(), aloneFailed);
}

void BM_EightProxiesPaint(benchmark::State &state)
{
    Bench &bench = *Bench::current();
    // Prepared once, outside the loop, so the frame rate holds none of the capture cost.
    const auto result = await(bench.staging->prepare(bench.items, bench.screen, {}, {}));
    if (!result || !result->stage) {
        state.SkipWithError("no stage");
        return;
    }
    // The cast is unchecked: it relies on the staging building a WindowTilingOverlayStage, the
    // type that has startAnimation and framesPainted.
    const auto stage = std::static_pointer_cast<WindowTilingOverlayStage>(result->stage);
    stage->show();
    std::vector<double> rates;
    for (auto _ : state) {
        // Started anew in each iteration and longer than the one second pumped below, so the
        // proxies are still moving when the frames are counted.
        stage->startAnimation(1.2);
        const std::uint64_t before = stage->framesPainted();
        const auto started = Clock::now();
        // The condition is never true, so this runs the event loop for the full 1000 ms, which is
        // what lets the stage paint.
        pumpUntil([] { return false; }, 1000);
        // The rate is divided by the time measured, not by a nominal second: 61 frames in 1.02 s
        // give 59.8.
        const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
        rates.push_back(double(stage->framesPainted() - before) / seconds);
        state.SetIterationTime(seconds);
    }
    stage->close();
    recordMedian("paint_rate_8", rates);
}

BENCHMARK(BM_PrepareAgainstCaptureAlone)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(30);
BENCHMARK(BM_EightProxiesPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    // Declared outside the block below, so the X server outlives the QApplication and the Bench
    // connected to it.
    X11TestDesktop desktop;
    if (!startBenchProgram(&argc, argv, desktop, "TilingStageBench", true))
        return 1;
    QList<X11TestClient> terminals;
    for (int i = 0; i < 8; ++i) {
        // Each xterm is 90 pixels right of and 50 below the one before, from +40+40 to +670+390,
        // so all eight start overlapping.
        auto term = desktop.startXterm(
            {QStringLiteral("-geometry"), QStringLiteral("60x18+%1+%2").arg(40 + 90 * i).arg(40 + 50 * i)});
        if (!term) {
            std::fprintf(stderr, "TilingStageBench: xterm did not start\n");
            return 1;
        }
        terminals << *term;
    }
    {
        QApplication application(argc, argv);
        Bench bench;
        if (!bench.start(desktop.displayName()))
            return 1;
        const Platform::Screen screen = bench.screen;
        bench.staging = std::make_unique<WindowTilingCaptureStaging>(bench.stagingSystem());
        const double width = screen.frame.width() / 4;
        for (int i = 0; i < terminals.size(); ++i) {
            const auto list = bench.backend->windowServer().copyWindowList(
                Platform::WindowListOption::includingWindow | Platform::WindowListOption::excludeDesktopElements,
                terminals[i].window);
            // The bounds become the item's source rectangle, so a window listed without them
            // cannot be used and ends the program.
            if (!list || list->isEmpty() || !list->front().bounds) {
                std::fprintf(stderr, "TilingStageBench: an xterm is not listed\n");
                return 1;
            }
            // Four columns and two rows: item 5 goes to column 1, row 1, at x = width and y = 440.
            // Rows are 400 apart and tiles 380 high, which leaves a gap of 20.
            const Rect tile{width * (i % 4), 40 + 400.0 * (i / 4), width, 380};
            bench.items << Item{std::uint32_t(terminals[i].window),
                                std::int32_t(list->front().ownerProcessIdentifier.value_or(0)), *list->front().bounds,
                                tile};
        }
        Bench::current() = &bench;
        benchmark::RunSpecifiedBenchmarks();
        Bench::current() = nullptr;
        // The staging was built from the bench's stagingSystem(), so it goes before stop() ends
        // what lies under it.
        bench.staging.reset();
        bench.stop();
    }
    benchmark::Shutdown();
    std::printf("\nMedians, same run, load %s:\n", loadAverage().c_str());
    // A case left out by a benchmark filter has no entry; find() skips it, where operator[] would
    // insert a zero.
    for (const char *n : {"2", "4", "8"})
        if (const auto ratio = benchMedians().find(std::string("staged_ratio_") + n); ratio != benchMedians().end())
            std::printf("%-44s %8.3f\n", (std::string("stages / preparations asked, ") + n + " windows").c_str(),
                        ratio->second);
    printRatio("prepare vs capture alone, 2 windows", "prepare_2", "alone_2", 1.2);
    printRatio("prepare vs capture alone, 4 windows", "prepare_4", "alone_4", 1.2);
    printRatio("prepare vs capture alone, 8 windows", "prepare_8", "alone_8", 1.2);
    const auto &values = benchMedians();
    // The samples are in seconds, so the 400 ms target is compared as 0.4 and only the printed
    // value is scaled.
    if (const auto p95 = values.find("prepare_p95_4"); p95 != values.end())
        std::printf("%-44s %8.3f ms  (target < 400 ms: %s)\n", "prepare p95, 4 windows", p95->second * 1e3,
                    p95->second < 0.4 ? "met" : "missed");
    // The limit is 59, not the printed 60, so a rate such as 59.8 still counts as met.
    if (const auto rate = values.find("paint_rate_8"); rate != values.end())
        std::printf("%-44s %8.1f frames/s  (target 60: %s)\n", "8 moving proxies paint", rate->second,
                    rate->second >= 59 ? "met" : "missed");
    return 0;
}
