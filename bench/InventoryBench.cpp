// Listing every manageable window with 200 windows open: the window service's inventory on the
// Sim desktop (20 applications of 10 windows) and, when built with the X test desktop, on a real
// X server (Xvfb with openbox; 200 windows of this process).
//
// "Cold" drops both caches before each listing, so every iteration pays for the window-server
// reads and the buckets; "Warm" lists within the cache lifetime, so only the accessibility
// reads and the join are paid.

#include "Core/Windows/WindowManagerService.h"
#include "Platform/Sim/SimDesktop.h"
#include "Preferences/PreferencesStore.h"
#include "Shared/InMemoryUserDefaults.h"
#include "Shared/NotificationCenter.h"
#include "Shared/VirtualScheduler.h"

#include <benchmark/benchmark.h>

#include <memory>

#ifdef VORAZAR_INVENTORY_BENCH_X11
#include "Platform/X11/X11Backend.h"
#include "Platform/X11/X11Connection.h"
#include "x11/X11TestDesktop.h"

#include "BenchWindowService.h"

#include <QCoreApplication>

#include <xcb/xcb_ewmh.h>
#endif

using namespace Vorazar;

namespace {

// 20 times 10 gives the 200 windows; the X11 variant uses the same product for its total.
constexpr int applicationCount = 20;
constexpr int windowsPerApplication = 10;

// The scheduler comes before the desktop that takes its address, and the service comes last, so it
// is destroyed before the preferences and the desktop parts it was built from.
struct SimInventory {
    VirtualScheduler scheduler;
    SimDesktop desktop{&scheduler};
    InMemoryUserDefaults defaults;
    NotificationCenter notifications;
    PreferencesStore preferences{defaults, notifications};
    std::unique_ptr<WindowManagerService> service;

    SimInventory()
    {
        for (int a = 0; a < applicationCount; ++a) {
            auto &app = desktop.addApplication(QStringLiteral("com.example.app%1").arg(a));
            for (int w = 0; w < windowsPerApplication; ++w) {
                // Gives every window a frame of its own: the first sits at (0, 30) and the last, a
                // = 19 and w = 9, at offset 1990, so (1990, 527.5).
                const double offset = 10.0 * (a * windowsPerApplication + w);
                app.addWindow(
                    {.title = QStringLiteral("Window %1").arg(w), .frame = {offset, 30 + offset / 4, 700, 500}});
            }
        }
        service = std::make_unique<WindowManagerService>(
            preferences,
            WindowManagerService::System{desktop.accessibility(), desktop.workspace(), desktop.windowServer(),
                                         desktop.displays(), scheduler});
        service->start();
    }
};

// Shared by the Sim and X11 variants. The invalidation lies inside the timed loop, so a cold
// figure includes the small cost of dropping the caches as well as that of refilling them.
void listing(benchmark::State &state, WindowManagerService &service, bool cold)
{
    qsizetype listed = 0;
    for (auto _ : state) {
        if (cold) {
            service.invalidateCachedCGWindowMetadata();
            service.invalidateCachedRunningApplications();
        }
        const auto windows = service.allWindows(false, false);
        listed = windows.size();
        // Keeps the compiler from discarding a listing whose result is otherwise unused.
        benchmark::DoNotOptimize(windows.data());
    }
    // Shows the size of the last listing beside the time, so a figure taken over fewer than 200
    // windows can be recognised.
    state.counters["windows"] = double(listed);
}

void BM_InventorySimCold(benchmark::State &state)
{
    SimInventory inventory;
    listing(state, *inventory.service, true);
}

void BM_InventorySimWarm(benchmark::State &state)
{
    SimInventory inventory;
    listing(state, *inventory.service, false);
}

BENCHMARK(BM_InventorySimCold)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InventorySimWarm)->Unit(benchmark::kMicrosecond);

#ifdef VORAZAR_INVENTORY_BENCH_X11

