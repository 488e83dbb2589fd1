// The proxy capture catalog and warm-up. On virtual time with the Sim capture answering at once
// (the code's own cost): a 30-window catalog load and one warm-up still. On a real X server (Xvfb
// with openbox): captureStill of a 700×880 xterm beside the raw still with the same
// configuration, alternating in one run; the ratio of the medians is printed at the end.

#include "Core/Capture/ScreenCaptureActivityCoordinator.h"
#include "Core/Capture/ScreenRecordingAccess.h"
#include "Features/Animations/WindowProxyCaptureCatalog.h"
#include "Features/Animations/WindowProxyCaptureConfiguration.h"
#include "Features/Animations/WindowProxyCaptureWarmup.h"
#include "Platform/Displays.h"
#include "Platform/Sim/SimDesktop.h"
#include "Platform/Sim/SimScreenCapture.h"
#include "Platform/X11/X11Backend.h"
#include "Platform/X11/X11ScreenCapture.h"
#include "Shared/QtScheduler.h"
#include "Shared/VirtualScheduler.h"
#include "x11/X11TestDesktop.h"

#include "BenchAwait.h"
#include "BenchBackend.h"
#include "BenchDesktop.h"
#include "BenchMedians.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>

using namespace Vorazar;

namespace {

// Drives the capture catalog and the warm-up in two settings. SimFixture ties them to a simulated
// desktop on one virtual clock, where a benchmark starts a task and runUntilIdle carries it to its
// end; this host, which reports itself idle and ignores requests, stands beside the warm-up there.
// XtermDesktop sets up a catalog on a real X server, works out the window, filter and
// configuration once in start(), and then offers raw() and still() to be timed in turn. Their
// medians are recorded by name and compared in main.
class IdleHost final : public WindowProxyWarmupHost {
public:
    bool hasInFlightCapture() const override { return false; }
    bool hasOperation() const override { return false; }
    bool hasOpenStage() const override { return false; }
    void setStagePanelsEnabled(bool) override {}
    void prefillStagePanels(std::function<bool()>) override {}
};

// Reads and reports on the calling thread before returning, so no other thread takes part and the
// virtual clock alone decides when work happens.
ScreenRecordingAccess::Runner inlineRunner()
{
    return [](ScreenRecordingAccess::Read read, std::function<void(bool)> done) { done(read()); };
}

// Thirty windows of four applications on the Sim desktop.
struct SimFixture {
    // Members are built in this order and destroyed in reverse. The scheduler comes first because
    // the members below use it, and the catalog follows the capture, access and coordinator it is
    // given.
    VirtualScheduler scheduler;
    SimDesktop desktop{&scheduler};
    SimScreenCapture capture{desktop, &scheduler};
    ScreenRecordingAccess access{[] { return true; }, [this] { return scheduler.now(); }, inlineRunner()};
    ScreenCaptureActivityCoordinator coordinator{scheduler};
    IdleHost host;
    WindowProxyCaptureCatalog catalog{
        capture, access, coordinator, desktop.windowServer(), desktop.workspace(), desktop.displays(), scheduler};
    QList<std::uint32_t> windows;

    SimFixture()
    {
        // Deals the window indices out in steps of four: application 0 gets 0, 4 to 28 and
        // application 1 gets 1, 5 to 29, eight each, while applications 2 and 3 get seven each, 30
        // in all. The index also shifts the frame, so i = 8 starts at x = 100, y = 84. The list is
        // therefore grouped by application and not sorted by index.
        for (int a = 0; a < 4; ++a) {
            SimApplication &app = desktop.addApplication(QStringLiteral("com.example.app%1").arg(a));
            for (int i = a; i < 30; i += 4)
                windows << app.addWindow({.frame = {20.0 + i * 10, 20.0 + i * 8, 700, 500}}).windowNumber();
        }
    }
};

void BM_CatalogLoad30Windows(benchmark::State &state)
{
    SimFixture fixture;
    for (auto _ : state) {
        // Drops the cached content, so that each pass times a load and not a cache hit. The reset
        // itself falls inside the measured time.
        fixture.catalog.resetShareableContentCache(std::nullopt, false);
        std::optional<WindowProxyCaptureCatalog::ContentResult> result;
        into(fixture.catalog.loadShareableContent(false), &result);
        fixture.scheduler.runUntilIdle();
        if (!result || !*result || (*result)->windows.size() != 30) {
            state.SkipWithError("the load failed");
            return;
        }
    }
}
BENCHMARK(BM_CatalogLoad30Windows)->Unit(benchmark::kMicrosecond);

void BM_WarmupStill(benchmark::State &state)
{
    SimFixture fixture;
    WindowProxyCaptureWarmup warmup(
        fixture.catalog, fixture.host, fixture.capture, fixture.access, fixture.coordinator, fixture.scheduler,
        [] { return false; }, true);
    std::optional<WindowProxyCaptureCatalog::ContentResult> loaded;
    into(fixture.catalog.loadShareableContent(false), &loaded);
    fixture.scheduler.runUntilIdle();
    const std::uint32_t window = fixture.windows.front();
    for (auto _ : state) {
        // Clears what the pass before left behind, the cached content and the warm status.
        // Otherwise isWarmed() below could be true from an earlier pass and prove nothing about
        // this one.
        fixture.catalog.resetShareableContentCache(std::nullopt, false);
        warmup.invalidateWarmStatus();
        warmup.prewarmCapture(window);
        fixture.scheduler.runUntilIdle();
        if (!warmup.isWarmed(window)) {
            state.SkipWithError("the warm-up failed");
            return;
        }
    }
}
BENCHMARK(BM_WarmupStill)->Unit(benchmark::kMicrosecond);

// --- On a real X server -----------------------------------------------------------------------

class XtermDesktop {
public:
    static XtermDesktop *instance() { return sharedBenchDesktop<XtermDesktop>("CaptureWarmupBench"); }

