/*
 * Times one RivalAppInventory snapshot over a made-up list of 300 windows and reports how often
 * that snapshot reads the whole list. The fake workspace stands in for the real one: listing the
 * applications walks all windows and adds one to a counter, and looking up a single application
 * goes through the same listing. The benchmark fills the windows once, takes snapshots in the
 * timed loop, and divides the counter by the iterations at the end.
 */
#include "Features/Shortcuts/RivalAppInventory.h"
#include "Platform/Workspace.h"
#include "Platform/X11/X11RivalApplicationSources.h"
#include "Shared/UserDefaultsDomains.h"

#include <benchmark/benchmark.h>

#include <QHash>

#include <vector>

using namespace Vorazar;

namespace {

struct ClientWindow {
    std::int32_t processIdentifier = 0;
    QString bundleIdentifier;
};

// A workspace over a list of windows that, like X11's, learns its applications by reading every
// window; it counts those reads.
class WindowListWorkspace final : public Platform::Workspace {
public:
    std::vector<ClientWindow> windows;
    // Mutable because the counted reads happen in const methods.
    mutable std::int64_t windowListReads = 0;

    std::int32_t currentProcessIdentifier() const override { return 1; }
    QList<Platform::RunningApplication> runningApplications() const override
    {
        ++windowListReads;
        QList<Platform::RunningApplication> list;
        QHash<std::int32_t, qsizetype> at;
        for (const ClientWindow &window : windows) {
            // Later windows of a known process are skipped, so the list holds one entry per
            // process, in the order of their first windows.
            if (at.contains(window.processIdentifier))
                continue;
            at.insert(window.processIdentifier, list.size());
            list << Platform::RunningApplication{.processIdentifier = window.processIdentifier,
                                                 .bundleIdentifier = window.bundleIdentifier,
                                                 .localizedName = window.bundleIdentifier};
        }
        return list;
    }
    std::optional<Platform::RunningApplication> application(std::int32_t processIdentifier) const override
    {
        // One lookup costs a full read and adds one to the counter, whether or not the process is
        // found.
        for (const Platform::RunningApplication &application : runningApplications())
            if (application.processIdentifier == processIdentifier)
                return application;
        return std::nullopt;
    }
    std::optional<std::int32_t> frontmostApplication() const override { return std::nullopt; }
    bool activate(std::int32_t) override { return false; }
    bool hide(std::int32_t) override { return false; }
    bool unhide(std::int32_t) override { return false; }
    bool terminate(std::int32_t) override { return false; }
};

// 300 windows, of 300 applications or of one (argument: the number of applications).
void rivalSnapshot(benchmark::State &state)
{
    const auto applications = std::int32_t(state.range(0));
    constexpr int windowCount = 300;
    WindowListWorkspace workspace;
    for (int index = 0; index < windowCount; ++index) {
        // With 300 applications the indexes 0 to 299 give 300 different processes; with 1 the
        // remainder is always 0 and all windows belong to process 1000.
        const std::int32_t application = index % applications;
        workspace.windows.push_back({1000 + application, QStringLiteral("org.example.client%1").arg(application)});
    }
    // What X11 gives the inventory: no key taps to list, no catalog application installed.
    const X11EventTaps taps;
    const X11ApplicationLocations locations;
    const InMemoryUserDefaultsDomains domains;
    const RivalAppInventory::Sources sources{taps, workspace, locations, domains};
    for (auto _ : state)
        benchmark::DoNotOptimize(RivalAppInventory::snapshots(sources, std::nullopt));
    // kAvgIterations divides the total by the iteration count: 300 reads over 100 iterations show
    // as 3 per snapshot.
    state.counters["windowListReads"] =
        benchmark::Counter(double(workspace.windowListReads), benchmark::Counter::kAvgIterations);
}
BENCHMARK(rivalSnapshot)->ArgName("applications")->Arg(300)->Arg(1);

} // namespace
