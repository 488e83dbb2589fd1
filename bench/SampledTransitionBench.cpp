// The sampled accessibility transition on a real X server (Xvfb with openbox): one 0.3 s move of
// an xterm through the window service, back and forth across the screen. Reports the frames
// written per second of motion and the spacing between them, from the write calls themselves.

#include "Core/Accessibility/AccessibilityElement.h"
#include "support/AwaitTask.h"
#include "Platform/X11/X11Elements.h"
#include "Preferences/PreferencesStore.h"
#include "Shared/InMemoryUserDefaults.h"
#include "Shared/NotificationCenter.h"
#include "Shared/QtScheduler.h"
#include "x11/X11TestDesktop.h"

#include "BenchDesktop.h"
#include "BenchWindowService.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

using namespace Vorazar;

namespace {

// Keeps one desktop, xterm and window service for all moves, and remembers which side the xterm is
// on. Write times come in through a hook around the position writes and are touched only under the
// mutex; completion reports arrive through the service's callback, and moveOnce waits for them.
class SampledDesktop {
public:
    static SampledDesktop *instance() { return sharedBenchDesktop<SampledDesktop>("SampledTransitionBench"); }

    // The window service is closed first, while the server it talks to is still running. This must
    // happen in the destructor's body: the reports, mutex and write times used by its callbacks
    // are declared after it and would otherwise be destroyed before it.
    ~SampledDesktop()
    {
        m_windows.close();
        m_desktop.stop();
    }

    // Moves the xterm to the other side; the times (seconds) of its position writes, or nothing
    // when the move was not placed.
    std::optional<std::vector<double>> moveOnce()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_writes.clear();
        }
        const Rect target = m_onLeft ? m_right : m_left;
        const Rect start = m_onLeft ? m_left : m_right;
        // Without this the wait below would be satisfied by the previous move's report.
        m_reports.clear();
        WindowManagerService::FrameTransitionRequest request;
        request.start = start;
        request.target = target;
        request.element = X11Elements::window(m_term.window);
        request.transition = m_windows.service->beginTransition(std::nullopt);
        request.requestedAt = m_scheduler.uptime();
        if (m_windows.service->transitionFrame(std::move(request))
            != WindowManagerService::FrameTransitionSubmission::handled)
            return std::nullopt;
        // The first report decides. A timeout or any outcome other than placed yields nothing.
        if (!TestSupport::spinUntil([this] { return !m_reports.isEmpty(); }, 10000)
            || m_reports.first().placement != WindowPlacementOutcome::placed)
            return std::nullopt;
        // The side changes only after a placed move, so a failed one leaves the record of where
        // the xterm was.
        m_onLeft = !m_onLeft;
        // The lock is held until the returned copy has been made, as the guard is destroyed after
        // the return value is built.
        const std::lock_guard lock(m_mutex);
        return m_writes;
    }

    QString error() const { return m_error; }

    // Sets up in the order of dependence: server, xterm, service, then the xterm's frame, which is
    // read through the service's backend. The first failing step stores its message and ends the
    // setup.
    bool start()
    {
        auto started = m_desktop.start();
        if (!started)
            return fail(started.error());
        auto term = m_desktop.startXterm({QStringLiteral("-geometry"), QStringLiteral("60x15+40+60")});
        if (!term)
            return fail(term.error());
        m_term = *term;
        BenchWindowService::Options options{.withExecutor = true};
        const auto standard = WindowAccessibilityExecutor::standardCalls().writeAttribute;
        // Wraps the standard write, so the window really moves. The time is taken after that call
        // returns, and only for positions, so writes of other attributes do not count as frames.
        options.executor.calls.writeAttribute = [this, standard](Platform::Accessibility &client,
                                                                 const WindowAccessibilityAttribute &attribute,
                                                                 const WindowAccessibilityTarget &target) {
            const Platform::AXError error = standard(client, attribute, target);
            if (attribute.kind == WindowAccessibilityAttribute::Kind::position) {
                const std::lock_guard lock(m_mutex);
                // Seconds on the steady clock; only the differences between them carry meaning.
                m_writes.push_back(
                    std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count());
            }
            return error;
        };
        options.onTransitionCompleted = [this](const WindowTransitionReport &report) { m_reports << report; };
        // Both switches and the duration are set before the service is opened with these
        // preferences.
        m_preferences.masterEnabled = true;
        m_preferences.windowAnimationsEnabled = true;
        m_preferences.windowAnimationDuration = 0.3;
        if (!m_windows.open(m_desktop.displayName(), m_preferences, m_scheduler, std::move(options)))
            return fail(QStringLiteral("the backend did not start"));

        const std::optional<Rect> frame =
            AccessibilityElement(m_windows.backend->accessibility(), X11Elements::window(m_term.window)).frame();
        if (!frame)
            return fail(QStringLiteral("the xterm's frame cannot be read"));
        // The left side is the frame as read back, because an xterm's geometry is given in
        // character cells and does not tell its size in pixels. The right side reuses that size,
        // so a move changes only the position.
        m_left = *frame;
        m_right = {700, 300, frame->width(), frame->height()};
        m_onLeft = true;
        return true;
    }

