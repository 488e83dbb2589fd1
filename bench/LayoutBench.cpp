/*
 * Times the layout arithmetic on one fixed display and gap, without any window system. The
 * benchmarks go from plain grid frames, through frames fitted to a given window and the reverse
 * search from a frame to its layout, to whole tiling arrangements. Results pass through
 * DoNotOptimize, as the compiler could otherwise drop the calls.
 */
#include "Features/Layouts/LayoutCalculator.h"
#include "Features/Layouts/LayoutCatalog.h"
#include "Features/Layouts/WindowLayoutDestination.h"
#include "Features/Layouts/WindowTilingCalculator.h"

#include <benchmark/benchmark.h>

using namespace Vorazar;

namespace {

const Rect display{0, 25, 1512, 919}; // a laptop display below its menu bar
constexpr double gap = 8;

void fixedLayouts(benchmark::State &state)
{
    for (auto _ : state) {
        for (WindowAction action : LayoutCatalog::grid)
            benchmark::DoNotOptimize(LayoutCalculator::frame(action, display, gap));
    }
    // One item is one layout, so the throughput can be compared even if the grid grows.
    state.SetItemsProcessed(state.iterations() * LayoutCatalog::grid.size());
}
BENCHMARK(fixedLayouts);

void quantizedDestinations(benchmark::State &state)
{
    const Rect window{200, 200, 700, 500};
    for (auto _ : state) {
        for (WindowAction action : LayoutCatalog::grid)
            benchmark::DoNotOptimize(WindowLayoutDestination::frame(action, window, display, gap));
    }
    state.SetItemsProcessed(state.iterations() * LayoutCatalog::grid.size());
}
BENCHMARK(quantizedDestinations);

// The worst case of the matcher: a frame that is no layout walks every candidate and the center rule.
void matchingNoLayout(benchmark::State &state)
{
    const Rect window{13, 77, 701, 503};
    for (auto _ : state)
        benchmark::DoNotOptimize(WindowLayoutDestination::matchingLayout(window, display, gap, 3));
}
BENCHMARK(matchingNoLayout);

void tilingArrangements(benchmark::State &state)
{
    int frames = 0;
    for (auto _ : state) {
        for (WindowTilingArrangement arrangement : allWindowTilingArrangements) {
            // The upper limit is included, so the largest permitted tiling is timed too.
            for (int count = 1; count <= WindowTilingCalculator::maximumWindowLimit; ++count) {
                const QList<Rect> tiles = WindowLayoutDestination::tilingFrames(arrangement, count, display, gap);
                frames += int(tiles.size());
                benchmark::DoNotOptimize(tiles.constData());
            }
        }
    }
    // An item is one pair of arrangement and window count, however many tiles it returns.
    state.SetItemsProcessed(state.iterations() * allWindowTilingArrangements.size()
                            * WindowTilingCalculator::maximumWindowLimit);
    benchmark::DoNotOptimize(frames);
}
BENCHMARK(tilingArrangements);

} // namespace
