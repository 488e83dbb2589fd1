// The drag-away restore's direct path on a real X server (Xvfb with openbox): from the moment a
// drag is recognised (restoreSize) to the restored frame read back on screen, through the window
// service and the executor's worker connection. Alternates an xclock between two sizes. Compare
// its median with ImmediatePlacementBench's write, run in the same session.

#include "Shared/Completion.h"
#include "Core/Accessibility/AccessibilityElement.h"
#include "support/AwaitTask.h"
#include "Platform/X11/X11Elements.h"
#include "Preferences/PreferencesStore.h"
#include "Shared/InMemoryUserDefaults.h"
#include "Shared/NotificationCenter.h"
#include "Shared/QtScheduler.h"
#include "x11/X11TestDesktop.h"

#include "BenchDesktop.h"
#include "BenchMedians.h"
#include "BenchWindowService.h"

#include <benchmark/benchmark.h>

#include <memory>

using namespace Vorazar;

namespace {

class RestoreDesktop {
public:
    static RestoreDesktop *instance() { return sharedBenchDesktop<RestoreDesktop>("DragRestoreBench"); }

    ~RestoreDesktop()
    {
        m_windows.close();
        m_desktop.stop();
    }

    // One restore to the other size, grabbed 40 pt into the title bar; true when the frame read
    // back has that size.
    bool restoreOnce()
    {
        const Platform::AXElement element = X11Elements::window(m_clock.window);
        const std::optional<Rect> frame = AccessibilityElement(m_windows.backend->accessibility(), element).frame();
        if (!frame)
            return false;
        const Size size = m_large ? Size{200, 150} : Size{320, 240};
        const Point grab{frame->minX() + 40, frame->minY() + 8};
        std::optional<std::optional<Rect>> out;
        // No button is held: where the window manager keeps its move, the drag has already ended.
        Completion<bool> released;
        released.resolve(true);
        m_windows.service->restoreSize(
            size, element, m_clock.window, grab, *frame, [grab] { return grab; }, released,
            [&out](std::optional<Rect> observed) { out = observed; });
        if (!TestSupport::spinUntil([&out] { return out.has_value(); }, 10000) || !*out)
            return false;
        m_large = !m_large;
        return std::abs((*out)->width() - size.width) <= 1 && std::abs((*out)->height() - size.height) <= 1;
    }

    bool start()
    {
        auto started = m_desktop.start();
        if (!started)
            return fail(started.error());
        auto clock = m_desktop.startXclock({300, 200, 200, 150});
        if (!clock)
            return fail(clock.error());
        m_clock = *clock;
        if (!m_windows.open(m_desktop.displayName(), m_preferences, m_scheduler, {.withExecutor = true}))
            return fail(QStringLiteral("the backend did not start"));
        m_large = true;
        return restoreOnce() || fail(QStringLiteral("the first restore did not take its size"));
    }

    QString error() const { return m_error; }

private:
    bool fail(const QString &message)
    {
        m_error = message;
        return false;
    }

    X11TestDesktop m_desktop;
    X11TestClient m_clock;
    QtScheduler m_scheduler;
    InMemoryUserDefaults m_defaults;
    NotificationCenter m_notifications;
    PreferencesStore m_preferences{m_defaults, m_notifications};
    BenchWindowService m_windows;
    bool m_large = true;
    QString m_error;
};

void BM_DragRestoreDirect(benchmark::State &state)
{
    RestoreDesktop *desktop = RestoreDesktop::instance();
    if (!desktop) {
        state.SkipWithError("no X test desktop (Xvfb, openbox and xclock are needed)");
        return;
    }
    for (auto _ : state) {
        if (!desktop->restoreOnce()) {
            state.SkipWithError("a restore did not take its size");
            return;
        }
    }
}

BENCHMARK(BM_DragRestoreDirect)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(40)
    ->ReportAggregatesOnly(true)
    ->ComputeStatistics("p95", percentile95);

} // namespace
