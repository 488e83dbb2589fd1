// Proxy transitions on a real X server (Xvfb with openbox and xcompmgr), Qt on the xcb platform,
// the proxy controller driven directly: an xclock with a magenta face moved back and forth in
// 0.3 s moves, its real frame written with _NET_MOVERESIZE_WINDOW at submission. A thread with a
// connection of its own reads one root row across the motion as fast as the server answers;
// every change of where the magenta starts is a distinct stage frame on the screen. Reported:
// distinct frames per second of motion (target 60) and the longest gap between two of them, in
// refresh periods (target at most 1.5 on an idle machine).

#include "Core/Capture/ScreenCaptureActivityCoordinator.h"
#include "Core/Capture/ScreenRecordingAccess.h"
#include "Features/Animations/Proxy/WindowProxyAnimationController.h"
#include "Platform/CaptureExclusions.h"
#include "Platform/Displays.h"
#include "Platform/X11/X11Backend.h"
#include "Platform/X11/X11OverlayWindows.h"
#include "Platform/X11/X11ScreenCapture.h"
#include "Platform/X11/X11WindowState.h"
#include "Shared/QtScheduler.h"
#include "x11/X11TestDesktop.h"

#include "BenchMedians.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QUuid>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

using namespace Vorazar;

namespace {

using Clock = std::chrono::steady_clock;

constexpr double motionSeconds = 0.3;
constexpr double refreshPeriod = 1.0 / 60;

bool pumpUntil(const std::function<bool()> &condition, int milliseconds = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > milliseconds)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

// Reads one root row over and over and keeps each change of the first magenta pixel's column.
class RowWatch {
public:
    struct Change {
        Clock::time_point at;
        int column = -1;
    };

    RowWatch(const QString &displayName, int row) : m_row(row)
    {
        auto connection = X11Connection::connect(displayName);
        if (!connection)
            return;
        m_connection = std::move(*connection);
        m_thread = std::thread([this] { watch(); });
    }
    ~RowWatch()
    {
        m_stopping = true;
        if (m_thread.joinable())
            m_thread.join();
    }

    bool isRunning() const { return m_connection != nullptr; }
    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_changes.clear();
    }
    std::vector<Change> changes() const
    {
        std::lock_guard lock(m_mutex);
        return m_changes;
    }

private:
    void watch()
    {
        const int width = m_connection->screen()->width_in_pixels;
        int last = -2;
        while (!m_stopping) {
            auto reply = m_connection->reply(xcb_get_image(m_connection->xcb(), XCB_IMAGE_FORMAT_Z_PIXMAP,
                                                           m_connection->root(), 0, std::int16_t(m_row),
                                                           std::uint16_t(width), 1, ~0u),
                                             xcb_get_image_reply);
            if (!reply)
                return;
            const auto at = Clock::now();
            const std::uint8_t *data = xcb_get_image_data(reply->get());
            int column = -1;
            for (int px = 0; px < width; ++px) {
                const std::uint8_t *p = data + px * 4;
                if (p[2] > 200 && p[1] < 60 && p[0] > 200) {
                    column = px;
                    break;
                }
            }
            if (column != last) {
                last = column;
                std::lock_guard lock(m_mutex);
                m_changes.push_back({at, column});
            }
        }
    }

    int m_row;
    std::unique_ptr<X11Connection> m_connection;
    std::thread m_thread;
    std::atomic<bool> m_stopping = false;
    mutable std::mutex m_mutex;
    std::vector<Change> m_changes;
};

struct Bench {
    X11TestDesktop *desktop = nullptr;
    QtScheduler scheduler;
    std::unique_ptr<X11Backend> backend;
    Platform::CaptureExclusions exclusions;
    std::unique_ptr<X11OverlayWindows> overlays;
    std::unique_ptr<X11ScreenCapture> capture;
    X11TestClient clock;

    static Bench *&current()
    {
        static Bench *bench = nullptr;
        return bench;
    }

    std::optional<Rect> outerFrame()
    {
        X11Connection &x = desktop->connection();
        xcb_window_t window = clock.window;
        while (true) {
            auto tree = x.reply(xcb_query_tree(x.xcb(), window), xcb_query_tree_reply);
            if (!tree)
                return std::nullopt;
            if ((*tree)->parent == x.root())
                break;
            window = (*tree)->parent;
        }
        auto geometry = x.reply(xcb_get_geometry(x.xcb(), window), xcb_get_geometry_reply);
        if (!geometry)
            return std::nullopt;
        return Rect((*geometry)->x, (*geometry)->y, (*geometry)->width, (*geometry)->height);
    }

    // The outer frame's top left as openbox takes it; the moves here keep the size.
    void moveTo(Point topLeft)
    {
        X11Requests::moveResize(desktop->connection(), clock.window, topLeft, std::nullopt);
        desktop->connection().flush();
    }
};