    // The catalog was built on the capture and the backend's interfaces, so it goes first. The X
    // server goes last, after its clients have stopped.
    ~XtermDesktop()
    {
        m_catalog.reset();
        m_x11.stop();
        m_desktop.stop();
    }

    // The requested grid is 116 × 6 = 696 by 67 × 13 = 871 before borders and decoration. Any
    // failure returns false at once, before the window, filter and configuration are complete.
    bool start()
    {
        if (!m_desktop.start())
            return false;
        // About 700 × 880 points with the default 6 × 13 font.
        auto term = m_desktop.startXterm({QStringLiteral("-geometry"), QStringLiteral("116x67+10+10")});
        if (!term)
            return false;
        if (!m_x11.open(m_desktop.displayName()))
            return false;
        m_catalog = std::make_unique<WindowProxyCaptureCatalog>(
            *m_x11.capture, m_access, m_coordinator, m_x11.backend->windowServer(), m_x11.backend->workspace(),
            m_x11.backend->displays(), m_scheduler);
        auto content = await(m_catalog->loadShareableContent(false));
        if (!content || !*content)
            return false;
        // The window and its filter come from the same listing, so they agree with each other. The
        // configuration is then derived from both, with a scale of 2.0 when there is no main
        // screen.
        const auto window = WindowProxyCaptureCatalog::onScreenWindow(**content, term->window);
        if (!window)
            return false;
        m_window = *window;
        m_filter = WindowProxyCaptureCatalog::windowFilter(**content, m_window);
        const auto main = m_x11.backend->displays().mainScreen();
        const auto configuration = WindowProxyCapture::windowCaptureConfiguration(
            m_filter, m_window.frame.size, main ? main->backingScaleFactor : 2.0, 0, true);
        if (!configuration)
            return false;
        m_configuration = configuration->configuration;
        std::printf("xterm %.0f × %.0f points, still %d × %d pixels\n", m_window.frame.width(), m_window.frame.height(),
                    m_configuration.width, m_configuration.height);
        return true;
    }

    // Goes through the catalog, which is given just the window's number and size. False when no
    // answer came or the answer holds no still.
    bool still()
    {
        const auto result = await(m_catalog->captureStill(m_window.windowID, m_window.frame.size));
        return result && *result;
    }

    // Asks the capture directly with the filter and configuration prepared in start(), so the
    // difference from still() is what the catalog adds.
    bool raw()
    {
        const auto result =
            await(m_x11.capture->captureImage(m_filter, m_configuration, Platform::CapturePriority::userInitiated, {}));
        return result && *result;
    }

private:
    X11TestDesktop m_desktop;
    QtScheduler m_scheduler;
    ScreenRecordingAccess m_access{[] { return true; }, [this] { return m_scheduler.now(); },
                                   ScreenRecordingAccess::threadPoolRunner()};
    ScreenCaptureActivityCoordinator m_coordinator{m_scheduler};
    BenchCapture m_x11;
    std::unique_ptr<WindowProxyCaptureCatalog> m_catalog;
    Platform::ShareableWindow m_window;
    Platform::ContentFilter m_filter;
    Platform::StreamConfiguration m_configuration;
};

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Raw and captureStill alternate, so both see the same load on a shared machine.
void BM_XtermStillAgainstRawStill(benchmark::State &state)
{
    auto *desktop = XtermDesktop::instance();
    if (!desktop) {
        state.SkipWithError("no X test desktop (needs Xvfb, openbox, xterm)");
        return;
    }
    std::vector<double> raw, still;
    for (auto _ : state) {
        auto started = std::chrono::steady_clock::now();
        const bool rawDone = desktop->raw();
        raw.push_back(secondsSince(started));
        started = std::chrono::steady_clock::now();
        const bool stillDone = desktop->still();
        still.push_back(secondsSince(started));
        // The reported iteration time is the pair's sum; the separate medians go to the counters,
        // in milliseconds. With 4 ms raw and 5 ms through the catalog the report shows 9 ms.
        state.SetIterationTime(raw.back() + still.back());
        if (!rawDone || !stillDone) {
            state.SkipWithError("a still failed");
            return;
        }
    }
    state.counters["raw_ms"] = median(raw) * 1e3;
    state.counters["captureStill_ms"] = median(still) * 1e3;
    recordMedian("raw", raw);
    recordMedian("captureStill", still);
}
BENCHMARK(BM_XtermStillAgainstRawStill)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(60);

} // namespace

// The ratio is read from the names the last benchmark recorded, so it is printed after the runs,
// with captureStill over raw: 5 ms against 4 ms would be 1.25.
int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\nSame run:\n");
    printRatio("captureStill of the xterm / raw still", "captureStill", "raw", 1.1);
    return 0;
}
