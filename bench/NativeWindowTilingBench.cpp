// The native Window-menu path. On a real X server (Xvfb with openbox and a focused xterm): a
// leftHalf/rightHalf placement through the window service's perform(), from the request to its
// report, with native tiling preferred (the path is offered and declines: X11 clients have no
// menus) and not preferred; and the declining step alone. On the Sim: a press of a cached item
// against a cold walk of a Window menu of about 300 elements. The program ends with the ratios.

#include "Preferences/PreferencesStore.h"
#include "support/AwaitTask.h"
#include "Core/Windows/NativeWindowTilingService.h"
#include "Core/Windows/WindowManagerService.h"
#include "Platform/Sim/SimDesktop.h"
#include "Platform/Sim/SimMenus.h"
#include "Platform/X11/X11Backend.h"
#include "Platform/X11/X11Elements.h"
#include "Shared/InMemoryUserDefaults.h"
#include "Shared/NotificationCenter.h"
#include "Shared/QtScheduler.h"
#include "x11/X11TestDesktop.h"

#include "BenchDesktop.h"
#include "BenchWindowService.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

using namespace Vorazar;

namespace {

using Clock = std::chrono::steady_clock;

// Holds one xterm and one window service that the X11 benchmarks share through instance(). A
// placement is timed by a handshake on m_reports: the completion callback raises it, and
// placeOnce() spins until it passes the value noted before the request.
class NativeDesktop {
public:
    static NativeDesktop *instance() { return sharedBenchDesktop<NativeDesktop>("NativeWindowTilingBench"); }

    // The service is closed while the X server still runs, because it was opened on that server's
    // display.
    ~NativeDesktop()
    {
        m_windows.close();
        m_desktop.stop();
    }

    // Gives up at the first step that fails. The closing placeOnce(true) is an unmeasured warm-up:
    // it takes placement 0, rightHalf, so the first measured request is a leftHalf and has
    // somewhere to move.
    bool start()
    {
        if (!m_desktop.start())
            return false;
        auto term = m_desktop.startXterm({QStringLiteral("-geometry"), QStringLiteral("60x15+300+200")});
        if (!term)
            return false;
        m_term = *term;
        m_preferences.windowAnimationsEnabled = true;
        // The callback keeps a pointer to this object, so the object must stay where it is while
        // the service is open. It counts reports without looking at which request they belong to,
        // so placements must run one at a time.
        if (!m_windows.open(m_desktop.displayName(), m_preferences, m_scheduler,
                            {.onTransitionCompleted = [this](const WindowTransitionReport &) { ++m_reports; }}))
            return false;
        // Wait until the xterm has the focus the commands act on.
        return TestSupport::spinUntil([&] { return m_windows.service->focusedWindow().has_value(); }, 10000)
            && placeOnce(true).has_value();
    }

    // Seconds from the request to the report; alternates the halves so every request moves.
    std::optional<double> placeOnce(bool preferNative)
    {
        // Set ahead of the clock, so that switching the preference is not part of the measured
        // time.
        m_preferences.preferNativeWindowTiling = preferNative;
        // The counter is shared by the on and off benchmarks and goes up even when a request then
        // fails. Even values give rightHalf and odd ones leftHalf: 0 right, 1 left, 2 right.
        const WindowAction action = (m_placements++ % 2 == 0) ? WindowAction::rightHalf : WindowAction::leftHalf;
        // Noted before perform(), so a report that arrives while perform() is still running counts
        // too. Noted afterwards, such a report would be missed and the spin would run to its
        // limit.
        const int reports = m_reports;
        const auto started = Clock::now();
        if (!m_windows.service->perform(action, WindowTransitionFallbackMode::immediateAX))
            return std::nullopt;
        if (!TestSupport::spinUntil([&] { return m_reports > reports; }, 10000))
            return std::nullopt;
        return std::chrono::duration<double>(Clock::now() - started).count();
    }

