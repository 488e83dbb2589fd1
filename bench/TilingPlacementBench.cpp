// A tiling's real-frame placement on a real X server (Xvfb with openbox): 2, 4 and 8 xclocks
// moved between two grids through the executor's worker, each read back and verified. In the
// same iteration, and over the same move, two references on a plain connection:
//  - floor: the same write lists as _NET_MOVERESIZE_WINDOW, each awaited until the outer frame
//    shows it, 1 ms before each write, one display-frame pause, then one geometry read a window;
//  - batch: every window's final frame in one unpaced batch, awaited until all show it.
// Counters: vs_floor (placement time / floor time, target <= 1.2) and vs_batch (information).
// BM_TilingCommand: the window service's perform(tileColumns) over the X11 backend, from the key
// to the report, with the shown clocks only (limit 8), against the same floor to the frames the
// command left plus one _NET_ACTIVE_WINDOW raise a window, each awaited at the top of the
// stacking. Counters: vs_floor (target <= 1.5) and vs_batch (information).

#include "support/AwaitTask.h"
#include "Core/Accessibility/WindowAccessibilityExecutor.h"
#include "Core/Windows/Tiling/WindowTilingCoordinator.h"
#include "Features/TilingAnimation/WindowTilingAnimationController.h"
#include "Features/TilingAnimation/WindowTilingPlacement.h"
#include "Preferences/PreferencesStore.h"
#include "Shared/InMemoryUserDefaults.h"
#include "Shared/NotificationCenter.h"
#include "Platform/X11/X11Accessibility.h"
#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11Elements.h"
#include "Platform/X11/X11WindowState.h"
#include "Shared/QtScheduler.h"
#include "x11/X11TestDesktop.h"

#include "BenchDesktop.h"
#include "BenchWindowService.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <cmath>
#include <memory>

using namespace Vorazar;

namespace {

constexpr int maximumClocks = 8;

QList<Rect> grid(qsizetype count, const Rect &area)
{
    const int columns = int(std::ceil(std::sqrt(double(count))));
    const int rows = int((count + columns - 1) / columns);
    const double w = std::floor(area.width() / columns);
    const double h = std::floor(area.height() / rows);
    QList<Rect> tiles;
    for (qsizetype i = 0; i < count; ++i)
        tiles << Rect{area.minX() + double(i % columns) * w, area.minY() + double(i / columns) * h, w, h};
    return tiles;
}

class TilingDesktop {
public:
    static TilingDesktop *instance() { return sharedBenchDesktop<TilingDesktop>("TilingPlacementBench"); }

    ~TilingDesktop()
    {
        m_windowService.close();
        if (m_executor)
            m_executor->stop();
        m_executor.reset();
        m_desktop.stop();
    }

    bool start()
    {
        if (!m_desktop.start())
            return false;
        const Size size = m_desktop.options().screenSize;
        m_screen = {0, 0, size.width, size.height};
        for (int i = 0; i < maximumClocks; ++i) {
            auto clock = m_desktop.startXclock({300, 200, 200, 150});
            if (!clock)
                return false;
            m_windows << clock->window;
        }
        auto main = X11Accessibility::open(m_desktop.displayName(), {});
        if (!main)
            return false;
        m_accessibility = std::move(*main);
        m_executor = startWorkerExecutor(*m_accessibility, m_desktop.displayName());
        return true;
    }

    // The two grids every measured move goes between.
    QList<Rect> layout(qsizetype count, bool second) const
    {
        return grid(count, second ? Rect{100, 50, 1200, 800} : m_screen);
    }

