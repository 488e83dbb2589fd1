// One global hot key on a real X server (Xvfb with openbox and a focused xterm): from the moment
// the arrow key of Control+Option+Left is sent to the server through XTest, with the modifiers
// already held, to the hot-key service's call of the action handler.

#include "App/PreferencesStore.h"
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
    static HotKeyDesktop *instance()
    {
        static int argc = 1;
        static char name[] = "HotKeyBench";
        static char *argv[] = {name, nullptr};
        static QCoreApplication application(argc, argv);
        static std::unique_ptr<HotKeyDesktop> desktop = [] {
            auto made = std::make_unique<HotKeyDesktop>();
            return made->start() ? std::move(made) : nullptr;
        }();
        return desktop.get();
    }

    ~HotKeyDesktop()
    {
        m_service.reset();
        m_hotKeys.reset();
        if (m_pump)
            m_pump->stop();
        m_desktop.stop();
    }

    // Seconds from sending the key press to the handler call; none when it never came.
    std::optional<double> pressOnce()
    {
        xcb_connection_t *c = m_desktop.connection().xcb();
        fake(c, XCB_KEY_PRESS, m_control);
        fake(c, XCB_KEY_PRESS, m_alt);
        m_desktop.connection().flush();
        (void)m_desktop.connection().sync();

        const int before = m_calls;
        const auto sent = Clock::now();
        fake(c, XCB_KEY_PRESS, m_left);
        m_desktop.connection().flush();
        const bool handled = spinUntil([&] { return m_calls > before; });
        const auto handledAt = Clock::now();

        fake(c, XCB_KEY_RELEASE, m_left);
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

private:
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
        m_preferences.shortcuts = WindowActionShortcuts{
            {WindowAction::leftHalf, {123, ModifierFlag::control | ModifierFlag::option}}};
        m_service = std::make_unique<HotKeyService>(m_preferences, m_notifications, *m_hotKeys, m_scheduler,
                                                    [this](WindowAction) { ++m_calls; });
        m_service->start();
        const auto control = m_layout->keycode(59), alt = m_layout->keycode(58), left = m_layout->keycode(123);
        if (!control || !alt || !left || m_service->actionsByID().size() != 1)
            return false;
        m_control = *control;
        m_alt = *alt;
        m_left = *left;
        return true;
    }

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
    std::unique_ptr<HotKeyService> m_service;
    std::uint8_t m_control = 0, m_alt = 0, m_left = 0;
    int m_calls = 0;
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

} // namespace
