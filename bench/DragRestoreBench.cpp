// The drag-away restore's direct path on a real X server (Xvfb with openbox): from the moment a
// drag is recognised (restoreSize) to the restored frame read back on screen, through the window
// service and the executor's worker connection. Alternates an xclock between two sizes. Compare
// its median with ImmediatePlacementBench's write, run in the same session.

#include "Core/Accessibility/AccessibilityElement.h"
#include "Core/Accessibility/AwaitTask.h"
#include "Core/Accessibility/WindowAccessibilityExecutor.h"
#include "Core/Windows/WindowManagerService.h"
#include "Platform/X11/X11Accessibility.h"
#include "Platform/X11/X11Backend.h"
#include "Platform/X11/X11Elements.h"
#include "Preferences/PreferencesStore.h"
#include "Shared/InMemoryUserDefaults.h"
#include "Shared/NotificationCenter.h"
#include "Shared/QtScheduler.h"
#include "x11/X11TestDesktop.h"

#include "BenchDesktop.h"
#include "BenchMedians.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <memory>

using namespace Vorazar;

namespace {

class RestoreDesktop {
public:
    static RestoreDesktop *instance() { return sharedBenchDesktop<RestoreDesktop>("DragRestoreBench"); }

    ~RestoreDesktop()
    {
        if (m_service)
            m_service->stop();
        m_service.reset();
        if (m_executor)
            m_executor->stop();
        m_executor.reset();
        if (m_backend)
            m_backend->stop();
        m_desktop.stop();
    }

    // One restore to the other size, grabbed 40 pt into the title bar; true when the frame read
    // back has that size.
    bool restoreOnce()
    {
        const Platform::AXElement element = X11Elements::window(m_clock.window);
        const std::optional<Rect> frame = AccessibilityElement(m_backend->accessibility(), element).frame();
        if (!frame)
            return false;
        const Size size = m_large ? Size{200, 150} : Size{320, 240};
        const Point grab{frame->minX() + 40, frame->minY() + 8};
        std::optional<std::optional<Rect>> out;
        m_service->restoreSize(size, element, m_clock.window, grab, *frame, [grab] { return grab; },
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
        auto backend = X11Backend::create(m_desktop.displayName());
        if (!backend)
            return fail(description(backend.error()));
        m_backend = std::move(*backend);
        if (!m_backend->start())
            return fail(QStringLiteral("the backend did not start"));
        const QString display = m_desktop.displayName();
        WindowAccessibilityExecutor::Options options;
        options.workerAccessibility = [display]() -> std::unique_ptr<Platform::Accessibility> {
            auto worker = X11Accessibility::open(display, {});
            return worker ? std::move(*worker) : nullptr;
        };
        m_executor = std::make_unique<WindowAccessibilityExecutor>(
            m_backend->accessibility(), std::int32_t(QCoreApplication::applicationPid()), std::move(options));
        m_executor->start();
        WindowManagerService::Collaborators collaborators;
        collaborators.compositorAccessibility = m_executor.get();
        m_service = std::make_unique<WindowManagerService>(
            m_preferences,
            WindowManagerService::System{m_backend->accessibility(), m_backend->workspace(),
                                         m_backend->windowServer(), m_backend->displays(), m_scheduler},
            std::move(collaborators));
        m_service->start();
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
    std::unique_ptr<X11Backend> m_backend;
    std::unique_ptr<WindowAccessibilityExecutor> m_executor;
    std::unique_ptr<WindowManagerService> m_service;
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