// One proxy move after another, left and right along the watched row.
void BM_StageFramesPerSecond(benchmark::State &state)
{
    Bench &bench = *Bench::current();
    ScreenCaptureActivityCoordinator coordinator{bench.scheduler};
    ScreenRecordingAccess access{[] { return true; }, [&] { return bench.scheduler.now(); },
                                 ScreenRecordingAccess::threadPoolRunner()};
    bool submitted = false;
    WindowProxyAnimationController controller(
        WindowProxyAnimationController::System{*bench.capture, access, coordinator, bench.backend->windowServer(),
                                               bench.backend->workspace(), bench.backend->displays(),
                                               *bench.overlays, bench.scheduler, {}},
        false);
    controller.setDiagnosticEventHandler([&](const IssueDemoEvent &event) {
        submitted = submitted || event.name == u"proxy_animation_submitted";
    });
    controller.start();
    const auto start = bench.outerFrame();
    const auto screen = bench.backend->displays().mainScreen();
    if (!start || !screen || !screen->displayID) {
        state.SkipWithError("no clock or no display");
        return;
    }
    RowWatch watch(bench.desktop->displayName(), int(start->minY() + start->height() / 2));
    if (!watch.isRunning()) {
        state.SkipWithError("no watch connection");
        return;
    }
    const Rect left = *start;
    const Rect right(left.minX() + 700, left.minY(), left.width(), left.height());
    std::vector<double> rates, gaps;
    int failed = 0;
    bool toRight = true;
    for (auto _ : state) {
        const Rect from = bench.outerFrame().value_or(toRight ? left : right);
        const Rect to = toRight ? right : left;
        toRight = !toRight;
        auto request = WindowProxyAnimationRequest::make(bench.clock.window, *screen->displayID, from, to,
                                                         screen->frame.height(), motionSeconds, std::nullopt, 64, {},
                                                         {QUuid::createUuid()}, bench.scheduler.now(),
                                                         std::int32_t(bench.clock.pid));
        WindowProxyAnimationCallbacks callbacks;
        callbacks.commitTarget = [&](Rect, Rect target) -> QCoro::Task<WindowProxyAnimationCommitResult> {
            bench.moveTo(target.origin);
            co_return WindowProxyAnimationCommitResult::committed;
        };
        submitted = false;
        std::optional<WindowProxyAnimationOutcome> outcome;
        auto run = [](QCoro::Task<WindowProxyAnimationOutcome> task,
                      std::optional<WindowProxyAnimationOutcome> *out) -> QCoro::Task<> { *out = co_await std::move(task); };
        run(controller.animate(request, callbacks), &outcome);
        pumpUntil([&] { return submitted || outcome.has_value(); });
        watch.clear();
        pumpUntil([&] { return outcome.has_value(); });
        const auto changes = watch.changes();
        // Frames of the motion: columns strictly between the two ends.
        std::vector<Clock::time_point> frames;
        const auto inside = [&](int column) {
            const int a = int(std::min(from.minX(), to.minX())) + 2, b = int(std::max(from.minX(), to.minX()));
            return column > a && column < b;
        };
        for (const auto &change : changes)
            if (change.column >= 0 && inside(change.column))
                frames.push_back(change.at);
        if (outcome != WindowProxyAnimationOutcome::completed() || frames.size() < 2) {
            ++failed;
            pumpUntil([&] { return bench.outerFrame() && bench.outerFrame()->minX() == to.minX(); }, 2000);
            continue;
        }
        const double span = std::chrono::duration<double>(frames.back() - frames.front()).count();
        double gap = 0;
        for (std::size_t i = 1; i < frames.size(); ++i)
            gap = std::max(gap, std::chrono::duration<double>(frames[i] - frames[i - 1]).count());
        const double rate = span > 0 ? double(frames.size() - 1) / span : 0;
        rates.push_back(rate);
        gaps.push_back(gap / refreshPeriod);
        state.SetIterationTime(span);
    }
    state.counters["frames_per_second"] = median(rates);
    state.counters["longest_gap_periods"] = median(gaps);
    state.counters["longest_gap_periods_p95"] = percentile95(gaps);
    state.counters["failed_runs"] = failed;
    recordMedian("stage_frames_per_second", rates);
    recordMedian("stage_longest_gap_periods", gaps);
    controller.stop();
}
BENCHMARK(BM_StageFramesPerSecond)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    X11TestDesktop desktop;
    if (auto started = desktop.start(); !started) {
        std::fprintf(stderr, "ProxyTransitionBench: %s\n", qPrintable(started.error()));
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("DISPLAY", desktop.displayName().toUtf8());
    {
        QApplication application(argc, argv);
        Bench bench;
        bench.desktop = &desktop;
        auto backend = X11Backend::create(desktop.displayName());
        if (!backend || !(*backend)->start())
            return 1;
        bench.backend = std::move(*backend);
        bench.overlays = std::make_unique<X11OverlayWindows>(bench.scheduler, bench.backend->displays(),
                                                             &bench.exclusions, desktop.displayName());
        bench.capture = std::make_unique<X11ScreenCapture>(
            X11ScreenCapture::Options{.displayName = desktop.displayName()}, &bench.exclusions);
        if (!bench.overlays->start() || !bench.capture->start() || !desktop.startCompositor())
            return 1;
        auto clock = desktop.startClient(QStringLiteral("xclock"),
                                         {QStringLiteral("-bg"), QStringLiteral("#ff00ff"), QStringLiteral("-geometry"),
                                          QStringLiteral("300x200+100+300")});
        if (!clock) {
            std::fprintf(stderr, "ProxyTransitionBench: %s\n", qPrintable(clock.error()));
            return 1;
        }
        bench.clock = *clock;
        pumpUntil([&] { return bench.overlays->isCompositing(); });
        Bench::current() = &bench;
        benchmark::RunSpecifiedBenchmarks();
        Bench::current() = nullptr;
        bench.capture->stop();
        bench.overlays.reset();
        bench.backend->stop();
    }
    benchmark::Shutdown();

    std::printf("\nMedians, same run:\n");
    for (const auto &[name, value] : benchMedians())
        std::printf("%-40s %8.2f\n", name.c_str(), value);
    std::printf("targets: stage_frames_per_second 60, stage_longest_gap_periods <= 1.5 (idle machine)\n");
    return 0;
}
