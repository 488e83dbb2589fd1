// One read of the root's client lists for their live windows (X11ClientList::listed, as the key's
// frontmost application and the key-grab refresh read them), on a real X server (Xvfb with
// openbox) with two xclocks, each on a new connection that has checked no id yet:
//   - the peer: the true list, as openbox wrote it;
//   - the same read after another client wrote 270,000 made-up ids in front of the real ones
//     (new ids each time): its first and last half of the bound are read and looked at;
//   - a second reader of that write, on a connection sharing the first's answers: what the
//     first read found is kept.
// The lists are written outside the measured time, and the true list is put back after each
// padded read. The program ends with min/median/max per case and the ratios to the peer.

#include "Platform/X11/X11ClientList.h"
#include "Platform/X11/X11WindowState.h"

#include "BenchMedians.h"
#include "BenchX11Desktop.h"
#include "x11/X11ListPadder.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace Vorazar;

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::uint32_t idsInFront = 270000;
const std::string trueList = "true list";
const std::string padded = "270,000 ids in front";
const std::string secondReader = "270,000 ids in front, second reader";

struct ListBench {
    X11TestDesktop *desktop = nullptr;
    std::vector<xcb_window_t> real;
    std::uint32_t nextMadeUp = X11ListPadder::firstMadeUpId;

    std::unique_ptr<X11Connection> connect() const
    {
        auto opened = X11Connection::connect(desktop->displayName());
        return opened ? std::move(*opened) : nullptr;
    }

    // Seconds of one read on `connection`; none unless every real window was found.
    std::optional<double> readOnce(X11Connection &connection) const
    {
        const auto started = Clock::now();
        const auto listed = X11ClientList(connection).listed(connection.ewmh()->_NET_CLIENT_LIST);
        const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
        if (!listed)
            return std::nullopt;
        for (const xcb_window_t window : real)
            if (std::ranges::find(*listed, window) == listed->end())
                return std::nullopt;
        return seconds;
    }

    bool pad()
    {
        X11Connection &x = desktop->connection();
        const bool written = x11PadListOnce(x, x.ewmh()->_NET_CLIENT_LIST, idsInFront, X11Padding::inFront, nextMadeUp);
        nextMadeUp += idsInFront;
        return written;
    }

    void unpad()
    {
        X11Connection &x = desktop->connection();
        (void)x.check(xcb_change_property_checked(x.xcb(), XCB_PROP_MODE_REPLACE, x.root(), x.ewmh()->_NET_CLIENT_LIST,
                                                  XCB_ATOM_WINDOW, 32, std::uint32_t(real.size()), real.data()));
    }

    std::optional<double> once(const std::string &name)
    {
        auto first = connect();
        if (!first)
            return std::nullopt;
        if (name == trueList)
            return readOnce(*first);
        if (!pad())
            return std::nullopt;
        std::optional<double> seconds;
        if (name == padded) {
            seconds = readOnce(*first);
        } else if (readOnce(*first)) {
            auto second = connect();
            if (second) {
                second->shareListedLiveness(first->sharedListedLiveness());
                seconds = readOnce(*second);
            }
        }
        unpad();
        return seconds;
    }
};

ListBench *bench = nullptr;

void measure(benchmark::State &state, const std::string &name)
{
    auto &samples = benchSamples()[name];
    for (auto _ : state) {
        const auto seconds = bench->once(name);
        if (!seconds) {
            state.SkipWithError("a real window was not found");
            break;
        }
        state.SetIterationTime(*seconds);
        samples.push_back(*seconds);
    }
    recordMedian(name, samples);
}

} // namespace

int main(int argc, char **argv)
{
    X11TestDesktop desktop;
    if (!startBenchProgram(&argc, argv, desktop, "ClientListReadBench", false))
        return 1;
    ListBench listBench;
    listBench.desktop = &desktop;
    for (const Rect &geometry : {Rect(100, 100, 200, 150), Rect(400, 100, 200, 150)}) {
        auto clock = desktop.startXclock(geometry);
        if (!clock) {
            std::fprintf(stderr, "ClientListReadBench: %s\n", qPrintable(clock.error()));
            return 1;
        }
        listBench.real.push_back(clock->window);
    }
    bench = &listBench;
    const std::string loadBefore = loadAverage();
    // The peer and the padded reads alternate, so load changes hit both.
    for (int round = 0; round < 2; ++round)
        for (const std::string &name : {trueList, padded, secondReader})
            benchmark::RegisterBenchmark(name.c_str(), [name](benchmark::State &state) { measure(state, name); })
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond)
                ->Iterations(15);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    bench = nullptr;
    printSampleTable("One read of the client list, same run");
    std::printf("\nMedians, same run:\n");
    printRatio("270,000 ids in front vs the true list", padded, trueList, 0);
    printRatio("second reader of that write vs the true list", secondReader, trueList, 0);
    std::printf("load average: %s before, %s after\n", loadBefore.c_str(), loadAverage().c_str());
    return 0;
}
