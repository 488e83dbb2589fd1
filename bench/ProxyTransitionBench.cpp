// Proxy transitions on a real X server (Xvfb with openbox and xcompmgr), Qt on the xcb platform,
// the proxy controller driven directly: an xclock with a magenta face moved back and forth in
// 0.3 s moves, its real frame written with _NET_MOVERESIZE_WINDOW at submission. A thread with a
// connection of its own reads one root row across the motion as fast as the server answers;
// every change of where the magenta starts is a distinct stage frame on the screen. Reported:
// distinct frames per second of motion (target 60) and the longest gap between two of them, in
// refresh periods (target at most 1.5 on an idle machine).
//
// Then the whole application on the same desktop, a magenta xterm placed with Control+Option+Left
// and Right sent through XTest to its hot-key grab (0.3 s moves): from the key press to the first
// frame that shows the xterm moved, and to the server's frame of the real window at its place,
// for a warmed xterm, for a first capture (a new xterm each time), and for the sampled path with
// the compositor stopped (with its frames per second of motion).
//
// The stage's rate and the warmed key press also run under picom (xrender, shadows, fading,
// vsync), and the ratios to xcompmgr's are printed.

#include "App/AppController.h"
#include "App/AppDelegate.h"
#include "Preferences/PermissionService.h"
#include "App/ApplicationPlatform.h"
#include "App/QtApplicationShell.h"
#include "Core/Capture/ScreenCaptureActivityCoordinator.h"
#include "Core/Input/AppControllerLifecycleService.h"
#include "Core/Windows/WindowManagerService.h"
#include "Core/Capture/ScreenRecordingAccess.h"
#include "Features/Animations/Proxy/WindowProxyAnimationController.h"
#include "Platform/CaptureExclusions.h"
#include "Platform/Displays.h"
#include "Platform/X11/X11Backend.h"
#include "Platform/X11/X11OverlayWindows.h"
#include "Platform/X11/X11ScreenCapture.h"
#include "Platform/X11/X11WindowState.h"
#include "Preferences/PreferencesStore.h"
#include "Shared/InMemoryUserDefaults.h"
#include "Shared/NotificationCenter.h"
#include "Shared/QtScheduler.h"

#include <map>
#include <set>

#include "BenchAwait.h"
#include "BenchMedians.h"
#include "BenchOverlays.h"
#include "BenchX11Desktop.h"
#include "BenchFrameWatch.h"
#include "BenchRowWatch.h"

#include <xcb/xtest.h>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QUuid>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <thread>
#include <vector>

using namespace Vorazar;

namespace {

using Clock = std::chrono::steady_clock;

constexpr double motionSeconds = 0.3;
constexpr double refreshPeriod = 1.0 / 60;

using RowWatch = BenchRowWatch;

// The application, timing each event it delivers on the main thread: the deliveries of 2 ms or
// more, with when they began, tell what held the thread in a gap between two frames on screen
// (a paint, a timer of the tiling run, an X event batch).
class TracingApplication : public QApplication {
public:
    using QApplication::QApplication;

    struct Delivery {
        Clock::time_point at;
        double milliseconds = 0;
        std::string what;
    };
    static constexpr double slowMilliseconds = 2;
    static constexpr std::size_t kept = 8192;

