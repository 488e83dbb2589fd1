// One immediate placement on a real X server (Xvfb with openbox), from the request to the
// verified read-back: the frame written through the executor's worker connection, then read
// until it is confirmed. Alternates an xclock between the two halves of the screen.

#include "support/AwaitTask.h"
#include "Core/Accessibility/WindowAccessibilityExecutor.h"
#include "Core/Windows/WindowImmediatePlacement.h"
#include "Platform/X11/X11Accessibility.h"
#include "Platform/X11/X11Elements.h"
#include "Shared/QtScheduler.h"
#include "x11/X11TestDesktop.h"

#include "BenchDesktop.h"
#include "BenchMedians.h"
#include "BenchWindowService.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

using namespace Vorazar;

namespace {

QCoro::Task<bool> noPause() { co_return true; }

class PlacementDesktop {
public:
    static PlacementDesktop *instance() { return sharedBenchDesktop<PlacementDesktop>("ImmediatePlacementBench"); }

    ~PlacementDesktop()
    {
        if (m_executor)
            m_executor->stop();
        m_executor.reset();
        m_desktop.stop();
    }

    // Places the clock on the other half; true when the placement was verified.
    bool placeOnce(bool withPause)
    {
        const Rect target = m_onLeft ? m_rightHalf : m_leftHalf;
        const Rect source = m_onLeft ? m_leftHalf : m_rightHalf;
        auto steps = WindowImmediatePlacement::executorSteps(
            *m_executor, m_executor->target(X11Elements::window(m_clock.window), m_clock.window), m_scheduler, m_screen,
            {});
        if (!withPause)
            steps.pause = [] { return noPause(); };
        std::optional<std::optional<WindowImmediatePlacement::Result>> out;
        TestSupport::start(WindowImmediatePlacement::run(target, source, m_screen, m_screen, steps), &out);
        if (!TestSupport::spinUntil([&out] { return out.has_value(); }, 10000) || !*out || !(*out)->succeeded())
            return false;
        m_onLeft = !m_onLeft;
        return true;
    }

    QString error() const { return m_error; }

    bool start()
    {
        auto started = m_desktop.start();
        if (!started)
            return fail(started.error());
        const Size size = m_desktop.options().screenSize;
        m_screen = {0, 0, size.width, size.height};
        m_leftHalf = {0, 0, size.width / 2, size.height};
        m_rightHalf = {size.width / 2, 0, size.width / 2, size.height};
        auto clock = m_desktop.startXclock({300, 200, 200, 150});
        if (!clock)
            return fail(clock.error());
        m_clock = *clock;
        auto main = X11Accessibility::open(m_desktop.displayName(), {});
        if (!main)
            return fail(description(main.error()));
        m_accessibility = std::move(*main);
        m_executor = startWorkerExecutor(*m_accessibility, m_desktop.displayName());
        // Start from the left half, so every measured placement crosses the screen.
        m_onLeft = false;
        return placeOnce(false) || fail(QStringLiteral("the first placement was not verified"));
    }

private:
    bool fail(const QString &message)
    {
        m_error = message;
        return false;
    }

    X11TestDesktop m_desktop;
    X11TestClient m_clock;
    QtScheduler m_scheduler;
    std::unique_ptr<X11Accessibility> m_accessibility;
    std::unique_ptr<WindowAccessibilityExecutor> m_executor;
    Rect m_screen, m_leftHalf, m_rightHalf;
    bool m_onLeft = false;
    QString m_error;
};

void placement(benchmark::State &state, bool withPause)
{
    PlacementDesktop *desktop = PlacementDesktop::instance();
    if (!desktop) {
        state.SkipWithError("no X test desktop (Xvfb, openbox and xclock are needed)");
        return;
    }
    for (auto _ : state) {
        if (!desktop->placeOnce(withPause)) {
            state.SkipWithError("a placement was not verified");
            return;
        }
    }
}

// As the window service places: one sixtieth of a second between the write and the read.
void BM_ImmediatePlacement(benchmark::State &state) { placement(state, true); }
// The write and read-back alone.
void BM_ImmediatePlacementWithoutPause(benchmark::State &state) { placement(state, false); }

BENCHMARK(BM_ImmediatePlacement)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(40)
    ->ReportAggregatesOnly(true)
    ->ComputeStatistics("p95", percentile95);
BENCHMARK(BM_ImmediatePlacementWithoutPause)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(40)
    ->ReportAggregatesOnly(true)
    ->ComputeStatistics("p95", percentile95);

} // namespace