    // Moves the first `count` clocks to the tiles with the placement; the seconds it took, or
    // nothing when not every window was verified.
    std::optional<double> place(const QList<Rect> &tiles)
    {
        const qsizetype count = tiles.size();
        WindowTilingPlacement::RunGeometry geometry;
        geometry.destinations = tiles;
        geometry.displayFrame = m_screen;
        geometry.visibleFrame = m_screen;
        QList<std::optional<Rect>> sources;
        for (qsizetype i = 0; i < count; ++i)
            sources << outerFrame(m_windows[i]);
        geometry.preflightSources = sources;
        WindowTilingPlacement::RunClosures c;
        c.isCurrent = [] { return true; };
        c.verifyResizeBeforePosition = [] { return false; };
        c.read = [this](qsizetype i) { return m_executor->frame(target(i)); };
        c.write = [this](qsizetype i, WindowAccessibilityAttribute a) { return m_executor->write(a, target(i)); };
        c.didSubmit = [](qsizetype, Rect) {};
        c.didSettleWrites = [] {};
        c.didObserve = [](qsizetype, Rect) {};
        c.willCorrect = [](qsizetype, Rect, Rect) {};
        c.recoverUnverifiedResize = [](qsizetype, Rect, std::optional<Rect>) { return true; };
        c.didFinish = [](qsizetype, std::optional<Rect>, bool, std::optional<WindowAccessibilityWriteErrors>) {};
        QElapsedTimer timer;
        timer.start();
        std::optional<int> placed;
        TestSupport::start(WindowTilingPlacement::run(m_scheduler, geometry, c), &placed);
        if (!TestSupport::spinUntil([&] { return placed.has_value(); }, 20000) || placed != int(count))
            return std::nullopt;
        return double(timer.nsecsElapsed()) / 1e9;
    }

    // The least the same move can cost with our pacing (1 ms before each write, one display frame
    // after), on the test's plain connection.
    std::optional<double> floor(const QList<Rect> &tiles)
    {
        QElapsedTimer timer;
        timer.start();
        for (qsizetype i = 0; i < tiles.size(); ++i) {
            const Rect source = outerFrame(m_windows[i]);
            const auto attributes = WindowTilingAnimationController::commitAttributes(source, tiles[i], m_screen, {});
            Rect expected = source;
            for (const auto &attribute : attributes) {
                QThread::usleep(1000);
                if (attribute.kind == WindowAccessibilityAttribute::Kind::position) {
                    expected.origin = attribute.position;
                    X11Requests::moveResize(connection(), m_windows[i], attribute.position, std::nullopt);
                } else {
                    expected.size = attribute.size;
                    X11Requests::moveResize(connection(), m_windows[i], std::nullopt, clientSize(i, attribute.size));
                }
                connection().flush();
                if (!awaitFrame(m_windows[i], expected))
                    return std::nullopt;
            }
        }
        QThread::usleep(16'667);
        for (qsizetype i = 0; i < tiles.size(); ++i)
            (void)outerFrame(m_windows[i]);
        return double(timer.nsecsElapsed()) / 1e9;
    }

    // Every final frame at once, then awaited.
    std::optional<double> batch(const QList<Rect> &tiles)
    {
        QElapsedTimer timer;
        timer.start();
        for (qsizetype i = 0; i < tiles.size(); ++i)
            X11Requests::moveResize(connection(), m_windows[i], tiles[i].origin, clientSize(i, tiles[i].size));
        connection().flush();
        for (qsizetype i = 0; i < tiles.size(); ++i) {
            if (!awaitFrame(m_windows[i], tiles[i]))
                return std::nullopt;
        }
        return double(timer.nsecsElapsed()) / 1e9;
    }

    // The window service over the X11 backend, made on first use; null when it could not start.
    WindowManagerService *service()
    {
        if (m_windowService.service)
            return m_windowService.service.get();
        m_preferences.maximumTiledWindows = maximumClocks;
        // Its frame writes on the executor's worker, as the application's.
        BenchWindowService::Options options{.withExecutor = true};
        options.collaborators.pointerLocation = [this] {
            return m_windowService.backend->displays().pointerLocation();
        };
        options.onTransitionCompleted = [this](const WindowTransitionReport &report) {
            ++m_reports;
            m_placed = report.placement == WindowPlacementOutcome::placed;
        };
        if (!m_windowService.open(m_desktop.displayName(), m_preferences, m_scheduler, std::move(options)))
            return nullptr;
        return m_windowService.service.get();
    }

    // The first `count` clocks shown, the others minimized; false when they do not settle.
    bool showOnly(qsizetype count)
    {
        const X11Atoms atoms = X11Atoms::intern(connection());
        for (qsizetype i = 0; i < m_windows.size(); ++i) {
            if (i < count)
                xcb_map_window(connection().xcb(), m_windows[i]);
            else
                X11Requests::iconify(connection(), atoms, m_windows[i]);
        }
        connection().flush();
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 5000) {
            bool settled = true;
            for (qsizetype i = 0; i < m_windows.size() && settled; ++i) {
                auto attributes = connection().reply(xcb_get_window_attributes(connection().xcb(), m_windows[i]),
                                                     xcb_get_window_attributes_reply);
                settled = attributes && (((*attributes)->map_state == XCB_MAP_STATE_VIEWABLE) == (i < count));
            }
            if (settled)
                return true;
            QCoreApplication::processEvents();
        }
        return false;
    }