    bool notify(QObject *receiver, QEvent *event) override
    {
        const auto begun = Clock::now();
        ++m_depth;
        const bool handled = QApplication::notify(receiver, event);
        --m_depth;
        const double milliseconds = std::chrono::duration<double>(Clock::now() - begun).count() * 1000;
        if (milliseconds >= slowMilliseconds && QThread::currentThread() == thread()) {
            if (m_slow.size() >= kept)
                m_slow.pop_front();
            m_slow.push_back({begun, milliseconds,
                              std::string(m_depth > 0 ? "  (nested) " : "")
                                  + (receiver ? receiver->metaObject()->className() : "?") + " event "
                                  + std::to_string(int(event->type()))});
        }
        return handled;
    }
    // The slow deliveries that overlap the span.
    std::vector<Delivery> slowBetween(Clock::time_point from, Clock::time_point to) const
    {
        std::vector<Delivery> found;
        for (const Delivery &d : m_slow) {
            const auto end = d.at
                + std::chrono::duration_cast<Clock::duration>(
                                 std::chrono::duration<double, std::milli>(d.milliseconds));
            if (end >= from && d.at <= to)
                found.push_back(d);
        }
        return found;
    }

private:
    int m_depth = 0;
    std::deque<Delivery> m_slow;
};

// Runs `compositor` in place of whichever runs now; true once it composites. picom on a loaded
// machine now and then gives up at its start ("no supported vsync method"): it gets three tries.
bool switchCompositor(X11TestDesktop &desktop, X11TestCompositor compositor)
{
    if (desktop.options().compositor != compositor) {
        (void)desktop.stopCompositor();
        desktop.setCompositor(compositor);
    }
    for (int attempt = 0; attempt < 3; ++attempt) {
        auto started = desktop.startCompositor();
        if (started)
            return true;
        std::fprintf(stderr, "ProxyTransitionBench: %s\n", qPrintable(started.error()));
    }
    return false;
}

std::string compositorSuffix(X11TestCompositor compositor)
{
    return compositor == X11TestCompositor::picom ? "_picom" : "";
}

struct Bench : BenchOverlays {
    X11TestDesktop *desktop = nullptr;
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
void BM_StageFramesPerSecond(benchmark::State &state, X11TestCompositor compositor)
{
    Bench &bench = *Bench::current();
    if (!switchCompositor(*bench.desktop, compositor) || !pumpUntil([&] { return bench.overlays->isCompositing(); })) {
        state.SkipWithError("no compositor");
        return;
    }
    ScreenCaptureActivityCoordinator coordinator{bench.scheduler};
    ScreenRecordingAccess access{[] { return true; }, [&] { return bench.scheduler.now(); },
                                 ScreenRecordingAccess::threadPoolRunner()};
    bool submitted = false;
    WindowProxyAnimationController controller(
        WindowProxyAnimationController::System{*bench.capture,
                                               access,
                                               coordinator,
                                               bench.backend->windowServer(),
                                               bench.backend->workspace(),
                                               bench.backend->displays(),
                                               *bench.overlays,
                                               bench.scheduler,
                                               {}},
        // Pooled and warmed stage panels, as the application's: under picom a panel mapped for the
        // run would first sit out the compositor's open fade.
        true);
    controller.setDiagnosticEventHandler(
        [&](const IssueDemoEvent &event) { submitted = submitted || event.name == u"proxy_animation_submitted"; });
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
    // Each iteration a proxy move to the right, then the anchor: the clock moved back by the
    // window manager once a refresh, as the compositor repaints it.
    std::vector<double> rates, gaps, anchorRates, anchorGaps;
    int failed = 0;
    for (auto _ : state) {
        const Rect from = bench.outerFrame().value_or(left);
        const Rect to = right;
        auto request = WindowProxyAnimationRequest::make(
            bench.clock.window, *screen->displayID, from, to, screen->frame.height(), motionSeconds, std::nullopt, 64,
            {}, {QUuid::createUuid()}, bench.scheduler.now(), std::int32_t(bench.clock.pid));
        WindowProxyAnimationCallbacks callbacks;
        callbacks.commitTarget = [&](Rect, Rect target) -> QCoro::Task<WindowProxyAnimationCommitResult> {
            bench.moveTo(target.origin);
            co_return WindowProxyAnimationCommitResult::committed;
        };
        submitted = false;
        std::optional<WindowProxyAnimationOutcome> outcome;
        auto run = [](QCoro::Task<WindowProxyAnimationOutcome> task,
                      std::optional<WindowProxyAnimationOutcome> *out) -> QCoro::Task<> {
            *out = co_await std::move(task);
        };
        run(controller.animate(request, callbacks), &outcome);
        pumpUntil([&] { return submitted || outcome.has_value(); });
        watch.clear();
        pumpUntil([&] { return outcome.has_value(); });
        // Frames of the motion: columns strictly between the two ends.
        const auto frames = BenchMotionFrames::of(benchFramesBetween(watch.changes(), from.minX(), to.minX()));
        pumpUntil([&] { return bench.outerFrame() && bench.outerFrame()->minX() == to.minX(); }, 2000);
        // The stage's fade ends before the anchor's first move.
        pumpUntil([] { return false; }, 150);
        const auto anchor =
            benchCompositorAnchor(bench.desktop->connection(), bench.clock.window, watch, to, left, motionSeconds);
        pumpUntil([&] { return bench.outerFrame() && bench.outerFrame()->minX() == left.minX(); }, 2000);
        if (anchor) {
            anchorRates.push_back(anchor->framesPerSecond);
            anchorGaps.push_back(anchor->longestGapSeconds);
        }
        if (outcome != WindowProxyAnimationOutcome::completed() || !frames) {
            ++failed;
            continue;
        }
        rates.push_back(frames->framesPerSecond);
        gaps.push_back(frames->longestGapSeconds / refreshPeriod);
        state.SetIterationTime(double(frames->count - 1) / frames->framesPerSecond);
    }
    state.counters["frames_per_second"] = median(rates);
    state.counters["longest_gap_periods"] = median(gaps);
    state.counters["longest_gap_periods_p95"] = percentile95(gaps);
    state.counters["anchor_frames_per_second"] = median(anchorRates);
    state.counters["failed_runs"] = failed;
    const std::string suffix = compositorSuffix(compositor);
    recordMedian("stage_frames_per_second" + suffix, rates);
    recordMedian("stage_longest_gap_periods" + suffix, gaps);
    recordMedian("anchor_frames_per_second" + suffix, anchorRates);
    recordMedian("anchor_longest_gap_periods" + suffix, [&] {
        for (double &gap : anchorGaps)
            gap /= refreshPeriod;
        return anchorGaps;
    }());
    controller.stop();
    (void)switchCompositor(*bench.desktop, X11TestCompositor::xcompmgr);
}
BENCHMARK_CAPTURE(BM_StageFramesPerSecond, xcompmgr, X11TestCompositor::xcompmgr)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);
BENCHMARK_CAPTURE(BM_StageFramesPerSecond, picom, X11TestCompositor::picom)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

// The application over the X11 platform of the bench desktop, its hot keys grabbed.
struct BenchApp {
    QtScheduler scheduler;
    NotificationCenter notifications;
    InMemoryUserDefaults defaults;
    std::unique_ptr<ApplicationPlatform> platform;
    std::unique_ptr<AppDelegate> delegate;
    std::unique_ptr<QtApplicationShell> shell;
    std::unique_ptr<AppController> controller;
    QStringList finished;
    // Each finished transition's failure reason, empty for none.
    QStringList reasons;
    // When each proxy motion was submitted, and whether it carried a moving image on.
    std::vector<std::pair<Clock::time_point, bool>> submitted;
    // Every diagnostic event with when it arrived: the phases of a press.
    std::vector<std::pair<QString, Clock::time_point>> timeline;

