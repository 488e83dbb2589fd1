// One global hot key on a real X server (Xvfb with openbox and a focused xterm): from the moment
// the arrow key of Control+Option+Left is sent to the server through XTest, with the modifiers
// already held, to the hot-key service's call of the action handler; and, with the window service
// behind the handler, to the transition's report that the xterm is placed (verified read-back).
// In the same run, beside it: from a pointer motion sent through XTest to the pointer monitor's
// onEvent on the main thread (RECORD stream, reader thread, main-thread delivery). And the key
// tap's launch press: from Tab sent through XTest, with Super held, to the AllowEvents that ends
// the keyboard's freeze (reader thread, main-thread verdict of the keyboard event tap).

#include "Core/Input/KeyboardEventTapService.h"
#include "Core/Input/PointerEventMonitor.h"
#include "Core/Windows/WindowManagerService.h"
#include "Features/DockPreviews/DockHitTesterStandIn.h"
#include "Features/Shortcuts/HotKeyService.h"
#include "Features/WindowSwitcher/WindowSwitcherControllerInterface.h"
#include "Platform/X11/X11Backend.h"
#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11Displays.h"
#include "Platform/X11/X11EventPump.h"
#include "Platform/X11/X11HotKeys.h"
#include "Platform/X11/X11KeyboardLayout.h"
#include "Platform/X11/X11KeyboardTap.h"
#include "Platform/X11/X11Permissions.h"
#include "Platform/X11/X11PointerEvents.h"
#include "Preferences/PreferencesStore.h"
#include "Shared/InMemoryUserDefaults.h"
#include "Shared/NotificationCenter.h"
#include "Shared/QtScheduler.h"
#include "x11/X11TestDesktop.h"

#include <xcb/xtest.h>

#include "BenchDesktop.h"
#include "BenchMedians.h"
#include "BenchKeyboard.h"
#include "BenchWindowService.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

using namespace Vorazar;

namespace {

using Clock = std::chrono::steady_clock;

// A switcher that presents at once; the measurement ends before any of its work runs.
class PresentingSwitcher final : public WindowSwitcherControllerInterface {
public:
    bool isShowing() const override { return false; }
    bool isAvailable() const override { return true; }
    void hide() override {}
    void prepareForPresentation() override {}
    void setSwitcherShortcuts(const CommandShortcuts &) override {}
    void setFeatureAvailability(const ProductFeatureAvailability &) override {}
    bool show(bool) override { return true; }
    bool showCurrentApplication(std::int32_t, bool) override { return true; }
    void select(int) override {}
    void selectNumber(int) override {}
    void closeSelection() override {}
    void activateSelection() override {}
    void quitSelection() override {}
};

class HotKeyDesktop {
public:
    static HotKeyDesktop *instance() { return sharedBenchDesktop<HotKeyDesktop>("HotKeyBench"); }

    ~HotKeyDesktop()
    {
        m_tapService.reset();
        m_tap.reset();
        m_pointerMonitor.reset();
        m_pointerEvents.reset();
        m_service.reset();
        m_windows.close();
        m_keys.close();
        m_desktop.stop();
    }

    // Seconds from sending the key press to the handler call; none when it never came.
    std::optional<double> pressOnce()
    {
        return press(m_half.left, [&](int calls, int) { return m_calls > calls; });
    }

    // Seconds from sending the key press to the report of the placement it asked for. Alternates
    // between the halves so that every press moves the window.
    std::optional<double> placeOnce()
    {
        m_placing = true;
        const std::uint8_t key = (m_placements++ % 2 == 0) ? m_half.right : m_half.left;
        const auto seconds = press(key, [&](int, int reports) { return m_reports > reports; });
        m_placing = false;
        return seconds;
    }

    // Seconds from sending a pointer motion to the monitor's delivery of it; none when it never
    // came. Moves to a new place each time, so the server always makes an event.
    std::optional<double> moveOnce()
    {
        X11Connection &x = m_desktop.connection();
        const std::int16_t column = std::int16_t(100 + (m_moves++ % 600));
        const int seen = m_pointerCalls;
        const auto sent = Clock::now();
        xcb_test_fake_input(x.xcb(), XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, x.root(), column, 400, 0);
        x.flush();
        // Wait in the event loop itself: the reader thread's posts wake it.
        QTimer deadline;
        deadline.setSingleShot(true);
        deadline.start(std::chrono::seconds(5));
        while (m_pointerCalls == seen && deadline.isActive())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (m_pointerCalls == seen)
            return std::nullopt;
        return std::chrono::duration<double>(Clock::now() - sent).count();
    }

