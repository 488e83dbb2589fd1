// One display move on a real X server (Xvfb at 2560x900 as two 1280x900 RandR monitors, openbox,
// an xterm), animations off: from the request to the frame read back on the other monitor.
// Ours: the window service's nextDisplay, done when its verified write completes. The peer, in
// the same run: openbox itself, told by a key binding of a benchmark-only configuration to
// MoveResizeTo the same frame, done when the server shows it there.

#include "Preferences/PreferencesStore.h"
#include "support/AwaitTask.h"
#include "Core/Windows/WindowManagerService.h"
#include "Platform/X11/X11Backend.h"
#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11Elements.h"
#include "Platform/X11/X11EventPump.h"
#include "Platform/X11/X11KeyboardLayout.h"
#include "Shared/InMemoryUserDefaults.h"
#include "Shared/NotificationCenter.h"
#include "Shared/QtScheduler.h"
#include "x11/X11TestDesktop.h"

#include "BenchDesktop.h"
#include "BenchMedians.h"
#include "BenchOpenbox.h"
#include "BenchKeyboard.h"
#include "BenchWindowService.h"

#include <benchmark/benchmark.h>

#include <xcb/xtest.h>

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

using namespace Vorazar;

namespace {

using Clock = std::chrono::steady_clock;

// The peer's bindings to the right and the left monitor.
constexpr std::uint16_t toRightKey = moveResizeToF9Key;
constexpr std::uint16_t toLeftKey = moveResizeToF10Key;
// The screen is split into two monitors this wide.
constexpr int monitorWidth = 1280;

class DisplayMoveDesktop {
public:
    static DisplayMoveDesktop *instance() { return sharedBenchDesktop<DisplayMoveDesktop>("DisplayMoveBench"); }

    DisplayMoveDesktop()
        : m_desktop(X11TestDesktopOptions{.screenSize = {2560, 900},
                                          .windowManagerConfig = initialMoveResizeToConfig(monitorWidth)})
    {
    }

    ~DisplayMoveDesktop()
    {
        m_windows.close();
        m_keys.close();
        m_desktop.stop();
    }

    // Seconds from nextDisplay to its verified completion; none when it did not land.
    std::optional<double> oursOnce()
    {
        std::optional<bool> finished;
        const auto sent = Clock::now();
        m_windows.service->perform(WindowAction::nextDisplay, WindowTransitionFallbackMode::sampledAX,
                                   [&finished](bool succeeded) { finished = succeeded; });
        if (!TestSupport::spinUntil([&] { return finished.has_value(); }, 10000) || finished != true)
            return std::nullopt;
        const double seconds = std::chrono::duration<double>(Clock::now() - sent).count();
        if (frame() != (m_onLeft ? m_right : m_left))
            return std::nullopt;
        m_onLeft = !m_onLeft;
        return seconds;
    }

    // Seconds from the peer's key press to the frame the server shows.
    std::optional<double> peerOnce()
    {
        const Rect target = m_onLeft ? m_right : m_left;
        const std::uint8_t key = m_onLeft ? m_toRight : m_toLeft;
        xcb_connection_t *c = m_keys.connection->xcb();
        const auto sent = Clock::now();
        fakeKey(c, XCB_KEY_PRESS, key);
        m_keys.connection->flush();
        std::optional<double> seconds;
        const auto deadline = sent + std::chrono::seconds(5);
        while (Clock::now() < deadline) {
            if (frame() == target) {
                seconds = std::chrono::duration<double>(Clock::now() - sent).count();
                break;
            }
        }
        fakeKey(c, XCB_KEY_RELEASE, key);
        m_keys.connection->flush();
        (void)m_keys.connection->sync();
        if (seconds)
            m_onLeft = !m_onLeft;
        return seconds;
    }