    bool open(const QString &displayName)
    {
        auto connected = ApplicationPlatform::connectX11(displayName, QStringLiteral("/usr/bin/vorazar"), &scheduler);
        if (!connected)
            return false;
        platform = std::move(*connected);
        if (!platform->start())
            return false;
        {
            PreferencesStore earlier{defaults, notifications};
            earlier.masterEnabled = true;
            earlier.hasCompletedOnboarding = true;
            earlier.windowAnimationsEnabled = true;
            earlier.windowAnimationDuration = motionSeconds;
        }
        delegate =
            std::make_unique<AppDelegate>(scheduler, AppDelegate::TerminationSteps{}, AppDelegate::TerminationBounds{});
        shell = std::make_unique<QtApplicationShell>(notifications, delegate.get());
        shell->start();
        controller = std::make_unique<AppController>(AppControllerEnvironment{
            platform->controllerPlatform(), scheduler, notifications, defaults, *shell, false, {}, [](const QString &) {
                return std::optional<QString>();
            }});
        controller->permissions().refresh();
        controller->windowManager().setDiagnosticEventHandler([this](const IssueDemoEvent &event) {
            timeline.emplace_back(event.name, Clock::now());
            if (event.name == u"transition_finished") {
                finished << event.details.value(QStringLiteral("animation"));
                reasons << event.details.value(QStringLiteral("reason"));
            } else if (event.name == u"proxy_animation_submitted")
                submitted.emplace_back(Clock::now(), event.details.value(QStringLiteral("detail")) == u"retarget");
        });
        controller->windowManager().start();
        controller->hotKeys().start();
        return true;
    }