    // Calls the tiling service directly on the xterm, without the rest of the placement. It leaves
    // m_placements alone, so the left and right turns of placeOnce() are not disturbed.
    NativeWindowTilingPlacement declineOnce()
    {
        return m_windows.service->nativeWindowTiling().perform(WindowAction::leftHalf,
                                                               X11Elements::window(m_term.window));
    }

private:
    // The order of the members matters: the preferences are built from the defaults and
    // notifications above them, and m_windows comes after the preferences and scheduler it is
    // opened with, so it is destroyed before them.
    X11TestDesktop m_desktop;
    X11TestClient m_term;
    InMemoryUserDefaults m_defaults;
    NotificationCenter m_notifications;
    PreferencesStore m_preferences{m_defaults, m_notifications};
    QtScheduler m_scheduler;
    BenchWindowService m_windows;
    int m_reports = 0;
    int m_placements = 0;
};

// Common body of the two placement benchmarks. Both are registered with manual time, so the
// library uses the seconds handed to SetIterationTime() and ignores the work around them.
void x11Placement(benchmark::State &state, bool preferNative)
{
    NativeDesktop *desktop = NativeDesktop::instance();
    if (!desktop) {
        state.SkipWithError("no X test desktop (Xvfb, openbox and xterm are needed)");
        return;
    }
    for (auto _ : state) {
        const auto seconds = desktop->placeOnce(preferNative);
        if (!seconds) {
            state.SkipWithError("a placement never reported");
            // SkipWithError() does not leave the loop by itself, so the function has to return.
            return;
        }
        state.SetIterationTime(*seconds);
    }
}

void BM_X11LeftHalfPreferNativeOn(benchmark::State &state) { x11Placement(state, true); }
void BM_X11LeftHalfPreferNativeOff(benchmark::State &state) { x11Placement(state, false); }

void BM_X11DeclinedNativeStep(benchmark::State &state)
{
    NativeDesktop *desktop = NativeDesktop::instance();
    if (!desktop) {
        state.SkipWithError("no X test desktop (Xvfb, openbox and xterm are needed)");
        return;
    }
    for (auto _ : state) {
        // The answer is checked on each pass, since any other result would mean that a different
        // path was being timed.
        if (desktop->declineOnce() != NativeWindowTilingPlacement::declined) {
            state.SkipWithError("the native step did not decline");
            return;
        }
    }
}

// Off then on, twice over, so that drift of the server affects both alike.
BENCHMARK(BM_X11LeftHalfPreferNativeOff)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(40)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_X11LeftHalfPreferNativeOn)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(40)
    ->ReportAggregatesOnly(true);
// No iteration count is fixed here: the library picks one from the elapsed wall time, which suits
// a step far shorter than a placement.
BENCHMARK(BM_X11DeclinedNativeStep)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// A Sim application whose Window menu holds fillers and the tiling items, about 300 elements.
struct SimMenuApplication {
    SimDesktop desktop;
    // Borrowed from the application inside desktop, so it is of use only as long as desktop lives.
    SimWindow *window = nullptr;

    SimMenuApplication()
    {
        SimApplication &app = desktop.addApplication(QStringLiteral("com.example.editor"));
        window = &app.addWindow({.title = "Doc"});
        app.setFocusedWindow(window);
        SimElement &bar = SimMenus::addMenuBar(app);
        SimMenus::addItem(SimMenus::addMenu(bar, QStringLiteral("File")), {.title = "Close"});
        SimElement &menu = SimMenus::addMenu(bar, QStringLiteral("Window"));
        // The fillers come ahead of the tiling items, so a walk in menu order passes 270 of them
        // before it meets the first item that matters.
        for (int i = 0; i < 270; ++i)
            SimMenus::addItem(menu, {.title = QStringLiteral("Document %1").arg(i)});
        constexpr std::uint32_t control = 12, controlShift = 13;
        SimMenus::addItem(menu, {.title = "Fill", .virtualKey = 3, .character = "F", .modifiers = control});
        SimMenus::addItem(menu, {.title = "Center", .virtualKey = 8, .character = "C", .modifiers = control});
        SimElement &tiling = SimMenus::addSubmenu(SimMenus::addItem(menu, {.title = "Move & Resize"}));
        // All four items carry the same title and modifiers, so only the virtual key tells one
        // half from another.
        for (int key : {123, 124, 126, 125})
            SimMenus::addItem(tiling, {.title = "Half", .virtualKey = key, .modifiers = control});
        // The corners have no shortcut and can be recognised by their titles alone.
        for (const char *corner : {"Top Left", "Top Right", "Bottom Left", "Bottom Right"})
            SimMenus::addItem(tiling, {.title = corner});
        // These reuse the four keys of the halves. A match on the key alone would be ambiguous;
        // the modifiers, 13 against 12, separate the two groups.
        for (int key : {123, 124, 126, 125})
            SimMenus::addItem(tiling, {.title = "Arrange", .virtualKey = key, .modifiers = controlShift});
        SimMenus::addMenu(bar, QStringLiteral("Help"));
    }
};

