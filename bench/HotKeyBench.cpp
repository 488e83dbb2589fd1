// One global hot key on a real X server (Xvfb with openbox and a focused xterm): from the moment
// the arrow key of Control+Option+Left is sent to the server through XTest, with the modifiers
// already held, to the hot-key service's call of the action handler; and, with the window service
// behind the handler, to the transition's report that the xterm is placed (verified read-back).

#include "App/PreferencesStore.h"
#include "Core/Windows/WindowManagerService.h"
#include "Platform/X11/X11Backend.h"
#include "Features/Shortcuts/HotKeyService.h"
#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11EventPump.h"
#include "Platform/X11/X11HotKeys.h"
#include "Platform/X11/X11KeyboardLayout.h"
#include "Shared/InMemoryUserDefaults.h"
#include "Shared/NotificationCenter.h"
#include "Shared/QtScheduler.h"
#include "x11/X11TestDesktop.h"

#include <xcb/xtest.h>

#include "BenchDesktop.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <poll.h>

#include <chrono>
#include <memory>

using namespace Vorazar;

namespace {

using Clock = std::chrono::steady_clock;

class HotKeyDesktop {
public:
    static HotKeyDesktop *instance() { return sharedBenchDesktop<HotKeyDesktop>("HotKeyBench"); }

    ~HotKeyDesktop()
    {
        m_service.reset();
        if (m_windows)
            m_windows->stop();
        m_windows.reset();
        if (m_backend)
            m_backend->stop();
        m_hotKeys.reset();
        if (m_pump)
            m_pump->stop();
        m_desktop.stop();
    }

    // Seconds from sending the key press to the handler call; none when it never came.
    std::optional<double> pressOnce() { return press(m_left, [&](int calls, int) { return m_calls > calls; }); }