    // Seconds from sending Tab, with Super held, to the AllowEvents that thaws the keyboard; none
    // when no verdict came.
    std::optional<double> launchOnce()
    {
        xcb_connection_t *c = m_desktop.connection().xcb();
        fakeKey(c, XCB_KEY_PRESS, m_super);
        m_desktop.connection().flush();
        (void)m_desktop.connection().sync();
        const auto before = m_tap->lastAllowEventsSent();
        const auto sent = Clock::now();
        fakeKey(c, XCB_KEY_PRESS, m_tab);
        m_desktop.connection().flush();
        // Wait in the event loop itself: the tap's reader thread posts to it.
        QTimer deadline;
        deadline.setSingleShot(true);
        deadline.start(std::chrono::seconds(5));
        while (m_tap->lastAllowEventsSent() == before && deadline.isActive())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const bool thawed = m_tap->lastAllowEventsSent() != before;
        const auto thawedAt = m_tap->lastAllowEventsSent();
        fakeKey(c, XCB_KEY_RELEASE, m_tab);
        fakeKey(c, XCB_KEY_RELEASE, m_super);
        m_desktop.connection().flush();
        // The session ends with Super's release; wait for it so the next press opens a new one.
        const bool ended = m_keys.spinUntil([&] { return !m_tap->isSessionGrabbed(); });
        for (int round = 0; round < 3; ++round) {
            (void)m_desktop.connection().sync();
            m_keys.spinUntil([] { return true; });
        }
        if (!thawed || !ended)
            return std::nullopt;
        return std::chrono::duration<double>(thawedAt - sent).count();
    }

private:
    std::optional<double> press(std::uint8_t arrow, const std::function<bool(int, int)> &arrived)
    {
        xcb_connection_t *c = m_desktop.connection().xcb();
        fakeKey(c, XCB_KEY_PRESS, m_half.control);
        fakeKey(c, XCB_KEY_PRESS, m_half.alt);
        m_desktop.connection().flush();
        (void)m_desktop.connection().sync();

        const int calls = m_calls, reports = m_reports;
        const auto sent = Clock::now();
        fakeKey(c, XCB_KEY_PRESS, arrow);
        m_desktop.connection().flush();
        const bool handled = m_keys.spinUntil([&] { return arrived(calls, reports); });
        const auto handledAt = Clock::now();

        fakeKey(c, XCB_KEY_RELEASE, arrow);
        fakeKey(c, XCB_KEY_RELEASE, m_half.alt);
        fakeKey(c, XCB_KEY_RELEASE, m_half.control);
        m_desktop.connection().flush();
        (void)m_desktop.connection().sync();
        (void)m_keys.connection->sync();
        m_keys.pump->dispatchPending(); // the release ends the hold before the next press
        if (!handled)
            return std::nullopt;
        return std::chrono::duration<double>(handledAt - sent).count();
    }

public:
    bool start()
    {
        if (!m_desktop.start() || !m_desktop.startXterm())
            return false;
        if (!m_keys.open(m_desktop.displayName(), true))
            return false;
        m_preferences.masterEnabled = true;
        useHalfShortcuts(m_preferences);
        if (!m_windows.open(m_desktop.displayName(), m_preferences, m_scheduler,
                            {.onTransitionCompleted = [this](const WindowTransitionReport &) { ++m_reports; }}))
            return false;
        m_service = std::make_unique<HotKeyService>(
            m_preferences, m_notifications, *m_keys.hotKeys, m_scheduler, [this](WindowAction action) {
                ++m_calls;
                if (m_placing)
                    m_windows.service->perform(action, WindowTransitionFallbackMode::immediateAX);
            });
        m_service->start();
        const auto half = m_keys.halfShortcutKeys();
        if (!half || m_service->actionsByID().size() != 2)
            return false;
        m_half = *half;
        return startTap() && startPointer();
    }

private:
    bool startTap()
    {
        auto opened = X11Connection::connect(m_desktop.displayName());
        const auto super = m_keys.layout->keycode(55), tab = m_keys.layout->keycode(48);
        if (!opened || !super || !tab)
            return false;
        m_super = *super;
        m_tab = *tab;
        m_tap = std::make_unique<X11KeyboardTap>(std::move(*opened), *m_keys.layout);
        m_preferences.commandTabEnabled = true;
        m_tapService = std::make_unique<KeyboardEventTapService>(
            m_preferences, m_switcher, MissionControlWindowCommands{}, m_dockHitTester,
            KeyboardEventTapService::System{m_tap.get(), m_trusted, m_windows.backend->workspace(),
                                            m_windows.backend->displays(), m_scheduler, m_notifications});
        m_tapService->start();
        return !m_tap->grabbedKeys().empty();
    }

