// Title-bar drags on a real X server (Xvfb at 1440x900, openbox, an xterm), animations off.
//
// Drop: a drag to the left or the right edge, paced as a hand would be (motions 15 ms apart);
// from the button release sent through XTest until the server shows the xterm's outer frame at
// the half (seen by a watch thread, see BenchFrameWatch.h; the process runs its events in an
// event loop, as the application does). The peer, in the same run: openbox's own MoveResizeTo
// key binding to the same frames.
//
// Targeting: from the motion that enters an edge zone until the mouse interactions report
// "edge_snap_target_changed", beside the same motion's way to a pointer monitor's onEvent.

#include "Core/Input/MouseInteractionService.h"
#include "Core/Input/PointerEventMonitor.h"
#include "Core/Windows/WindowManagerService.h"
#include "Features/DockPreviews/DockHitTesterStandIn.h"
#include "Features/DockPreviews/DockPreviewControllerStandIn.h"
#include "Features/EdgeSnap/EdgePreviewControllerStandIn.h"
#include "Features/SnapIsland/SnapIslandControllerStandIn.h"
#include "Platform/X11/X11Backend.h"
#include "Platform/X11/X11Displays.h"
#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11ModifierState.h"
#include "Platform/X11/X11PointerEvents.h"
#include "Preferences/PreferencesStore.h"
#include "Shared/InMemoryUserDefaults.h"
#include "Shared/NotificationCenter.h"
#include "Shared/QtScheduler.h"
#include "x11/X11TestDesktop.h"

#include "BenchDesktop.h"
#include "BenchFrameWatch.h"
#include "BenchKeyboard.h"
#include "BenchMedians.h"
#include "BenchOpenbox.h"
#include "BenchWindowService.h"

#include <benchmark/benchmark.h>

#include <xcb/xtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

using namespace Vorazar;

namespace {

using Clock = std::chrono::steady_clock;

// The peer's bindings to the left and the right half.
constexpr std::uint16_t peerLeftKey = moveResizeToF9Key;
constexpr std::uint16_t peerRightKey = moveResizeToF10Key;

class DragDesktop {
public:
    static DragDesktop *instance() { return sharedBenchDesktop<DragDesktop>("DragDropBench"); }

    DragDesktop()
        : m_desktop(X11TestDesktopOptions{.windowManagerConfig = initialMoveResizeToConfig()})
    {
    }

    ~DragDesktop()
    {
        m_watch.reset();
        m_service.reset();
        m_monitor.reset();
        m_modifiers.reset();
        m_windows.close();
        m_pointer.reset();
        m_keys.close();
        m_desktop.stop();
    }

    bool start()
    {
        if (auto started = m_desktop.start(); !started) {
            qWarning("%s", qPrintable(started.error()));
            return false;
        }
        auto term = m_desktop.startXterm({QStringLiteral("-geometry"), QStringLiteral("40x20+400+200")});
        if (!term) {
            qWarning("%s", qPrintable(term.error()));
            return false;
        }
        m_term = *term;
        m_watch = std::make_unique<BenchFrameWatch>(m_desktop.displayName(), m_term.window);
        if (!m_watch->isRunning())
            return false;
        if (!m_keys.open(m_desktop.displayName(), false))
            return false;
        m_preferences.masterEnabled = true;
        m_preferences.windowAnimationsEnabled = false;
        if (!m_windows.open(m_desktop.displayName(), m_preferences, m_scheduler))
            return false;
        m_pointer = std::make_unique<X11PointerEvents>(
            m_desktop.displayName(), [this] { return m_windows.backend->x11Displays().rootOrigin(); });
        m_modifiers = std::make_unique<X11ModifierState>(*m_keys.connection, *m_keys.pump);
        m_service = std::make_unique<MouseInteractionService>(
            m_preferences, *m_windows.service, m_dockHitTester, m_edgePreview, m_snapIsland, m_dockPreview,
            MouseInteractionService::System{*m_pointer, m_windows.backend->displays(), *m_modifiers, m_scheduler});
        m_service->diagnosticEventHandler = [this](const IssueDemoEvent &event) {
            if (event.name == QLatin1String("edge_snap_target_changed")
                && event.details.value(QStringLiteral("action")) != QLatin1String("none"))
                m_targetChangedAt = Clock::now();
            if (event.name == QLatin1String("edge_snap_dropped"))
                ++m_drops;
        };
        m_service->start();
        m_monitor = std::make_unique<PointerEventMonitor>(*m_pointer, m_windows.backend->displays(), m_scheduler);
        m_monitor->onEvent = [this](const PointerEvent &event) {
            if (m_watchedPoint && event.point == *m_watchedPoint)
                m_watchedArrivedAt = Clock::now();
        };
        if (!m_monitor->start())
            return false;
        const auto peerLeft = m_keys.layout->keycode(peerLeftKey), peerRight = m_keys.layout->keycode(peerRightKey);
        if (!peerLeft || !peerRight)
            return false;
        m_peerLeft = *peerLeft;
        m_peerRight = *peerRight;

        // Learn both halves from our own drops, then give the peer the same frames.
        for (Rect *half : {&m_left, &m_right}) {
            const int drops = m_drops;
            if (!oursOnce(half == &m_left) || !spinUntil([&] { return m_drops > drops; }))
                return false;
            *half = frame();
        }
        if (m_left == m_right || !bindMoveResizeTo(m_desktop, m_left, m_right))
            return false;
        m_known = true;
        return peerOnce(true) && peerOnce(false);
    }

