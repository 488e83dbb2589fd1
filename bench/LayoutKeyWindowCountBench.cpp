// A layout key as more windows are open, on a real X server (Xvfb with openbox): leftHalf and
// rightHalf in turn on a focused xterm through the window service's perform(), from the request
// to its report, with 5, 50 and 500 other managed windows of this process open, and then with
// 20,000 ids that name no window appended to the root's _NET_CLIENT_LIST (as any client may).
// The program ends with min/median/max per count and the ratio of 500 windows to 5 (target: at
// most 2x).

#include "Preferences/PreferencesStore.h"
#include "support/AwaitTask.h"
#include "Core/Windows/WindowManagerService.h"
#include "Platform/X11/X11Backend.h"
#include "Platform/X11/X11WindowState.h"
#include "Shared/InMemoryUserDefaults.h"
#include "Shared/NotificationCenter.h"
#include "Shared/QtScheduler.h"
#include "x11/X11TestDesktop.h"

#include "BenchDesktop.h"
#include "BenchMedians.h"
#include "BenchWindowService.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <vector>

using namespace Vorazar;

namespace {

using Clock = std::chrono::steady_clock;
// The count that stands for 500 windows plus the padded client list.
constexpr int paddedList = -500;
constexpr std::uint32_t bogusIds = 20000;

std::map<int, std::vector<double>> &samples()
{
    static std::map<int, std::vector<double>> values;
    return values;
}

class CountDesktop {
public:
    static CountDesktop *instance() { return sharedBenchDesktop<CountDesktop>("LayoutKeyWindowCountBench"); }

    ~CountDesktop()
    {
        m_windows.close();
        m_desktop.stop();
    }

    bool start()
    {
        if (!m_desktop.start())
            return false;
        auto term = m_desktop.startXterm({QStringLiteral("-geometry"), QStringLiteral("60x15+300+200")});
        if (!term)
            return false;
        m_term = *term;
        m_preferences.windowAnimationsEnabled = false;
        if (!m_windows.open(m_desktop.displayName(), m_preferences, m_scheduler,
                            {.onTransitionCompleted = [this](const WindowTransitionReport &) { ++m_reports; }}))
            return false;
        return focusTerm();
    }

    // Opens managed windows until `count` others are open; with the padded count, appends the
    // bogus ids to the client list as well.
    bool open(int count)
    {
        X11Connection &connection = m_desktop.connection();
        xcb_connection_t *c = connection.xcb();
        const int wanted = count == paddedList ? -paddedList : count;
        for (; m_others < wanted; ++m_others) {
            const xcb_window_t window = xcb_generate_id(c);
            xcb_create_window(c, XCB_COPY_FROM_PARENT, window, connection.root(), std::int16_t(10 + m_others % 300),
                              std::int16_t(10 + m_others % 200), 400, 300, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                              XCB_COPY_FROM_PARENT, 0, nullptr);
            const QByteArray title = QStringLiteral("Window %1").arg(m_others).toUtf8();
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                                std::uint32_t(title.size()), title.constData());
            xcb_map_window(c, window);
        }
        connection.flush();
        const xcb_atom_t clientList = connection.ewmh()->_NET_CLIENT_LIST;
        if (!m_desktop.waitUntil([&] {
                const auto listed = connection.property32(connection.root(), clientList, XCB_ATOM_WINDOW);
                return listed && int(listed->size()) >= wanted + 1;
            }))
            return false;
        if (count == paddedList && !m_padded) {
            std::vector<std::uint32_t> bogus(bogusIds);
            for (std::uint32_t i = 0; i < bogusIds; ++i)
                bogus[i] = 0x1f000000u + i;
            xcb_change_property(c, XCB_PROP_MODE_APPEND, connection.root(), clientList, XCB_ATOM_WINDOW, 32,
                                bogusIds, bogus.data());
            connection.flush();
            m_padded = true;
        }
        return focusTerm();
    }

    // Seconds from the request to the report; the halves alternate so every request moves.
    std::optional<double> placeOnce()
    {
        const WindowAction action = (m_placements++ % 2 == 0) ? WindowAction::rightHalf : WindowAction::leftHalf;
        const int reports = m_reports;
        const auto started = Clock::now();
        if (!m_windows.service->perform(action, WindowTransitionFallbackMode::immediateAX))
            return std::nullopt;
        if (!TestSupport::spinUntil([&] { return m_reports > reports; }, 60000))
            return std::nullopt;
        return std::chrono::duration<double>(Clock::now() - started).count();
    }

private:
    bool focusTerm()
    {
        X11Requests::activate(m_desktop.connection(), m_term.window);
        m_desktop.connection().flush();
        return TestSupport::spinUntil(
            [&] {
                const auto focused = m_windows.service->focusedWindow();
                return focused.has_value();
            },
            10000)
            && placeOnce().has_value();
    }

    X11TestDesktop m_desktop;
    X11TestClient m_term;
    InMemoryUserDefaults m_defaults;
    NotificationCenter m_notifications;
    PreferencesStore m_preferences{m_defaults, m_notifications};
    QtScheduler m_scheduler;
    BenchWindowService m_windows;
    int m_others = 0;
    bool m_padded = false;
    int m_reports = 0;
    int m_placements = 0;
};

void BM_LayoutKeyWithOtherWindows(benchmark::State &state)
{
    CountDesktop *desktop = CountDesktop::instance();
    if (!desktop) {
        state.SkipWithError("no X test desktop (Xvfb, openbox and xterm are needed)");
        return;
    }
    const int count = int(state.range(0));
    if (!desktop->open(count)) {
        state.SkipWithError("the windows were not managed");
        return;
    }
    for (auto _ : state) {
        const auto seconds = desktop->placeOnce();
        if (!seconds) {
            state.SkipWithError("a placement never reported");
            return;
        }
        samples()[count].push_back(*seconds);
        state.SetIterationTime(*seconds);
    }
}

// Counts only grow: the desktop keeps the windows of the one before.
BENCHMARK(BM_LayoutKeyWithOtherWindows)
    ->Arg(5)
    ->Arg(50)
    ->Arg(500)
    ->Arg(paddedList)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(30)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    const auto &all = samples();
    for (const auto &[count, values] : all) {
        const auto [low, high] = std::minmax_element(values.begin(), values.end());
        std::printf("layout key, %s: min %.2f ms, median %.2f ms, max %.2f ms (%zu keys)\n",
                    count == paddedList ? "500 windows and 20,000 bogus listed ids"
                                        : QStringLiteral("%1 other windows").arg(count).toUtf8().constData(),
                    *low * 1e3, median(values) * 1e3, *high * 1e3, values.size());
    }
    const auto ratio = [&](int numerator, const char *label) {
        if (!all.count(numerator) || !all.count(5))
            return;
        const double r = median(all.at(numerator)) / median(all.at(5));
        std::printf("%s / 5 windows: %.2fx (target <= 2x: %s)\n", label, r, r <= 2 ? "met" : "missed");
    };
    ratio(500, "500 windows");
    ratio(paddedList, "500 windows and a padded list");
    benchmark::Shutdown();
    return 0;
}
