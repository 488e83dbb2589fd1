// The full-size window preview on a real X server (Xvfb with openbox), Qt on the xcb platform:
// a retarget of a presented preview to a window with a retained image, to the panel's
// presentation check; then a 1440 x 900 full-size capture through the capturer against the raw
// still of the same window, alternating in one run. Ratios are printed at the end.

#include "Core/Capture/ScreenCaptureActivityCoordinator.h"
#include "Core/Capture/ScreenCaptureStillConfiguration.h"
#include "Core/Capture/ScreenCaptureWindowCatalog.h"
#include "Core/Capture/WindowThumbnailSystemCapture.h"
#include "Core/Overlays/OverlayPanel.h"
#include "Core/Previews/WindowFullPreviewCapture.h"
#include "Core/Previews/WindowFullPreviewController.h"
#include "Core/Previews/WindowFullPreviewPlacement.h"
#include "Core/Windows/ScreenGeometry.h"
#include "Platform/CaptureExclusions.h"
#include "Platform/X11/X11Backend.h"
#include "Platform/X11/X11OverlayWindows.h"
#include "Platform/X11/X11ScreenCapture.h"
#include "Shared/Completion.h"
#include "Shared/QtScheduler.h"

#include "BenchAwait.h"
#include "BenchMedians.h"
#include "BenchOverlays.h"
#include "BenchX11Desktop.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

using namespace Vorazar;

namespace {

using Clock = std::chrono::steady_clock;

// A capture that never answers: the retarget is measured alone.
QCoro::Task<std::optional<QImage>> never(Completion<std::optional<QImage>> answer) { co_return co_await answer; }

// Members are destroyed in reverse order, so `system` and `geometry`, which are built on the
// capture and on the backend from the base, go before what they were built on. Keep `capture`
// above `system` when adding members.
struct Bench : BenchOverlays {
    X11TestDesktop *desktop = nullptr;
    std::unique_ptr<X11ScreenCapture> capture;
    std::shared_ptr<WindowThumbnailSystemCapture> system;
    std::shared_ptr<ScreenCaptureActivityCoordinator> coordinator;
    std::unique_ptr<ScreenGeometry> geometry;
    QList<WindowDescriptor> terminals; // two xterms
    std::optional<WindowDescriptor> large; // a 1440 x 900 xclock
    // The screen capture's own listing of the large window, which the raw still's filter needs in
    // place of a descriptor. It stays empty when the listing lacks the window, and the capture
    // benchmark is then skipped.
    std::optional<Platform::ShareableWindow> largeListed;

    static Bench *&current()
    {
        static Bench *bench = nullptr;
        return bench;
    }