    struct Drag {
        double drop = 0; // release -> frame in place
        double targeting = 0; // zone-entering motion -> "edge_snap_target_changed"
        double delivery = 0; // the same motion -> the monitor's onEvent
    };

    // A title-bar drag to the left or the right edge.
    std::optional<Drag> oursOnce(bool toLeft)
    {
        const Rect outer = frame();
        const QPoint grab{int(outer.minX()) + 60, int(outer.minY()) + 8};
        motion(grab.x(), grab.y());
        spinFor(30);
        button(XCB_BUTTON_PRESS);
        spinFor(30);
        const QPoint edge{toLeft ? 0 : 1439, 450};
        const int steps = std::max(4, int(std::hypot(edge.x() - grab.x(), edge.y() - grab.y()) / 40));
        std::optional<Drag> drag = Drag{};
        m_targetChangedAt.reset();
        for (int i = 1; i <= steps; ++i) {
            const int x = grab.x() + (edge.x() - grab.x()) * i / steps,
                      y = grab.y() + (edge.y() - grab.y()) * i / steps;
            m_watchedPoint = Point{double(x), double(900 - y)};
            m_watchedArrivedAt.reset();
            const auto sent = Clock::now();
            const bool hadTarget = m_targetChangedAt.has_value();
            motion(x, y);
            spinFor(15);
            if (!hadTarget && m_targetChangedAt && m_watchedArrivedAt) {
                drag->targeting = std::chrono::duration<double>(*m_targetChangedAt - sent).count();
                drag->delivery = std::chrono::duration<double>(*m_watchedArrivedAt - sent).count();
            }
        }
        m_watchedPoint.reset();
        if (!m_known) {
            button(XCB_BUTTON_RELEASE);
            spinFor(200);
            return drag;
        }
        const auto released = Clock::now();
        const Rect target = toLeft ? m_left : m_right;
        const auto reached = waitForFrame(target, [&] { button(XCB_BUTTON_RELEASE); });
        if (!reached)
            return std::nullopt;
        drag->drop = std::chrono::duration<double>(*reached - released).count();
        spinFor(100);
        return drag;
    }