// 200 managed windows of this process on Xvfb with openbox, listed through the X11 backend.
class X11Inventory {
public:
    // Builds the desktop on the first call and keeps the outcome, even a null one, so after a
    // failed start later benchmarks skip without trying again.
    static X11Inventory *instance()
    {
        // QCoreApplication keeps references to argc and argv, so both need static storage. The
        // application is created before the inventory and is therefore destroyed after it.
        static int argc = 1;
        static char name[] = "InventoryBench";
        static char *argv[] = {name, nullptr};
        static QCoreApplication application(argc, argv);
        static std::unique_ptr<X11Inventory> inventory = [] {
            auto made = std::make_unique<X11Inventory>();
            return made->start() ? std::move(made) : nullptr;
        }();
        return inventory.get();
    }

    ~X11Inventory()
    {
        // windows is declared first and would be destroyed last, after the preferences and
        // scheduler it was opened with. Closing it here releases it while they and the X server
        // still exist.
        windows.close();
        m_desktop.stop();
    }

    BenchWindowService windows;

private:
    // Creates the windows, waits until the window manager has taken them all, and only then opens
    // the service on the same display. Any failure returns false, and instance() then yields null.
    bool start()
    {
        if (!m_desktop.start())
            return false;
        X11Connection &connection = m_desktop.connection();
        xcb_connection_t *c = connection.xcb();
        const int total = applicationCount * windowsPerApplication;
        for (int i = 0; i < total; ++i) {
            const xcb_window_t window = xcb_generate_id(c);
            // Positions step by 3 and 2 pixels, so the last window (i = 199) lands at (607, 408),
            // well within the 16-bit coordinates of the protocol.
            xcb_create_window(c, XCB_COPY_FROM_PARENT, window, connection.root(), std::int16_t(10 + 3 * i),
                              std::int16_t(10 + 2 * i), 400, 300, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                              XCB_COPY_FROM_PARENT, 0, nullptr);
            const QByteArray title = QStringLiteral("Window %1").arg(i).toUtf8();
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                                std::uint32_t(title.size()), title.constData());
            static const char windowClass[] = "bench\0Bench";
            // WM_CLASS holds two strings, instance and class, each ended by a NUL. sizeof counts
            // the inner and the closing NUL, giving the 12 bytes needed; strlen would stop after
            // "bench".
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                                sizeof(windowClass), windowClass);
            xcb_map_window(c, window);
        }
        // xcb only queues requests; without the flush the windows might never reach the server
        // while the wait below looks for them.
        connection.flush();
        const bool managed = m_desktop.waitUntil([&] {
            xcb_ewmh_get_windows_reply_t clients;
            if (!xcb_ewmh_get_client_list_reply(connection.ewmh(), xcb_ewmh_get_client_list(connection.ewmh(), 0),
                                                &clients, nullptr))
                return false;
            // The count is taken before the wipe frees the reply. At least, not exactly, 200:
            // another client's window in the list does no harm.
            const bool all = int(clients.windows_len) >= total;
            xcb_ewmh_get_windows_reply_wipe(&clients);
            return all;
        });
        if (!managed)
            return false;

        // One untimed listing confirms that the service itself sees all the windows, not just the
        // window manager.
        return windows.open(m_desktop.displayName(), preferences, scheduler)
            && windows.service->allWindows(false, false).size() >= total;
    }

    X11TestDesktop m_desktop;
    VirtualScheduler scheduler;
    InMemoryUserDefaults defaults;
    NotificationCenter notifications;
    PreferencesStore preferences{defaults, notifications};
};

void x11Listing(benchmark::State &state, bool cold)
{
    X11Inventory *inventory = X11Inventory::instance();
    if (!inventory) {
        state.SkipWithError("no X test desktop with 200 managed windows (Xvfb and openbox are needed)");
        return;
    }
    // The inventory is shared by both X11 benchmarks, so its windows are created once.
    listing(state, *inventory->windows.service, cold);
}

void BM_InventoryX11Cold(benchmark::State &state) { x11Listing(state, true); }
void BM_InventoryX11Warm(benchmark::State &state) { x11Listing(state, false); }

// Real time, because much of the work is done by the X server, whose processor time is not counted
// in this process.
BENCHMARK(BM_InventoryX11Cold)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_InventoryX11Warm)->Unit(benchmark::kMillisecond)->UseRealTime();

#endif

} // namespace