    // perform(tileColumns) until its report and the run's end; the seconds, or nothing.
    std::optional<double> tileCommand()
    {
        WindowManagerService *s = service();
        if (!s)
            return std::nullopt;
        const int before = m_reports;
        QElapsedTimer timer;
        timer.start();
        if (!s->perform(WindowAction::tileColumns, WindowTransitionFallbackMode::immediateAX))
            return std::nullopt;
        if (!TestSupport::spinUntil([&] { return m_reports > before && !s->tiling().isTilingAnimation(); }, 20000)
            || !m_placed)
            return std::nullopt;
        return double(timer.nsecsElapsed()) / 1e9;
    }

    QList<Rect> frames(qsizetype count)
    {
        QList<Rect> list;
        for (qsizetype i = 0; i < count; ++i)
            list << outerFrame(m_windows[i]);
        return list;
    }

    // One _NET_ACTIVE_WINDOW raise a window, the last first, each awaited at the top.
    std::optional<double> raise(qsizetype count)
    {
        QElapsedTimer timer;
        timer.start();
        for (qsizetype i = count - 1; i >= 0; --i) {
            X11Requests::activate(connection(), m_windows[i]);
            connection().flush();
            QElapsedTimer waited;
            waited.start();
            for (;;) {
                const auto stacking = connection().property32(
                    connection().root(), connection().ewmh()->_NET_CLIENT_LIST_STACKING, XCB_ATOM_WINDOW);
                if (stacking && !stacking->empty() && stacking->back() == m_windows[i])
                    break;
                if (waited.elapsed() > 2000)
                    return std::nullopt;
            }
        }
        return double(timer.nsecsElapsed()) / 1e9;
    }

private:
    X11Connection &connection() { return m_desktop.connection(); }

    WindowAccessibilityTarget target(qsizetype i)
    {
        return m_executor->target(X11Elements::window(m_windows[i]), m_windows[i]);
    }

    // The window manager's frame around the client.
    Rect outerFrame(xcb_window_t window)
    {
        xcb_connection_t *c = connection().xcb();
        for (;;) {
            auto tree = connection().reply(xcb_query_tree(c, window), xcb_query_tree_reply);
            if (!tree)
                return Rect::null();
            if ((*tree)->parent == connection().root())
                break;
            window = (*tree)->parent;
        }
        auto geometry = connection().reply(xcb_get_geometry(c, window), xcb_get_geometry_reply);
        if (!geometry)
            return Rect::null();
        return {double((*geometry)->x), double((*geometry)->y), double((*geometry)->width),
                double((*geometry)->height)};
    }

    Size clientSize(qsizetype i, Size outer)
    {
        const auto extents =
            connection().property32(m_windows[i], connection().ewmh()->_NET_FRAME_EXTENTS, XCB_ATOM_CARDINAL);
        if (!extents || extents->size() < 4)
            return outer;
        const auto &e = *extents;
        return {outer.width - e[0] - e[1], outer.height - e[2] - e[3]};
    }