private:
    // Returns false so that start() can store the message and leave in one statement.
    bool fail(const QString &message)
    {
        m_error = message;
        return false;
    }

    X11TestDesktop m_desktop;
    X11TestClient m_term;
    QtScheduler m_scheduler;
    InMemoryUserDefaults m_defaults;
    NotificationCenter m_notifications;
    PreferencesStore m_preferences{m_defaults, m_notifications};
    BenchWindowService m_windows;
    QList<WindowTransitionReport> m_reports;
    std::mutex m_mutex;
    std::vector<double> m_writes;
    Rect m_left, m_right;
    bool m_onLeft = true;
    QString m_error;
};

// One 0.3 s move per iteration: frames written per second of motion (first to last write),
// their mean and largest spacing in milliseconds, and the frames of one move.
void BM_SampledMove(benchmark::State &state)
{
    SampledDesktop *desktop = SampledDesktop::instance();
    if (!desktop) {
        state.SkipWithError("no X test desktop (Xvfb, openbox and xterm are needed)");
        return;
    }
    double frames = 0;
    double rates = 0;
    double meanSpacing = 0;
    double maximumSpacing = 0;
    int moves = 0;
    for (auto _ : state) {
        const std::optional<std::vector<double>> writes = desktop->moveOnce();
        // At least two writes are needed: with one there is no gap, and both divisions below would
        // be by zero.
        if (!writes || writes->size() < 2) {
            state.SkipWithError("a move was not placed");
            return;
        }
        // Writes at 0, 10, 30 and 40 ms give a span of 40 ms over three gaps: 75 frames per
        // second, a mean spacing of 13.3 ms and a widest gap of 20 ms.
        const double span = writes->back() - writes->front();
        double widest = 0;
        for (std::size_t i = 1; i < writes->size(); ++i)
            widest = std::max(widest, (*writes)[i] - (*writes)[i - 1]);
        frames += double(writes->size());
        rates += double(writes->size() - 1) / span;
        meanSpacing += span / double(writes->size() - 1);
        maximumSpacing = std::max(maximumSpacing, widest);
        ++moves;
    }
    // Any failed move returns earlier, so this divides by the full number of moves. The first
    // three counters are means over the moves, while the largest spacing is the single widest gap
    // of them all.
    state.counters["frames_per_move"] = frames / moves;
    state.counters["frames_per_second"] = rates / moves;
    state.counters["mean_spacing_ms"] = 1000 * meanSpacing / moves;
    state.counters["max_spacing_ms"] = 1000 * maximumSpacing;
}

// Wall time is reported because much of a move is spent waiting, which CPU time would miss. Each
// repetition makes ten moves on the same desktop; being an even number, they bring the xterm back
// to the left for the next one.
BENCHMARK(BM_SampledMove)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10)->Repetitions(3);

} // namespace