    // Seconds from sending the key press to the report of the placement it asked for. Alternates
    // between the halves so that every press moves the window.
    std::optional<double> placeOnce()
    {
        m_placing = true;
        const std::uint8_t key = (m_placements++ % 2 == 0) ? m_right : m_left;
        const auto seconds = press(key, [&](int, int reports) { return m_reports > reports; });
        m_placing = false;
        return seconds;
    }

private:
    std::optional<double> press(std::uint8_t arrow, const std::function<bool(int, int)> &arrived)
    {
        xcb_connection_t *c = m_desktop.connection().xcb();
        fake(c, XCB_KEY_PRESS, m_control);
        fake(c, XCB_KEY_PRESS, m_alt);
        m_desktop.connection().flush();
        (void)m_desktop.connection().sync();

        const int calls = m_calls, reports = m_reports;
        const auto sent = Clock::now();
        fake(c, XCB_KEY_PRESS, arrow);
        m_desktop.connection().flush();
        const bool handled = spinUntil([&] { return arrived(calls, reports); });
        const auto handledAt = Clock::now();

        fake(c, XCB_KEY_RELEASE, arrow);
        fake(c, XCB_KEY_RELEASE, m_alt);
        fake(c, XCB_KEY_RELEASE, m_control);
        m_desktop.connection().flush();
        (void)m_desktop.connection().sync();
        (void)m_connection->sync();
        m_pump->dispatchPending(); // the release ends the hold before the next press
        if (!handled)
            return std::nullopt;
        return std::chrono::duration<double>(handledAt - sent).count();
    }

public:
    bool start()
    {
        if (!m_desktop.start() || !m_desktop.startXterm())
            return false;
        auto opened = X11Connection::connect(m_desktop.displayName());
        if (!opened)
            return false;
        m_connection = std::move(*opened);
        m_pump = std::make_unique<X11EventPump>(*m_connection);
        m_layout = std::make_unique<X11KeyboardLayout>(*m_connection, *m_pump);
        if (!m_layout->start())
            return false;
        m_hotKeys = std::make_unique<X11HotKeys>(*m_connection, *m_pump, *m_layout);
        m_pump->start();
        m_preferences.masterEnabled = true;
        m_preferences.cycleSplitWidthsWithArrowShortcuts = false;
        m_preferences.shortcuts = WindowActionShortcuts{
            {WindowAction::leftHalf, {123, ModifierFlag::control | ModifierFlag::option}},
            {WindowAction::rightHalf, {124, ModifierFlag::control | ModifierFlag::option}}};
        auto backend = X11Backend::create(m_desktop.displayName());
        if (!backend || !(*backend)->start())
            return false;
        m_backend = std::move(*backend);
        m_windows = std::make_unique<WindowManagerService>(
            m_preferences, WindowManagerService::System{m_backend->accessibility(), m_backend->workspace(),
                                                        m_backend->windowServer(), m_backend->displays(), m_scheduler});
        m_windows->setOnTransitionCompleted([this](const WindowTransitionReport &) { ++m_reports; });
        m_windows->start();
        m_service = std::make_unique<HotKeyService>(m_preferences, m_notifications, *m_hotKeys, m_scheduler,
                                                    [this](WindowAction action) {
                                                        ++m_calls;
                                                        if (m_placing)
                                                            m_windows->perform(action, WindowTransitionFallbackMode::immediateAX);
                                                    });
        m_service->start();
        const auto control = m_layout->keycode(59), alt = m_layout->keycode(58);
        const auto left = m_layout->keycode(123), right = m_layout->keycode(124);
        if (!control || !alt || !left || !right || m_service->actionsByID().size() != 2)
            return false;
        m_control = *control;
        m_alt = *alt;
        m_left = *left;
        m_right = *right;
        return true;
    }

private:
    static void fake(xcb_connection_t *c, std::uint8_t type, std::uint8_t keycode)
    {
        xcb_test_fake_input(c, type, keycode, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
    }

    bool spinUntil(const std::function<bool()> &condition)
    {
        const auto deadline = Clock::now() + std::chrono::seconds(5);
        while (Clock::now() < deadline) {
            m_pump->dispatchPending();
            QCoreApplication::processEvents();
            if (condition())
                return true;
            pollfd descriptor{m_connection->fileDescriptor(), POLLIN, 0};
            ::poll(&descriptor, 1, 1);
        }
        return condition();
    }

    X11TestDesktop m_desktop;
    std::unique_ptr<X11Connection> m_connection;
    std::unique_ptr<X11EventPump> m_pump;
    std::unique_ptr<X11KeyboardLayout> m_layout;
    std::unique_ptr<X11HotKeys> m_hotKeys;
    InMemoryUserDefaults m_defaults;
    NotificationCenter m_notifications;
    PreferencesStore m_preferences{m_defaults, m_notifications};
    QtScheduler m_scheduler;
    std::unique_ptr<X11Backend> m_backend;
    std::unique_ptr<WindowManagerService> m_windows;
    std::unique_ptr<HotKeyService> m_service;
    std::uint8_t m_control = 0, m_alt = 0, m_left = 0, m_right = 0;
    int m_calls = 0;
    int m_reports = 0;
    int m_placements = 0;
    bool m_placing = false;
};

void BM_HotKeyPressToActionHandler(benchmark::State &state)
{
    HotKeyDesktop *desktop = HotKeyDesktop::instance();
    if (!desktop) {
        state.SkipWithError("no X test desktop (Xvfb, openbox and xterm are needed)");
        return;
    }
    for (auto _ : state) {
        const auto seconds = desktop->pressOnce();
        if (!seconds) {
            state.SkipWithError("a hot-key press never reached the action handler");
            return;
        }
        state.SetIterationTime(*seconds);
    }
}

BENCHMARK(BM_HotKeyPressToActionHandler)
    ->Unit(benchmark::kMicrosecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(60)
    ->ReportAggregatesOnly(true);

void BM_HotKeyPressToPlacedWindow(benchmark::State &state)
{
    HotKeyDesktop *desktop = HotKeyDesktop::instance();
    if (!desktop) {
        state.SkipWithError("no X test desktop (Xvfb, openbox and xterm are needed)");
        return;
    }
    for (auto _ : state) {
        const auto seconds = desktop->placeOnce();
        if (!seconds) {
            state.SkipWithError("a hot-key press never placed the window");
            return;
        }
        state.SetIterationTime(*seconds);
    }
}

BENCHMARK(BM_HotKeyPressToPlacedWindow)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(30)
    ->ReportAggregatesOnly(true);

} // namespace