    // openbox's own binding to the same half.
    std::optional<double> peerOnce(bool toLeft)
    {
        const Rect target = toLeft ? m_left : m_right;
        // From the other half, as our drags go.
        if (frame() == target) {
            key(toLeft ? m_peerRight : m_peerLeft);
            if (!spinUntil([&] { return frame() != target; }))
                return std::nullopt;
            spinFor(50);
        }
        const auto sent = Clock::now();
        const auto reached = waitForFrame(target, [&] { key(toLeft ? m_peerLeft : m_peerRight); });
        if (!reached)
            return std::nullopt;
        const double seconds = std::chrono::duration<double>(*reached - sent).count();
        spinFor(50);
        return seconds;
    }

private:
    void motion(int x, int y)
    {
        X11Connection &c = m_desktop.connection();
        xcb_test_fake_input(c.xcb(), XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, c.root(), std::int16_t(x), std::int16_t(y),
                            0);
        c.flush();
    }
    void button(std::uint8_t type)
    {
        X11Connection &c = m_desktop.connection();
        xcb_test_fake_input(c.xcb(), type, 1, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
        c.flush();
    }
    void key(std::uint8_t keycode)
    {
        X11Connection &c = m_desktop.connection();
        fakeKey(c.xcb(), XCB_KEY_PRESS, keycode);
        fakeKey(c.xcb(), XCB_KEY_RELEASE, keycode);
        c.flush();
    }

    // Runs this process's events inside an event loop, as the application does (reads kept for a
    // turn of the loop are kept only there), until `done` holds or the deadline passes.
    bool runLoopUntil(const std::function<bool()> &done, Clock::time_point deadline)
    {
        QEventLoop loop;
        bool reached = false;
        QTimer check;
        check.setInterval(0);
        QObject::connect(&check, &QTimer::timeout, &loop, [&] {
            m_keys.pump->dispatchPending();
            reached = done();
            if (reached || Clock::now() >= deadline)
                loop.quit();
        });
        check.start();
        loop.exec();
        return reached;
    }

    void spinFor(int milliseconds)
    {
        const auto until = Clock::now() + std::chrono::milliseconds(milliseconds);
        runLoopUntil([] { return false; }, until);
    }

    bool spinUntil(const std::function<bool()> &condition)
    {
        return runLoopUntil(condition, Clock::now() + std::chrono::seconds(5)) || condition();
    }

    // Arms the watch for `target`, sends, and runs this process's events without server reads
    // until the watch has seen the frame there.
    std::optional<Clock::time_point> waitForFrame(const Rect &target, const std::function<void()> &send)
    {
        m_watch->arm(target);
        send();
        if (!runLoopUntil([&] { return m_watch->reachedAt().has_value(); }, Clock::now() + std::chrono::seconds(5)))
            return std::nullopt;
        return m_watch->reachedAt();
    }

    Rect frame() { return outerFrame(m_desktop.connection(), m_term.window); }

    X11TestDesktop m_desktop;
    X11TestClient m_term;
    std::unique_ptr<BenchFrameWatch> m_watch;
    BenchKeyboard m_keys;
    InMemoryUserDefaults m_defaults;
    NotificationCenter m_notifications;
    PreferencesStore m_preferences{m_defaults, m_notifications};
    QtScheduler m_scheduler;
    BenchWindowService m_windows;
    std::unique_ptr<X11PointerEvents> m_pointer;
    std::unique_ptr<X11ModifierState> m_modifiers;
    EdgePreviewControllerStandIn m_edgePreview;
    SnapIslandControllerStandIn m_snapIsland;
    DockHitTesterStandIn m_dockHitTester;
    DockPreviewControllerStandIn m_dockPreview;
    std::unique_ptr<MouseInteractionService> m_service;
    std::unique_ptr<PointerEventMonitor> m_monitor;
    std::optional<Clock::time_point> m_targetChangedAt;
    std::optional<Point> m_watchedPoint;
    std::optional<Clock::time_point> m_watchedArrivedAt;
    int m_drops = 0;
    std::uint8_t m_peerLeft = 0, m_peerRight = 0;
    Rect m_left, m_right;
    bool m_known = false;
};

// Both sides in one run, so they see the same server.
void BM_DropAgainstOpenboxMoveResizeTo(benchmark::State &state)
{
    DragDesktop *desktop = DragDesktop::instance();
    if (!desktop) {
        state.SkipWithError("no X test desktop (Xvfb, openbox and xterm are needed)");
        return;
    }
    std::vector<double> drops, peer, targeting, delivery;
    bool toLeft = true;
    for (auto _ : state) {
        const auto mine = desktop->oursOnce(toLeft);
        const auto theirs = desktop->peerOnce(!toLeft);
        if (!mine || !theirs) {
            state.SkipWithError("a drag or a key did not place the window");
            return;
        }
        drops.push_back(mine->drop);
        peer.push_back(*theirs);
        if (mine->targeting > 0) {
            targeting.push_back(mine->targeting);
            delivery.push_back(mine->delivery);
        }
        toLeft = !toLeft;
    }
    state.counters["drop_median_ms"] = 1000 * median(drops);
    state.counters["drop_p95_ms"] = 1000 * percentile95(drops);
    state.counters["openbox_median_ms"] = 1000 * median(peer);
    state.counters["drop_ratio"] = median(drops) / median(peer);
    state.counters["targeting_median_ms"] = 1000 * median(targeting);
    state.counters["delivery_median_ms"] = 1000 * median(delivery);
    state.counters["targeting_samples"] = double(targeting.size());
}

BENCHMARK(BM_DropAgainstOpenboxMoveResizeTo)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

} // namespace