    bool startPointer()
    {
        auto opened = X11Connection::connect(m_desktop.displayName());
        if (!opened)
            return false;
        m_displays = std::make_unique<X11Displays>(std::move(*opened));
        m_pointerEvents =
            std::make_unique<X11PointerEvents>(m_desktop.displayName(), [this] { return m_displays->rootOrigin(); });
        m_pointerMonitor = std::make_unique<PointerEventMonitor>(*m_pointerEvents, *m_displays, m_scheduler);
        m_pointerMonitor->onEvent = [this](const PointerEvent &) { ++m_pointerCalls; };
        if (!m_pointerMonitor->start())
            return false;
        // The context is enabled asynchronously: wait until the stream carries motion.
        for (int attempt = 0; attempt < 100 && m_pointerCalls == 0; ++attempt)
            (void)moveOnce();
        return m_pointerCalls > 0;
    }

    X11TestDesktop m_desktop;
    BenchKeyboard m_keys;
    InMemoryUserDefaults m_defaults;
    NotificationCenter m_notifications;
    PreferencesStore m_preferences{m_defaults, m_notifications};
    QtScheduler m_scheduler;
    BenchWindowService m_windows;
    std::unique_ptr<HotKeyService> m_service;
    std::unique_ptr<X11Displays> m_displays;
    std::unique_ptr<X11PointerEvents> m_pointerEvents;
    std::unique_ptr<PointerEventMonitor> m_pointerMonitor;
    X11Permissions m_trusted{true};
    PresentingSwitcher m_switcher;
    DockHitTesterStandIn m_dockHitTester;
    std::unique_ptr<X11KeyboardTap> m_tap;
    std::unique_ptr<KeyboardEventTapService> m_tapService;
    std::uint8_t m_super = 0, m_tab = 0;
    int m_pointerCalls = 0;
    int m_moves = 0;
    BenchKeyboard::HalfShortcutKeys m_half;
    int m_calls = 0;
    int m_reports = 0;
    int m_placements = 0;
    bool m_placing = false;
};

// Times one step of the shared desktop per iteration; a step that fails ends the benchmark.
void timeEach(benchmark::State &state, std::optional<double> (HotKeyDesktop::*step)(), const char *failure)
{
    HotKeyDesktop *desktop = HotKeyDesktop::instance();
    if (!desktop) {
        state.SkipWithError("no X test desktop (Xvfb, openbox and xterm are needed)");
        return;
    }
    for (auto _ : state) {
        const auto seconds = (desktop->*step)();
        if (!seconds) {
            state.SkipWithError(failure);
            return;
        }
        state.SetIterationTime(*seconds);
    }
}

// One timed step per run, reported as aggregates with the 99th percentile.
void timedSteps(benchmark::internal::Benchmark *registered)
{
    registered->Unit(benchmark::kMicrosecond)
        ->UseManualTime()
        ->Iterations(1)
        ->ComputeStatistics("p99", percentile99)
        ->ReportAggregatesOnly(true);
}

void BM_HotKeyPressToActionHandler(benchmark::State &state)
{
    timeEach(state, &HotKeyDesktop::pressOnce, "a hot-key press never reached the action handler");
}

BENCHMARK(BM_HotKeyPressToActionHandler)->Apply(timedSteps)->Repetitions(60);

// Target: median under 1 ms, beside the hot key's press to handler above.
void BM_SwitcherLaunchPressToAllowEvents(benchmark::State &state)
{
    timeEach(state, &HotKeyDesktop::launchOnce, "a launch press never got its verdict");
}

BENCHMARK(BM_SwitcherLaunchPressToAllowEvents)->Apply(timedSteps)->Repetitions(60);

// Target: median under 1 ms, p99 under one frame (16.7 ms).
void BM_PointerMotionToOnEvent(benchmark::State &state)
{
    timeEach(state, &HotKeyDesktop::moveOnce, "a pointer motion never reached the monitor's owner");
}

BENCHMARK(BM_PointerMotionToOnEvent)->Apply(timedSteps)->Repetitions(200);

void BM_HotKeyPressToPlacedWindow(benchmark::State &state)
{
    timeEach(state, &HotKeyDesktop::placeOnce, "a hot-key press never placed the window");
}

BENCHMARK(BM_HotKeyPressToPlacedWindow)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(30)
    ->ReportAggregatesOnly(true);

} // namespace