    bool awaitFrame(xcb_window_t window, const Rect &expected)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 2000) {
            if (outerFrame(window) == expected)
                return true;
        }
        return false;
    }

    X11TestDesktop m_desktop;
    QtScheduler m_scheduler;
    std::unique_ptr<X11Accessibility> m_accessibility;
    std::unique_ptr<WindowAccessibilityExecutor> m_executor;
    QList<xcb_window_t> m_windows;
    Rect m_screen;
    InMemoryUserDefaults m_defaults;
    NotificationCenter m_notifications;
    PreferencesStore m_preferences{m_defaults, m_notifications};
    BenchWindowService m_windowService;
    int m_reports = 0;
    bool m_placed = false;
};

void BM_TilingPlacement(benchmark::State &state)
{
    TilingDesktop *desktop = TilingDesktop::instance();
    if (!desktop) {
        state.SkipWithError("no X test desktop (Xvfb, openbox and xclock are needed)");
        return;
    }
    const qsizetype count = state.range(0);
    bool second = true;
    // Every move starts from the first grid.
    if (!desktop->batch(desktop->layout(count, false))) {
        state.SkipWithError("the windows did not reach the first grid");
        return;
    }
    double placement = 0, floorTime = 0, batchTime = 0;
    for (auto _ : state) {
        // placement: first -> second; floor: second -> first; batch there and back.
        const auto placed = desktop->place(desktop->layout(count, second));
        const auto floored = desktop->floor(desktop->layout(count, !second));
        const auto forth = desktop->batch(desktop->layout(count, second));
        const auto back = desktop->batch(desktop->layout(count, !second));
        if (!placed || !floored || !forth || !back) {
            state.SkipWithError("a move was not verified");
            return;
        }
        state.SetIterationTime(*placed);
        placement += *placed;
        floorTime += *floored;
        batchTime += (*forth + *back) / 2;
    }
    state.counters["vs_floor"] = placement / floorTime;
    state.counters["vs_batch"] = placement / batchTime;
    state.counters["floor_ms"] = benchmark::Counter(floorTime * 1000, benchmark::Counter::kAvgIterations);
}

BENCHMARK(BM_TilingPlacement)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

void BM_TilingCommand(benchmark::State &state)
{
    TilingDesktop *desktop = TilingDesktop::instance();
    if (!desktop || !desktop->service()) {
        state.SkipWithError("no X test desktop or window service");
        return;
    }
    const qsizetype count = state.range(0);
    if (!desktop->showOnly(count)) {
        state.SkipWithError("the clocks did not settle");
        return;
    }
    const QList<Rect> start = desktop->layout(count, false);
    double command = 0, peer = 0, batchTime = 0;
    for (auto _ : state) {
        // Every command starts off the columns; the peer goes back to the frames it left.
        if (!desktop->batch(start)) {
            state.SkipWithError("the windows did not reach the start");
            return;
        }
        const auto commanded = desktop->tileCommand();
        const QList<Rect> columns = desktop->frames(count);
        const auto back = desktop->batch(start);
        const auto floored = back ? desktop->floor(columns) : std::nullopt;
        const auto raised = floored ? desktop->raise(count) : std::nullopt;
        const auto again = desktop->batch(start);
        const auto batched = again ? desktop->batch(columns) : std::nullopt;
        if (!commanded || !raised || !batched) {
            state.SkipWithError("a move was not verified");
            return;
        }
        state.SetIterationTime(*commanded);
        command += *commanded;
        peer += *floored + *raised;
        batchTime += *batched;
    }
    state.counters["vs_floor"] = command / peer;
    state.counters["vs_batch"] = command / batchTime;
    state.counters["peer_ms"] = benchmark::Counter(peer * 1000, benchmark::Counter::kAvgIterations);
}

BENCHMARK(BM_TilingCommand)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

} // namespace