    void close()
    {
        if (controller) {
            controller->hotKeys().stop();
            controller->windowManager().stop();
        }
        controller.reset();
        shell.reset();
        delegate.reset();
        platform.reset();
    }
};

std::uint8_t keycodeOf(X11Connection &x, xcb_keysym_t keysym)
{
    auto mapping = x.reply(xcb_get_keyboard_mapping(x.xcb(), 8, 248), xcb_get_keyboard_mapping_reply);
    if (!mapping)
        return 0;
    const int perCode = (*mapping)->keysyms_per_keycode;
    const xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(mapping->get());
    for (int code = 8; code < 256; ++code)
        for (int i = 0; i < perCode; ++i)
            if (syms[(code - 8) * perCode + i] == keysym)
                return std::uint8_t(code);
    return 0;
}

// Control+Option(+Shift)+key through XTest; answers when the key reached the server.
Clock::time_point pressControlOption(X11Connection &x, xcb_keysym_t keysym, bool shift = false)
{
    std::vector<std::uint8_t> modifiers{keycodeOf(x, 0xffe3), keycodeOf(x, 0xffe9)};
    if (shift)
        modifiers.push_back(keycodeOf(x, 0xffe1));
    const std::uint8_t key = keycodeOf(x, keysym);
    for (const std::uint8_t code : modifiers)
        xcb_test_fake_input(x.xcb(), XCB_KEY_PRESS, code, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
    (void)x.sync();
    xcb_test_fake_input(x.xcb(), XCB_KEY_PRESS, key, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
    (void)x.sync();
    const auto pressed = Clock::now();
    xcb_test_fake_input(x.xcb(), XCB_KEY_RELEASE, key, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
    for (auto code = modifiers.rbegin(); code != modifiers.rend(); ++code)
        xcb_test_fake_input(x.xcb(), XCB_KEY_RELEASE, *code, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
    x.flush();
    return pressed;
}

// Pumps events until the window is the active one; false when it never is.
bool awaitActiveWindow(X11Connection &x, xcb_window_t window)
{
    return pumpUntil([&] {
        const auto active = x.property32(x.root(), x.ewmh()->_NET_ACTIVE_WINDOW, XCB_ATOM_WINDOW);
        return active && active->size() == 1 && active->front() == window;
    });
}

// Sends Control+Option+arrow, waits for the application's transition to finish and settle, and
// answers where the window went.
Rect placeWithControlOption(X11Connection &x, BenchApp &app, xcb_window_t window, xcb_keysym_t arrow)
{
    const qsizetype before = app.finished.size();
    pressControlOption(x, arrow);
    pumpUntil([&] { return app.finished.size() > before; });
    pumpUntil([] { return false; }, 300);
    return outerFrame(x, window);
}

// The frames after the key whose magenta starts or ends strictly between where it does at the
// two ends.
std::vector<Clock::time_point> motionFrames(const RowWatch &watch, Clock::time_point pressed, const Rect &from,
                                            const Rect &to)
{
    const auto between = [](int column, double one, double other) {
        return column > int(std::min(one, other)) + 2 && column < int(std::max(one, other)) - 2;
    };
    std::vector<Clock::time_point> motion;
    for (const auto &change : watch.changes())
        if (change.at >= pressed && change.column >= 0
            && (between(change.column, from.minX(), to.minX()) || between(change.lastColumn, from.maxX(), to.maxX())))
            motion.push_back(change.at);
    return motion;
}

// Per event name: when it first came after the key, in milliseconds.
using PressPhases = std::map<QString, std::vector<double>>;

void notePhases(PressPhases &phases, const BenchApp &app, std::size_t eventsBefore, Clock::time_point pressed)
{
    std::set<QString> seen;
    for (std::size_t i = eventsBefore; i < app.timeline.size(); ++i)
        if (seen.insert(app.timeline[i].first).second)
            phases[app.timeline[i].first].push_back(
                std::chrono::duration<double>(app.timeline[i].second - pressed).count() * 1000);
}

// The press's phases in the order they came: the key to each event, medians.
void printPhases(const std::string &name, const PressPhases &phases, const std::vector<double> &firstFrames)
{
    std::vector<std::pair<double, QString>> order;
    for (const auto &[event, offsets] : phases)
        order.emplace_back(median(offsets), event);
    std::sort(order.begin(), order.end());
    std::printf("%s: key to each event (median ms, of %zu runs), first moved frame %.1f ms\n", name.c_str(),
                firstFrames.size(), median(firstFrames));
    for (const auto &[offset, event] : order)
        std::printf("  %8.1f  %s\n", offset, qPrintable(event));
}

enum class KeyPressPath { warmed, firstCapture, sampled };

// Control+Option+Left and Right in turn on a magenta xterm through the application.
void BM_KeyPress(benchmark::State &state, KeyPressPath path, X11TestCompositor compositor = X11TestCompositor::xcompmgr)
{
    Bench &bench = *Bench::current();
    X11TestDesktop &desktop = *bench.desktop;
    X11Connection &x = desktop.connection();
    if (path == KeyPressPath::sampled)
        (void)desktop.stopCompositor();
    else if (!switchCompositor(desktop, compositor)) {
        state.SkipWithError("no compositor");
        return;
    }
    BenchApp app;
    if (!app.open(desktop.displayName())) {
        state.SkipWithError("the application did not start");
        return;
    }
    if (path != KeyPressPath::sampled
        && !pumpUntil([&] { return app.controller->windowManager().isScreenCaptureAvailable(); })) {
        state.SkipWithError("the proxy stage is unavailable");
        app.close();
        return;
    }
    const int row = 400;
    RowWatch watch(desktop.displayName(), row);
    std::optional<X11TestClient> term;
    // The server gives a new client the lowest free slot, and a client's window numbers come from
    // its slot: an xterm started where one was just closed would have its windows' numbers, which
    // the application knows (listed in the capture catalog, warmed). Connections held until one
    // sits in the closed one's slot make each first capture's window one the application never saw.
    std::vector<std::unique_ptr<X11Connection>> heldSlots;
    const auto startTerm = [&]() -> bool {
        if (term) {
            const xcb_window_t closed = term->window;
            (void)desktop.killClient(*term);
            for (int i = 0; path == KeyPressPath::firstCapture && i < 8; ++i) {
                auto held = X11Connection::connect(desktop.displayName());
                if (!held)
                    break;
                const xcb_setup_t *setup = xcb_get_setup((*held)->xcb());
                heldSlots.push_back(std::move(*held));
                if ((closed & ~setup->resource_id_mask) == setup->resource_id_base)
                    break;
            }
        }
        auto started = desktop.startXterm({QStringLiteral("-bg"), QStringLiteral("#ff00ff"),
                                           QStringLiteral("-geometry"), QStringLiteral("60x15+300+300")});
        if (!started)
            return false;
        term = *started;
        return awaitActiveWindow(x, term->window);
    };
    if (!watch.isRunning() || !startTerm()) {
        state.SkipWithError("no xterm");
        app.close();
        return;
    }
    // Where each key puts the xterm, learnt once; then the warm-up settles.
    const Rect leftFrame = placeWithControlOption(x, app, term->window, 0xff51),
               rightFrame = placeWithControlOption(x, app, term->window, 0xff52);
    // A first capture: no warm-up of the new window ahead of the key. The stage panels stay pooled
    // and warmed, as the application always has them while it animates (switching the warm-up off
    // drops the pool too, and panels made during the press measured their making instead).
    if (path == KeyPressPath::firstCapture) {
        app.controller->windowManager().setAnimationPreparationEnabled(false);
        WindowProxyAnimationController *proxy = app.controller->windowManager().windowProxyAnimation();
        proxy->stagePanels().setEnabled(true);
        proxy->stagePanels().prefill([proxy] { return !proxy->operationGeneration(); });
        pumpUntil([&] { return !proxy->stagePanels().isPrefilling(); });
    }
    std::vector<double> firstFrames, committed, rates;
    PressPhases phases;
    int failed = 0;
    bool toLeft = true;
    for (auto _ : state) {
        if (path == KeyPressPath::firstCapture) {
            if (!startTerm()) {
                ++failed;
                continue;
            }
            // The closed one's place and the new one's first paint settle first.
            pumpUntil([] { return false; }, 300);
            toLeft = true;
        }
        BenchFrameWatch frames(desktop.displayName(), term->window);
        const Rect from = outerFrame(x, term->window);
        const Rect to = toLeft ? leftFrame : rightFrame;
        frames.arm(to);
        watch.clear();
        const qsizetype before = app.finished.size();
        const std::size_t eventsBefore = app.timeline.size();
        const auto pressed = pressControlOption(x, toLeft ? 0xff51 : 0xff52);
        toLeft = !toLeft;
        const bool ended = pumpUntil([&] { return app.finished.size() > before; });
        pumpUntil([&] { return frames.reachedAt().has_value(); }, 1000);
        const QString animation = ended ? app.finished.back() : QString();
        const bool expected = path == KeyPressPath::sampled ? animation == u"sampled" : animation == u"compositor";
        const auto reached = frames.reachedAt();
        const std::vector<Clock::time_point> motion = motionFrames(watch, pressed, from, to);
        const std::optional<Clock::time_point> moved = motion.empty() ? std::nullopt : std::optional(motion.front());
        if (!expected || !reached || !moved) {
            ++failed;
            pumpUntil([] { return false; }, 300);
            continue;
        }
        const double first = std::chrono::duration<double>(*moved - pressed).count();
        firstFrames.push_back(first * 1000);
        notePhases(phases, app, eventsBefore, pressed);
        committed.push_back(std::chrono::duration<double>(*reached - pressed).count() * 1000);
        if (motion.size() >= 2) {
            const double span = std::chrono::duration<double>(motion.back() - motion.front()).count();
            if (span > 0)
                rates.push_back(double(motion.size() - 1) / span);
        }
        state.SetIterationTime(first);
        pumpUntil([] { return false; }, 300);
    }
    const std::string name = (path == KeyPressPath::warmed             ? "warmed"
                                  : path == KeyPressPath::firstCapture ? "first_capture"
                                                                       : "sampled")
        + compositorSuffix(compositor);
    state.counters["press_to_first_moved_frame_ms"] = median(firstFrames);
    state.counters["press_to_committed_frame_ms"] = median(committed);
    state.counters["frames_per_second"] = median(rates);
    state.counters["failed_runs"] = failed;
    recordMedian(name + "_press_to_first_moved_frame_ms", firstFrames);
    printPhases(name, phases, firstFrames);
    recordMedian(name + "_press_to_committed_frame_ms", committed);
    recordMedian(name + "_frames_per_second", rates);
    if (term)
        (void)desktop.killClient(*term);
    app.close();
    (void)switchCompositor(desktop, X11TestCompositor::xcompmgr);
}
BENCHMARK_CAPTURE(BM_KeyPress, warmed, KeyPressPath::warmed)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(12);
BENCHMARK_CAPTURE(BM_KeyPress, warmed_picom, KeyPressPath::warmed, X11TestCompositor::picom)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(12);
BENCHMARK_CAPTURE(BM_KeyPress, first_capture, KeyPressPath::firstCapture)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(6);
BENCHMARK_CAPTURE(BM_KeyPress, sampled, KeyPressPath::sampled)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(12);

// The application's first press after its start: each iteration a fresh application (proxy
// controller, stage-panel pool, overlay stack) whose start-up work has settled (catalog, warm-up
// of the front window, pool prefill), then one Control+Option+Left on the magenta xterm, put back
// at the same place first. The process itself (Qt, the X connection's first requests) is warm
// after the first iteration, as it is not for a person's first press.
void BM_FirstPress(benchmark::State &state)
{
    Bench &bench = *Bench::current();
    X11TestDesktop &desktop = *bench.desktop;
    X11Connection &x = desktop.connection();
    if (!switchCompositor(desktop, X11TestCompositor::xcompmgr)) {
        state.SkipWithError("no compositor");
        return;
    }
    const int row = 400;
    RowWatch watch(desktop.displayName(), row);
    auto term = desktop.startXterm({QStringLiteral("-bg"), QStringLiteral("#ff00ff"), QStringLiteral("-geometry"),
                                    QStringLiteral("60x15+300+300")});
    if (!watch.isRunning() || !term || !awaitActiveWindow(x, term->window)) {
        state.SkipWithError("no xterm");
        return;
    }
    const Rect start = outerFrame(x, term->window);
    std::vector<double> firstFrames;
    PressPhases phases;
    int failed = 0;
    for (auto _ : state) {
        X11Requests::moveResize(x, term->window, start.origin, std::nullopt);
        x.flush();
        pumpUntil([&] { return outerFrame(x, term->window).origin == start.origin; });
        BenchApp app;
        if (!app.open(desktop.displayName())
            || !pumpUntil([&] { return app.controller->windowManager().isScreenCaptureAvailable(); })) {
            ++failed;
            app.close();
            continue;
        }
        WindowProxyAnimationController *proxy = app.controller->windowManager().windowProxyAnimation();
        pumpUntil([&] { return proxy->canStartWarmCompositor(term->window) && !proxy->stagePanels().isPrefilling(); });
        // A person presses a while after the start.
        pumpUntil([] { return false; }, 500);
        const Rect from = outerFrame(x, term->window);
        watch.clear();
        const std::size_t eventsBefore = app.timeline.size();
        const qsizetype before = app.finished.size();
        const auto pressed = pressControlOption(x, 0xff51);
        const bool ended = pumpUntil([&] { return app.finished.size() > before; });
        pumpUntil([] { return false; }, 300);
        const Rect to = outerFrame(x, term->window);
        const auto motion = motionFrames(watch, pressed, from, to);
        if (!ended || app.finished.back() != u"compositor" || motion.empty()) {
            ++failed;
            app.close();
            continue;
        }
        const double first = std::chrono::duration<double>(motion.front() - pressed).count();
        firstFrames.push_back(first * 1000);
        notePhases(phases, app, eventsBefore, pressed);
        state.SetIterationTime(first);
        app.close();
    }
    state.counters["press_to_first_moved_frame_ms"] = median(firstFrames);
    state.counters["failed_runs"] = failed;
    recordMedian("first_press_press_to_first_moved_frame_ms", firstFrames);
    printPhases("first_press", phases, firstFrames);
    (void)desktop.killClient(*term);
}
BENCHMARK(BM_FirstPress)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(6);

// Control+Option+Left on the magenta xterm in the right half, then Right as soon as that motion is
// submitted: the second press to the retarget's submission, against the first press to the
// fresh proxy's first moved frame of the same iteration.
void BM_Retarget(benchmark::State &state)
{
    Bench &bench = *Bench::current();
    X11TestDesktop &desktop = *bench.desktop;
    X11Connection &x = desktop.connection();
    if (!desktop.startCompositor()) {
        state.SkipWithError("no compositor");
        return;
    }
    BenchApp app;
    if (!app.open(desktop.displayName())) {
        state.SkipWithError("the application did not start");
        return;
    }
    app.controller->preferences().windowAnimationDuration = 0.45;
    const int row = 400;
    RowWatch watch(desktop.displayName(), row);
    auto term = desktop.startXterm({QStringLiteral("-bg"), QStringLiteral("#ff00ff"), QStringLiteral("-geometry"),
                                    QStringLiteral("60x15+300+300")});
    const bool active = term && awaitActiveWindow(x, term->window);
    if (!watch.isRunning() || !active) {
        state.SkipWithError("no xterm");
        app.close();
        return;
    }
    const Rect leftFrame = placeWithControlOption(x, app, term->window, 0xff51);
    placeWithControlOption(x, app, term->window, 0xff53);
    std::vector<double> fresh, retargets;
    int failed = 0;
    for (auto _ : state) {
        const Rect from = outerFrame(x, term->window);
        watch.clear();
        app.submitted.clear();
        const qsizetype before = app.finished.size();
        const auto first = pressControlOption(x, 0xff51);
        if (!pumpUntil([&] { return !app.submitted.empty(); })) {
            ++failed;
            continue;
        }
        const auto second = pressControlOption(x, 0xff53);
        const bool retargeted = pumpUntil([&] { return app.submitted.size() >= 2; }) && app.submitted[1].second;
        pumpUntil([&] { return app.finished.size() > before + 1; });
        // The first column strictly between the start and the left half: the fresh proxy moved.
        std::optional<Clock::time_point> moved;
        for (const auto &change : watch.changes())
            if (change.at >= first && change.column > int(leftFrame.minX()) + 2
                && change.column < int(from.minX()) - 2) {
                moved = change.at;
                break;
            }
        if (!retargeted || !moved) {
            ++failed;
            pumpUntil([] { return false; }, 300);
            continue;
        }
        const double retarget = std::chrono::duration<double>(app.submitted[1].first - second).count();
        retargets.push_back(retarget * 1000);
        fresh.push_back(std::chrono::duration<double>(*moved - first).count() * 1000);
        state.SetIterationTime(retarget);
        pumpUntil([] { return false; }, 300);
    }
    state.counters["press_to_retarget_submitted_ms"] = median(retargets);
    state.counters["press_to_fresh_first_moved_frame_ms"] = median(fresh);
    state.counters["failed_runs"] = failed;
    recordMedian("retarget_press_to_submitted_ms", retargets);
    recordMedian("retarget_fresh_press_to_first_moved_frame_ms", fresh);
    (void)desktop.killClient(*term);
    app.close();
}
BENCHMARK(BM_Retarget)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(12);

// Tile in Columns and Tile in Rows in turn (Control+Option+Shift+C and R) on four xterms through
// the application, the front one magenta: from the key to the first frame that shows the magenta
// one moved (against the warmed single window's key in the same run), the stage's distinct frames
// per second of that motion and its longest gap, and how many tilings glided of those asked, with
// the reasons of those that did not. The watched row crosses the magenta one's column and its row:
// its copy is on it from the motion's first frame to its last, so the first frame that shows it
// moved is the tiling's first moved frame (all copies start together). After each tiling the
// magenta one is moved 300 px along the row by the window manager once a refresh and put back:
// the compositor's pace at that moment, the anchor of the tiling's rate and gap. The clock is
// minimized meanwhile: only the xterms tile.
void BM_TilingKeyPress(benchmark::State &state)
{
    Bench &bench = *Bench::current();
    X11TestDesktop &desktop = *bench.desktop;
    X11Connection &x = desktop.connection();
    if (!switchCompositor(desktop, X11TestCompositor::xcompmgr)) {
        state.SkipWithError("no compositor");
        return;
    }
    X11Requests::iconify(x, X11Atoms::intern(x), bench.clock.window);
    x.flush();
    BenchApp app;
    if (!app.open(desktop.displayName())
        || !pumpUntil([&] { return app.controller->windowManager().isScreenCaptureAvailable(); })) {
        state.SkipWithError("the application did not start");
        app.close();
        return;
    }
    QList<X11TestClient> terms;
    const auto endTerms = [&] {
        for (const X11TestClient &term : std::as_const(terms))
            (void)desktop.killClient(term);
    };
    for (int i = 0; i < 4; ++i) {
        QStringList arguments{QStringLiteral("-geometry"),
                              QStringLiteral("60x15+%1+%2").arg(60 + 120 * i).arg(60 + 90 * i)};
        if (i == 3)
            arguments << QStringLiteral("-bg") << QStringLiteral("#ff00ff");
        auto term = desktop.startXterm(arguments);
        if (!term) {
            state.SkipWithError("no xterm");
            endTerms();
            app.close();
            return;
        }
        terms << *term;
    }
    const xcb_window_t magenta = terms.back().window;
    if (!awaitActiveWindow(x, magenta)) {
        state.SkipWithError("the magenta xterm is not active");
        endTerms();
        app.close();
        return;
    }
    const auto tile = [&](xcb_keysym_t key) {
        const qsizetype before = app.finished.size();
        pressControlOption(x, key, true);
        pumpUntil([&] { return app.finished.size() > before; });
        pumpUntil([] { return false; }, 300);
        return outerFrame(x, magenta);
    };
    // Each layout twice: the first tiling orders the windows from where they were started, the
    // later ones from the layout before. The magenta one's column and row then cross: the
    // watched row goes through where they do.
    tile('r');
    tile('c');
    const Rect rowsFrame = tile('r');
    const Rect crossing = rowsFrame.intersection(tile('c'));
    RowWatch watch(desktop.displayName(), int(crossing.isNull() ? rowsFrame.midY() : crossing.midY()));
    const auto crossesRow = [&](const Rect &frame) {
        return watch.row() >= int(frame.minY()) && watch.row() < int(frame.maxY());
    };
    std::vector<double> firstFrames, rates, gaps, anchorRates, anchorGaps;
    PressPhases phases;
    int asked = 0, glided = 0, unwatched = 0;
    // The anchor beside each tiling: the magenta one moved along the row by the window manager
    // once a refresh, as the compositor repaints it, then put back where the tiling left it.
    const auto anchorAt = [&](const Rect &at) {
        const double middle = x.screen()->width_in_pixels / 2.0;
        const Rect shifted = at.offsetBy(at.midX() > middle ? -300 : 300, 0);
        const auto anchor = benchCompositorAnchor(x, magenta, watch, at, shifted, motionSeconds);
        X11Requests::moveResize(x, magenta, at.origin, std::nullopt);
        x.flush();
        pumpUntil([&] { return outerFrame(x, magenta) == at; }, 2000);
        pumpUntil([] { return false; }, 150);
        if (anchor) {
            anchorRates.push_back(anchor->framesPerSecond);
            anchorGaps.push_back(anchor->longestGapSeconds / refreshPeriod);
        }
    };
    const std::string loadBefore = loadAverage();
    // The timeline around a glide's longest gap: its frames on screen, the tiling's events and
    // the main thread's slow deliveries, in milliseconds from the key.
    double worstGap = 0;
    std::string worstTrace;
    const auto gapTrace = [&](const std::vector<Clock::time_point> &motion, Clock::time_point pressed,
                              std::size_t eventsBefore) {
        std::size_t at = 1;
        for (std::size_t i = 1; i < motion.size(); ++i)
            if (motion[i] - motion[i - 1] > motion[at] - motion[at - 1])
                at = i;
        const auto ms = [&](Clock::time_point t) { return std::chrono::duration<double>(t - pressed).count() * 1000; };
        const Clock::time_point from = motion[at - 1] - std::chrono::milliseconds(20), to = motion[at];
        std::vector<std::pair<double, std::string>> lines;
        for (const auto t : motion)
            if (t >= from && t <= to + std::chrono::milliseconds(20))
                lines.emplace_back(ms(t), "frame on screen");
        for (std::size_t i = eventsBefore; i < app.timeline.size(); ++i)
            if (app.timeline[i].second >= from && app.timeline[i].second <= to)
                lines.emplace_back(ms(app.timeline[i].second), "event " + app.timeline[i].first.toStdString());
        const auto *tracing = static_cast<const TracingApplication *>(QCoreApplication::instance());
        for (const auto &d : tracing->slowBetween(from, to))
            lines.emplace_back(ms(d.at), d.what + " for " + std::to_string(d.milliseconds).substr(0, 5) + " ms");
        std::sort(lines.begin(), lines.end());
        std::string text = "  gap of " + std::to_string(ms(motion[at]) - ms(motion[at - 1])).substr(0, 5) + " ms, from "
            + std::to_string(ms(motion[at - 1])).substr(0, 6) + " ms after the key (" + std::to_string(motion.size())
            + " frames, first at " + std::to_string(ms(motion.front())).substr(0, 6) + " ms)\n";
        for (const auto &[t, what] : lines)
            text += "  " + std::to_string(t).substr(0, 7) + "  " + what + "\n";
        return text;
    };
    std::map<QString, int> fallbacks;
    bool toRows = true;
    for (auto _ : state) {
        const Rect from = outerFrame(x, magenta);
        watch.clear();
        const qsizetype before = app.finished.size();
        const std::size_t eventsBefore = app.timeline.size();
        const auto pressed = pressControlOption(x, toRows ? 'r' : 'c', true);
        toRows = !toRows;
        ++asked;
        const bool ended = pumpUntil([&] { return app.finished.size() > before; });
        pumpUntil([] { return false; }, 300);
        const Rect to = outerFrame(x, magenta);
        if (!ended || app.finished.back() != u"compositor") {
            ++fallbacks[ended ? app.finished.back() + u' ' + app.reasons.back() : QStringLiteral("not finished")];
            continue;
        }
        ++glided;
        // Another order than learnt: the magenta one's copy may leave the row on its way.
        if (!crossesRow(from) || !crossesRow(to)) {
            ++unwatched;
            continue;
        }
        const std::vector<Clock::time_point> motion = motionFrames(watch, pressed, from, to);
        if (motion.empty())
            continue;
        firstFrames.push_back(std::chrono::duration<double>(motion.front() - pressed).count() * 1000);
        notePhases(phases, app, eventsBefore, pressed);
        state.SetIterationTime(firstFrames.back() / 1000);
        if (const auto frames = BenchMotionFrames::of(motion)) {
            rates.push_back(frames->framesPerSecond);
            gaps.push_back(frames->longestGapSeconds / refreshPeriod);
            if (frames->longestGapSeconds > worstGap) {
                worstGap = frames->longestGapSeconds;
                worstTrace = gapTrace(motion, pressed, eventsBefore);
            }
        }
        anchorAt(to);
    }
    state.counters["press_to_first_moved_frame_ms"] = median(firstFrames);
    state.counters["frames_per_second"] = median(rates);
    state.counters["glided"] = glided;
    state.counters["asked"] = asked;
    recordMedian("tiling_4_press_to_first_moved_frame_ms", firstFrames);
    printPhases("tiling_4", phases, firstFrames);
    recordMedian("tiling_4_frames_per_second", rates);
    recordMedian("tiling_4_longest_gap_periods", gaps);
    benchMedians()["tiling_4_glided_ratio"] = asked > 0 ? double(glided) / asked : 0;
    recordMedian("tiling_4_anchor_frames_per_second", anchorRates);
    recordMedian("tiling_4_anchor_longest_gap_periods", anchorGaps);
    std::printf("tiling_4: load average %s before its runs, %s after\n", loadBefore.c_str(), loadAverage().c_str());
    if (!worstTrace.empty())
        std::printf("tiling_4: the longest gap's main-thread timeline (ms after the key; deliveries of %g ms or "
                    "more):\n%s",
                    TracingApplication::slowMilliseconds, worstTrace.c_str());
    for (const auto &[why, count] : fallbacks)
        std::printf("tiling of 4 without a glide %d times: %s\n", count, qPrintable(why));
    if (unwatched > 0)
        std::printf("tiling of 4 not measured %d times: the magenta window left the watched row\n", unwatched);
    endTerms();
    app.close();
    X11Requests::activate(x, bench.clock.window);
    x.flush();
}
BENCHMARK(BM_TilingKeyPress)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(12);

} // namespace

int main(int argc, char **argv)
{
    X11TestDesktop desktop;
    if (!startBenchProgram(&argc, argv, desktop, "ProxyTransitionBench", false))
        return 1;
    {
        TracingApplication application(argc, argv);
        Bench bench;
        bench.desktop = &desktop;
        if (!bench.openOverlays(desktop.displayName(), true))
            return 1;
        bench.capture = std::make_unique<X11ScreenCapture>(
            X11ScreenCapture::Options{.displayName = desktop.displayName()}, &bench.exclusions);
        if (!bench.capture->start() || !desktop.startCompositor())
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
    const auto retarget = benchMedians().find("retarget_press_to_submitted_ms");
    const auto fresh = benchMedians().find("retarget_fresh_press_to_first_moved_frame_ms");
    if (retarget != benchMedians().end() && fresh != benchMedians().end() && fresh->second > 0)
        std::printf("retarget submitted %.2f ms, fresh proxy's first moved frame %.2f ms, ratio %.3f "
                    "(target: the retarget within one frame, %.1f ms: %s)\n",
                    retarget->second, fresh->second, retarget->second / fresh->second, refreshPeriod * 1000,
                    retarget->second <= refreshPeriod * 1000 ? "met" : "missed");
    // picom beside xcompmgr: the key to the first moved frame the root shows, and the stage's rate.
    for (const auto &[what, better] :
         {std::pair<std::string, const char *>{"warmed_press_to_first_moved_frame_ms", "lower"},
          {"stage_frames_per_second", "higher"}}) {
        const auto plain = benchMedians().find(what);
        const auto picom =
            benchMedians().find(what == "stage_frames_per_second" ? "stage_frames_per_second_picom"
                                                                  : "warmed_picom_press_to_first_moved_frame_ms");
        if (plain != benchMedians().end() && picom != benchMedians().end() && plain->second > 0)
            std::printf("picom beside xcompmgr, %s: %.2f against %.2f, ratio %.3f (%s is better)\n", what.c_str(),
                        picom->second, plain->second, picom->second / plain->second, better);
    }
    // The stages against the compositor's own pace in the same run.
    const auto value = [](const std::string &name) -> std::optional<double> {
        const auto found = benchMedians().find(name);
        return found == benchMedians().end() ? std::nullopt : std::optional(found->second);
    };
    const auto against = [](const char *label, std::optional<double> top, std::optional<double> bottom, double target,
                            bool atMost) {
        if (!top || !bottom || *bottom <= 0) {
            std::printf("%-58s n/a\n", label);
            return;
        }
        const double ratio = *top / *bottom;
        std::printf("%-58s %8.2f / %8.2f = %6.3f", label, *top, *bottom, ratio);
        if (target > 0)
            std::printf("  (target %s %g: %s)", atMost ? "<=" : ">=", target,
                        (atMost ? ratio <= target : ratio >= target) ? "met" : "missed");
        std::printf("\n");
    };
    std::printf("\nAgainst the compositor's anchor (a plain window moved by openbox each refresh), load %s:\n",
                loadAverage().c_str());
    for (const std::string suffix : {"", "_picom"}) {
        const std::string compositor = suffix.empty() ? "xcompmgr" : "picom";
        const auto anchor = value("anchor_frames_per_second" + suffix);
        // A gap in the anchor's periods: the gap in refresh periods times the anchor's rate / 60.
        const auto inAnchorPeriods = [&](std::optional<double> gap) -> std::optional<double> {
            if (!gap || !anchor)
                return std::nullopt;
            return *gap * *anchor * refreshPeriod;
        };
        against(("single glide frames/s vs anchor, " + compositor).c_str(), value("stage_frames_per_second" + suffix),
                anchor, 0.9, false);
        against(("single glide longest gap, anchor periods, " + compositor).c_str(),
                inAnchorPeriods(value("stage_longest_gap_periods" + suffix)), 1.0, 2, true);
        if (suffix.empty()) {
            against("warmed key's glide frames/s vs anchor, xcompmgr", value("warmed_frames_per_second"), anchor, 0.9,
                    false);
            // The tiling against the anchor run beside each of its glides.
            const auto tilingAnchor = value("tiling_4_anchor_frames_per_second");
            against("tiling glide of 4 frames/s vs its anchor, xcompmgr", value("tiling_4_frames_per_second"),
                    tilingAnchor, 0.8, false);
            const auto tilingGap = value("tiling_4_longest_gap_periods");
            against("tiling glide of 4 longest gap, its anchor's periods, xcompmgr",
                    tilingGap && tilingAnchor ? std::optional(*tilingGap * *tilingAnchor * refreshPeriod)
                                              : std::nullopt,
                    1.0, 2, true);
            against("tiling's anchor: its own longest gap, refresh periods",
                    value("tiling_4_anchor_longest_gap_periods"), 1.0, -1, true);
        }
        against(("anchor's own longest gap, refresh periods, " + compositor).c_str(),
                value("anchor_longest_gap_periods" + suffix), 1.0, -1, true);
    }
    against("tiling of 4: key to first moved frame vs a single window's",
            value("tiling_4_press_to_first_moved_frame_ms"), value("warmed_press_to_first_moved_frame_ms"), 1.5, true);
    if (const auto ratio = value("tiling_4_glided_ratio"))
        std::printf("%-58s %8.3f\n", "tilings of 4 that glided / tilings asked", *ratio);
    std::printf("targets: stage_frames_per_second 60, stage_longest_gap_periods <= 1.5 (idle machine);\n"
                "         warmed first moved frame <= capture budget (0.08-0.16 s) + two frames, first capture\n"
                "         <= 0.4 s + two frames; committed frame before the motion ends; sampled ~28.5 frames/s\n");
    return 0;
}
