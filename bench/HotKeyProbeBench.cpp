// The probe of the hot keys in force on a real X server (Xvfb with openbox), on its own connection:
// every key position grabbed with any modifiers and released, one round trip; then the fifteen
// sets of Shift, Control, Alt and Super of the keys refused, one more round trip; while another
// client holds one combination and our hot keys hold another. Beside it, same run, the transport
// floor: as many pipelined requests that ask nothing of the server (NoOperation) and one round
// trip, on one connection.

#include "Platform/HotKeys.h"
#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11EventPump.h"
#include "Platform/X11/X11HotKeyProbe.h"
#include "Platform/X11/X11HotKeys.h"
#include "Platform/X11/X11KeyCodeTable.h"
#include "Platform/X11/X11KeyboardLayout.h"
#include "Platform/X11/X11SymbolicHotKeys.h"
#include "x11/X11TestDesktop.h"

#include "BenchMedians.h"
#include "BenchX11Desktop.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <memory>
#include <set>
#include <vector>

using namespace Vorazar;

namespace {

using Clock = std::chrono::steady_clock;

// Members are built from top to bottom by setUp and destroyed in reverse, so the connections
// outlive the pump, the layout and the hot keys built on them. symbolicHotKeys stays last because
// its callback reads hotKeys. The three connections are separate X clients; key grabs conflict
// only between different clients, so helper's grab counts as a stranger's.
struct ProbeDesktop {
    std::unique_ptr<X11Connection> keyboard, helper, floor;
    std::unique_ptr<X11EventPump> pump;
    std::unique_ptr<X11KeyboardLayout> layout;
    std::unique_ptr<X11HotKeys> hotKeys;
    std::unique_ptr<X11SymbolicHotKeys> symbolicHotKeys;
};

// Benchmark functions receive nothing but their state, so main passes the desktop through this
// pointer: set before the benchmarks run, cleared after, and never owning.
ProbeDesktop *g_desktop = nullptr;

// A failed connection becomes a null pointer, which setUp tests once for all four.
std::unique_ptr<X11Connection> open(const QString &display)
{
    auto opened = X11Connection::connect(display);
    return opened ? std::move(*opened) : nullptr;
}

// Stops at the first step that fails and returns false; whatever d already holds is released by
// its owner.
bool setUp(ProbeDesktop &d, const QString &display)
{
    d.keyboard = open(display);
    d.helper = open(display);
    d.floor = open(display);
    auto probe = open(display);
    if (!d.keyboard || !d.helper || !d.floor || !probe)
        return false;
    d.pump = std::make_unique<X11EventPump>(*d.keyboard);
    d.layout = std::make_unique<X11KeyboardLayout>(*d.keyboard, *d.pump);
    // The layout has to be started before the hot key is registered and before keycode() is asked
    // below.
    if (!d.layout->start())
        return false;
    d.hotKeys = std::make_unique<X11HotKeys>(*d.keyboard, *d.pump, *d.layout);
    namespace M = Platform::HotKeyModifier;
    if (!d.hotKeys->registerHotKey(123, M::control | M::option, {0x51524c56, 1}))
        return false;
    const auto t = d.layout->keycode(17);
    // The checked grab waits for the server's answer, so a refusal ends the setup here instead of
    // arriving later as an event while something is being timed.
    if (!t
        || !d.helper->check(xcb_grab_key_checked(d.helper->xcb(), 0, d.helper->root(),
                                                 XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1, *t, XCB_GRAB_MODE_ASYNC,
                                                 XCB_GRAB_MODE_ASYNC)))
        return false;
    ProbeDesktop *self = &d;
    // The probe's connection is a client of its own, so even our hot keys, grabbed through
    // keyboard, are refused to it. The callback names those combinations so they can be told apart
    // from the ones others hold. It keeps a pointer to d, which therefore must not move or die
    // before symbolicHotKeys.
    d.symbolicHotKeys = std::make_unique<X11SymbolicHotKeys>(std::move(probe), *d.layout, [self] {
        std::set<X11GrabCombination> own;
        for (const auto &[keycode, modifiers] : self->hotKeys->grabs())
            own.insert({keycode, modifiers});
        return own;
    });
    // One untimed probe shows that the desktop works and sets the request count the floor
    // benchmark needs, even if a filter leaves the probe benchmark out.
    const auto first = d.symbolicHotKeys->hotKeysInForce();
    if (!first)
        return false;
    std::printf("probe: %zu requests, %lld combinations held by others\n", d.symbolicHotKeys->lastProbeRequests(),
                static_cast<long long>(first->size()));
    return true;
}

void BM_HotKeyProbe(benchmark::State &state)
{
    std::vector<double> samples;
    for (auto _ : state) {
        const auto start = Clock::now();
        // Invalidating inside the timed part makes each iteration ask the server again instead of
        // reusing the previous answer.
        g_desktop->symbolicHotKeys->invalidate();
        const auto held = g_desktop->symbolicHotKeys->hotKeysInForce();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        if (!held) {
            state.SkipWithError("the probe failed");
            return;
        }
        state.SetIterationTime(seconds);
        samples.push_back(seconds);
    }
    recordMedian("probe", std::move(samples));
}
BENCHMARK(BM_HotKeyProbe)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

void BM_TransportFloor(benchmark::State &state)
{
    X11Connection &c = *g_desktop->floor;
    std::vector<double> samples;
    for (auto _ : state) {
        const auto start = Clock::now();
        // These requests have no reply, so they only queue on the connection; the sync below sends
        // them and waits until the server has worked through them.
        for (std::size_t i = 0; i < g_desktop->symbolicHotKeys->lastProbeRequests(); ++i)
            xcb_no_operation(c.xcb());
        const bool synced = bool(c.sync());
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        if (!synced) {
            state.SkipWithError("the floor's round trip failed");
            return;
        }
        state.SetIterationTime(seconds);
        samples.push_back(seconds);
    }
    recordMedian("floor", std::move(samples));
}
BENCHMARK(BM_TransportFloor)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

} // namespace

int main(int argc, char **argv)
{
    // Declared before the probe, so the X server is still running when the probe's connections
    // close.
    X11TestDesktop desktop;
    if (!startBenchProgram(&argc, argv, desktop, "HotKeyProbeBench", false))
        return 1;
    QCoreApplication application(argc, argv);
    ProbeDesktop probe;
    if (!setUp(probe, desktop.displayName())) {
        std::fprintf(stderr, "HotKeyProbeBench: the probe's desktop could not be set up\n");
        return 1;
    }
    g_desktop = &probe;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_desktop = nullptr;

    std::printf("\nMedians, same run:\n");
    // Needs both medians, recorded under these same names, so it follows the run.
    printRatio("hot-key probe vs transport floor", "probe", "floor", 3);
    return 0;
}
