// Listing every manageable window with 200 windows open: the window service's inventory on the
// Sim desktop (20 applications of 10 windows) and, when an X test desktop can be started, on a
// real X server (Xvfb with openbox).
//
// "Cold" drops both caches before each listing, so every iteration pays for the window-server
// reads and the buckets; "Warm" lists within the cache lifetime, so only the accessibility
// reads and the join are paid.

#include "App/PreferencesStore.h"
#include "Core/Windows/WindowManagerService.h"
#include "Platform/Sim/SimDesktop.h"
#include "Shared/InMemoryUserDefaults.h"
#include "Shared/NotificationCenter.h"
#include "Shared/VirtualScheduler.h"

#include <benchmark/benchmark.h>

#include <memory>

using namespace Vorazar;

namespace {

constexpr int applicationCount = 20;
constexpr int windowsPerApplication = 10;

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
                const double offset = 10.0 * (a * windowsPerApplication + w);
                app.addWindow({.title = QStringLiteral("Window %1").arg(w),
                               .frame = {offset, 30 + offset / 4, 700, 500}});
            }
        }
        service = std::make_unique<WindowManagerService>(
            preferences, WindowManagerService::System{desktop.accessibility(), desktop.workspace(),
                                                      desktop.windowServer(), desktop.displays(), scheduler});
        service->start();
    }
};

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
        benchmark::DoNotOptimize(windows.data());
    }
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

} // namespace