    bool start()
    {
        if (!m_desktop.start() || !m_desktop.splitIntoTwoMonitors())
            return false;
        auto term = m_desktop.startXterm({QStringLiteral("-geometry"), QStringLiteral("80x24+100+100")});
        if (!term)
            return false;
        m_term = *term;
        if (!m_keys.open(m_desktop.displayName(), false))
            return false;
        const auto right = m_keys.layout->keycode(toRightKey), left = m_keys.layout->keycode(toLeftKey);
        if (!right || !left)
            return false;
        m_toRight = *right;
        m_toLeft = *left;

        if (!m_windows.openBackend(m_desktop.displayName()))
            return false;
        if (!TestSupport::spinUntil([&] { return m_windows.backend->displays().screens().size() == 2; }, 10000))
            return false;
        m_preferences.masterEnabled = true;
        m_preferences.windowAnimationsEnabled = false;
        BenchWindowService::Options options;
        options.collaborators.interactionBackend = WindowInteractionBackend::live(
            m_windows.backend->accessibility(), [] { return false; }, [] { return false; });
        options.collaborators.interactionBackend->focusedWindow = [window = m_term.window] {
            return std::optional(X11Elements::window(window));
        };
        m_windows.openService(m_desktop.displayName(), m_preferences, m_scheduler, std::move(options));

        // Once there and back, so that both frames are the ones every later move alternates between.
        m_onLeft = true;
        m_right = m_left = Rect{};
        for (int i = 0; i < 2; ++i) {
            std::optional<bool> finished;
            m_windows.service->perform(WindowAction::nextDisplay, WindowTransitionFallbackMode::sampledAX,
                                       [&finished](bool succeeded) { finished = succeeded; });
            if (!TestSupport::spinUntil([&] { return finished.has_value(); }, 10000) || finished != true)
                return false;
            (i == 0 ? m_right : m_left) = frame();
        }
        // The peer gets the same two frames.
        if (!bindMoveResizeTo(m_desktop, m_right, m_left, monitorWidth))
            return false;
        const bool there = peerOnce().has_value();
        const bool back = there && peerOnce().has_value();
        if (!back)
            qWarning("openbox did not move the xterm from %s to %s", qPrintable(toString(m_left)),
                     qPrintable(toString(frame())));
        return back;
    }

private:
    // The xterm's outer frame as the server shows it (root coordinates).
    Rect frame() { return outerFrame(*m_keys.connection, m_term.window); }

    X11TestDesktop m_desktop;
    X11TestClient m_term;
    BenchKeyboard m_keys;
    std::uint8_t m_toRight = 0, m_toLeft = 0;
    InMemoryUserDefaults m_defaults;
    NotificationCenter m_notifications;
    PreferencesStore m_preferences{m_defaults, m_notifications};
    QtScheduler m_scheduler;
    BenchWindowService m_windows;
    Rect m_left, m_right;
    bool m_onLeft = true;
};

// Median and p95 of each side and our ratio to the peer, in one run so both see the same server.
void BM_NextDisplayAgainstOpenbox(benchmark::State &state)
{
    DisplayMoveDesktop *desktop = DisplayMoveDesktop::instance();
    if (!desktop) {
        state.SkipWithError("no X test desktop (Xvfb, xrandr, openbox and xterm are needed)");
        return;
    }
    std::vector<double> ours, peer;
    for (auto _ : state) {
        const std::optional<double> mine = desktop->oursOnce();
        const std::optional<double> theirs = desktop->peerOnce();
        if (!mine || !theirs) {
            state.SkipWithError("a move did not land");
            return;
        }
        ours.push_back(*mine);
        peer.push_back(*theirs);
    }
    state.counters["ours_median_ms"] = 1000 * median(ours);
    state.counters["ours_p95_ms"] = 1000 * percentile95(ours);
    state.counters["openbox_median_ms"] = 1000 * median(peer);
    state.counters["openbox_p95_ms"] = 1000 * percentile95(peer);
    state.counters["median_ratio"] = median(ours) / median(peer);
    state.counters["p95_ratio"] = percentile95(ours) / percentile95(peer);
}

BENCHMARK(BM_NextDisplayAgainstOpenbox)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(40);

} // namespace