void BM_SimPerformCachedItem(benchmark::State &state)
{
    SimMenuApplication sim;
    NativeWindowTilingService service(sim.desktop.accessibility(), sim.desktop.workspace());
    // This first press is outside the timed loop. It fills the cache and proves that the item can
    // be found, which is why the loop need not check its results.
    if (service.perform(WindowAction::leftHalf, sim.window->handle()) != NativeWindowTilingPlacement::performed) {
        state.SkipWithError("the item was not found");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(service.perform(WindowAction::leftHalf, sim.window->handle()));
        // Keeps the log from growing over the iterations. The cold walk clears it inside its loop
        // as well, so both figures carry this cost.
        sim.desktop.clearAccessibilityLog();
    }
}

void BM_SimPerformColdWalk(benchmark::State &state)
{
    SimMenuApplication sim;
    NativeWindowTilingService service(sim.desktop.accessibility(), sim.desktop.workspace());
    qsizetype reads = 0;
    for (auto _ : state) {
        service.stop(); // drops the cache
        if (service.perform(WindowAction::leftHalf, sim.window->handle()) != NativeWindowTilingPlacement::performed) {
            state.SkipWithError("the item was not found");
            return;
        }
        // Read before the log is cleared, and assigned rather than added up, so the counter shows
        // the figure of the last iteration and not a total.
        reads = sim.desktop.readCount();
        sim.desktop.clearAccessibilityLog();
    }
    state.counters["reads"] = double(reads);
}

BENCHMARK(BM_SimPerformCachedItem)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_SimPerformColdWalk)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// Keeps each run's median for the ratios printed at the end.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    // With aggregates only, the library passes mean, median and similar rows here, and the median
    // row is picked by name. The key is the bare function name, without the suffixes for
    // repetitions or manual time, so main() can look it up. The base class still prints the table.
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs)
            if (run.aggregate_name == "median" && !run.error_occurred)
                medians[run.run_name.function_name] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> medians; // in each benchmark's unit
};

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto &m = reporter.medians;
    // A filter on the command line or a skipped benchmark can leave a median out. Asking first
    // drops that line of the summary, where at() would throw.
    const auto has = [&](const char *name) { return m.count(name) > 0; };
    if (has("BM_X11LeftHalfPreferNativeOn") && has("BM_X11LeftHalfPreferNativeOff")) {
        // Both medians are in milliseconds, so they can be subtracted as they are: 10.3 on and
        // 10.2 off print a ratio of 1.010 and 0.100 ms added. The bar is only printed, not
        // enforced.
        const double on = m.at("BM_X11LeftHalfPreferNativeOn"), off = m.at("BM_X11LeftHalfPreferNativeOff");
        std::printf("X11 leftHalf median: preference on %.3f ms, off %.3f ms; on/off %.3f; declined native step adds "
                    "%.3f ms (bar: 0.2 ms)\n",
                    on, off, on / off, on - off);
    }
    if (has("BM_X11DeclinedNativeStep"))
        std::printf("X11 declined native step alone: %.1f us median\n", m.at("BM_X11DeclinedNativeStep"));
    if (has("BM_SimPerformCachedItem") && has("BM_SimPerformColdWalk")) {
        // Both were registered in microseconds, so the quotient needs no conversion: 500 cold and
        // 5 cached print 100.0.
        const double cached = m.at("BM_SimPerformCachedItem"), cold = m.at("BM_SimPerformColdWalk");
        std::printf("Sim perform median: cached item %.2f us, cold walk %.2f us; cold/cached %.1f\n", cached, cold,
                    cold / cached);
    }
    benchmark::Shutdown();
    return 0;
}