    // Fills in only the process, the window and the identifier derived from them; the other fields
    // keep their defaults.
    static WindowDescriptor describe(const X11TestClient &client)
    {
        WindowDescriptor window;
        window.processIdentifier = client.pid;
        window.windowID = client.window;
        window.id = WindowDescriptor::identifier(client.pid, client.window);
        return window;
    }
};

void BM_RetargetWithRetainedImage(benchmark::State &state)
{
    Bench &bench = *Bench::current();
    WindowFullPreviewDefaultPlacement placement(bench.backend->windowServer(), bench.backend->accessibility(),
                                                *bench.geometry);
    // Holds one image per terminal under its descriptor's identifier, captured at the size its
    // placement gives. The hash and the placement are declared before the controller because the
    // controller's closures refer to them, so they must be destroyed after it.
    QHash<QString, QImage> retained;
    for (const auto &window : bench.terminals) {
        const auto frame = placement.placement(window, std::nullopt);
        auto image = frame ? await(bench.system->capture(*window.windowID, window.processIdentifier, frame->size, 1))
                           : std::nullopt;
        // Two levels can be empty: the outer one when there was no placement or the wait gave
        // nothing, the inner one when the capture answered without an image.
        if (!image || !*image) {
            state.SkipWithError("no image of an xterm");
            return;
        }
        retained.insert(window.id, **image);
    }
    WindowFullPreviewController::Environment environment;
    environment.placement = [&placement](const WindowDescriptor &window,
                                         const std::optional<Platform::Screen> &screen) {
        return placement.placement(window, screen);
    };
    // Sleeps run on the real scheduler, so any delay the controller takes during a retarget is
    // part of the measured time.
    environment.sleep = [&bench](double seconds, std::stop_token token) {
        return bench.scheduler.sleep(seconds, std::move(token));
    };
    environment.refreshDelay = [&bench](std::stop_token token) {
        return bench.scheduler.sleep(WindowFullPreviewController::refreshInterval, std::move(token));
    };
    // Size and scale are ignored, so each lookup finds the retained image. An unknown identifier
    // would yield a null QImage inside a filled optional, not an empty one, but both terminals
    // were inserted above.
    environment.cachedImage = [&retained](const WindowDescriptor &window, Size, double) -> std::optional<QImage> {
        return retained.value(window.id);
    };
    // The completion is never resolved, so no fresh image can arrive and the retained one is all
    // the controller gets.
    environment.capture = [](WindowDescriptor, Size, double, std::stop_token) { return never({}); };
    WindowFullPreviewController controller(1000, *bench.overlays, std::move(environment),
                                           [&bench](std::uint32_t id) { return bench.geometry->screen(id); });
    controller.show(bench.terminals[0], std::nullopt);
    // The order of the tests matters: the panel is dereferenced only once the controller says it
    // is presented. This first presentation is untimed, so the samples hold retargets alone.
    if (!pumpUntil([&] { return controller.isPresented() && controller.installedPanel()->hasPresentation(); })) {
        state.SkipWithError("the first preview was never presented");
        return;
    }
    std::vector<double> samples;
    // Terminal 0 is on show already, so the first target is 1. Flipping with 1 - next then gives
    // 1, 0, 1, 0, and each show names a window other than the current one.
    int next = 1;
    for (auto _ : state) {
        const auto started = Clock::now();
        controller.show(bench.terminals[next], std::nullopt);
        // The panel is looked up again at each poll, so the answer comes from whichever panel is
        // installed at that moment.
        if (!pumpUntil([&] { return controller.installedPanel()->hasPresentation(); })) {
            state.SkipWithError("no presented frame");
            break;
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
        state.SetIterationTime(seconds);
        samples.push_back(seconds);
        next = 1 - next;
    }
    controller.hide(false);
    recordMedian("retarget_retained", samples);
}

void BM_FullCaptureAgainstRawStill(benchmark::State &state)
{
    Bench &bench = *Bench::current();
    if (!bench.large || !bench.largeListed) {
        state.SkipWithError("no large window");
        return;
    }
    // The same size that main gives the xclock. Both captures ask for it at scale 1, so they
    // deliver the same amount of image.
    const Size size{1440, 900};
    std::vector<double> raw, full;
    for (auto _ : state) {
        // The raw still and the full capture take turns within each round, so a slow spell of the
        // machine weighs on both medians alike. Their results are checked only after both have
        // been timed.
        auto started = Clock::now();
        auto still = await(bench.capture->captureImage(
            Platform::ContentFilter::desktopIndependentWindow(*bench.largeListed, 1),
            ScreenCaptureStillConfiguration::makeWindowPreview(int(size.width), int(size.height)),
            Platform::CapturePriority::utility, {}));
        raw.push_back(std::chrono::duration<double>(Clock::now() - started).count());

        // A fresh capturer each time: nothing retained.
        auto system = bench.system;
        // The capturer is new in each round, but the system capture and the coordinator behind it
        // are shared by all rounds. The clock is restarted after this construction, which is
        // therefore not measured.
        WindowFullPreviewCapture capture(
            [system](std::uint32_t id, std::int32_t pid, Size maximumSize, double scale) {
                return system->capture(id, pid, maximumSize, scale);
            },
            bench.coordinator, WindowFullPreviewCapture::defaultMaximumCacheEntries,
            WindowFullPreviewCapture::defaultMaximumCacheCost, [&bench] { return bench.scheduler.now(); });
        started = Clock::now();
        auto image = await(capture.snapshot(*bench.large, size, 1));
        full.push_back(std::chrono::duration<double>(Clock::now() - started).count());
        // The library's own figure is the sum of the pair: 10 ms raw and 11 ms full report 21 ms,
        // while the ratio printed at the end is worked out from the separate medians.
        state.SetIterationTime(raw.back() + full.back());
        if (!still || !*still || !image || !*image) {
            state.SkipWithError("a capture failed");
            return;
        }
    }
    // Reached only when all rounds succeeded, since a failed capture returns above. The two keys
    // are repeated in main's printRatio call.
    recordMedian("full_capture_1440x900", full);
    recordMedian("raw_still_1440x900", raw);
}

// The iteration counts are fixed, so the library does not repeat a benchmark to find one. Sixty
// rounds make thirty retargets to each terminal.
BENCHMARK(BM_RetargetWithRetainedImage)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(60);
BENCHMARK(BM_FullCaptureAgainstRawStill)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

} // namespace

int main(int argc, char **argv)
{
    X11TestDesktop desktop;
    if (!startBenchProgram(&argc, argv, desktop, "FullPreviewBench", false))
        return 1;
    auto large = desktop.startXclock({0, 0, 1440, 900});
    // The geometry is 80 by 24 character cells, followed by the offset in pixels. The two offsets
    // differ, so the terminals ask for different places.
    auto first = desktop.startXterm({QStringLiteral("-geometry"), QStringLiteral("80x24+40+40")});
    auto second = desktop.startXterm({QStringLiteral("-geometry"), QStringLiteral("80x24+600+320")});
    if (!large || !first || !second) {
        std::fprintf(stderr, "FullPreviewBench: clients did not start\n");
        return 1;
    }
    {
        // The block ends the Bench first and the QApplication second, while the X desktop declared
        // outside it is still running.
        QApplication application(argc, argv);
        Bench bench;
        bench.desktop = &desktop;
        if (!bench.openOverlays(desktop.displayName(), false))
            return 1;
        bench.capture = std::make_unique<X11ScreenCapture>(
            X11ScreenCapture::Options{.displayName = desktop.displayName()}, &bench.exclusions);
        if (!bench.capture->start())
            return 1;
        bench.coordinator = std::make_shared<ScreenCaptureActivityCoordinator>(bench.scheduler);
        // Permission is answered with a constant yes, and the fallback capture gets no source of
        // backing images.
        bench.system = std::make_shared<WindowThumbnailSystemCapture>(
            *bench.capture, std::make_shared<ScreenCaptureWindowCatalog>(*bench.capture, bench.scheduler),
            WindowThumbnailFallbackCapture::Dependencies{
                .hasPermission = [] { return true; },
                .windowOwner = WindowThumbnailSystemCapture::windowOwner(bench.backend->windowServer()),
                .backingImage = {}});
        bench.geometry = std::make_unique<ScreenGeometry>(bench.backend->displays(), &bench.backend->windowServer());
        bench.terminals = {Bench::describe(*first), Bench::describe(*second)};
        bench.large = Bench::describe(*large);
        // Asked after the clients have started, so that the xclock can be in the listing. Both the
        // wait and its answer may be empty; without a match `largeListed` stays unset and only the
        // second benchmark is lost.
        if (auto content = await(bench.capture->shareableContent({})); content && *content)
            for (const auto &window : (*content)->windows)
                if (window.windowID == large->window)
                    bench.largeListed = window;
        Bench::current() = &bench;
        benchmark::RunSpecifiedBenchmarks();
        Bench::current() = nullptr;
        // Stopped once no benchmark can ask for another image, and before the objects built on it
        // are destroyed.
        bench.capture->stop();
    }
    benchmark::Shutdown();
    std::printf("\nMedians, same run:\n");
    printRatio("full-size capture vs raw still, 1440x900", "full_capture_1440x900", "raw_still_1440x900", 1.2);
    const auto retarget = benchMedians().find("retarget_retained");
    // The entry is absent when the benchmark was filtered out or gave up before recording, and the
    // line is then left out.
    if (retarget != benchMedians().end())
        std::printf("%-44s %8.3f ms  (target <= one 60 Hz frame, 16.7 ms: %s)\n", "retarget with a retained image",
                    retarget->second * 1e3, retarget->second <= 1.0 / 60 ? "met" : "missed");
    return 0;
}
