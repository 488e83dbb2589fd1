// The window thumbnail cache. On virtual time: hits per second (fresh exact keys, 72 windows),
// misses per second with a capture that answers at once (the cache's own cost), and the bounds
// after 200 windows (entries, estimated cost, and the bytes the images really hold). On a real X
// server (Xvfb with openbox): misses per second with xterm captures at 194×132 and scale 2
// through the 3 permits, beside the raw still rate of the same windows in the same run. The
// ratios are printed at the end.

#include "Core/Capture/ScreenCaptureActivityCoordinator.h"
#include "Core/Capture/ScreenCaptureStillConfiguration.h"
#include "Core/Capture/ScreenCaptureWindowCatalog.h"
#include "Core/Capture/ThumbnailSizing.h"
#include "Core/Capture/WindowThumbnailSystemCapture.h"
#include "Core/Windows/WindowThumbnailCaptureCache.h"
#include "Platform/X11/X11Backend.h"
#include "Platform/X11/X11ScreenCapture.h"
#include "Shared/QtScheduler.h"
#include "Shared/VirtualScheduler.h"
#include "x11/X11TestDesktop.h"

#include "BenchAwait.h"
#include "BenchBackend.h"
#include "BenchDesktop.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace Vorazar;

namespace {

// In points; multiplied by the scale, a thumbnail that fills the box has 388 by 264 pixels.
constexpr Size box{194, 132};
constexpr double scale = 2;

// Rates (per second) by name, for the ratios printed after the run.
std::map<std::string, double> &rates()
{
    // Made at the first call and shared from then on, so what the benchmarks store is still there
    // when main prints it. A later run under the same name replaces the value.
    static std::map<std::string, double> values;
    return values;
}

// Windows with consecutive IDs from firstID, so no two descriptors of one list stand for the same
// window.
QList<WindowDescriptor> descriptors(int count, std::uint32_t firstID = 1)
{
    QList<WindowDescriptor> windows;
    for (int i = 0; i < count; ++i) {
        WindowDescriptor window;
        // Seven processes share the windows: indexes 0, 7 and 14 all belong to process 100.
        window.processIdentifier = 100 + i % 7;
        window.windowID = firstID + std::uint32_t(i);
        window.id = WindowDescriptor::identifier(window.processIdentifier, *window.windowID);
        // Each window is a point wider than the one before, so the frames differ as well as the
        // IDs.
        window.frame = {0, 0, 800.0 + i, 600};
        windows << window;
    }
    return windows;
}

// A capture that answers at once with an image of the asked pixel size.
QCoro::Task<std::optional<QImage>> immediateCapture(std::uint32_t, std::int32_t, Size size, double pixelScale)
{
    // For 194 by 132 at scale 2 this is 388 by 264 pixels of 4 bytes, 409,728 bytes in all.
    QImage image(int(size.width * pixelScale), int(size.height * pixelScale), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::gray);
    // Makes the image's size in points the asked size again, whatever the scale.
    image.setDevicePixelRatio(pixelScale);
    co_return image;
}

QCoro::Task<> noPreparation() { co_return; }

// A cache with a scheduler of its own. The scheduler comes first because the cache is built on it,
// and so it is also destroyed last.
struct VirtualCache {
    VirtualScheduler scheduler;
    WindowThumbnailCaptureCache cache{&immediateCapture, &noPreparation,
                                      std::make_shared<ScreenCaptureActivityCoordinator>(scheduler), scheduler};

    // Runs one request to its end on the calling thread: the task is started, then the scheduler
    // is driven until it has nothing left to do. The result is read without a check, so the
    // request must be complete by then.
    WindowThumbnailCaptureCache::Results request(const QList<WindowDescriptor> &windows)
    {
        std::optional<WindowThumbnailCaptureCache::Results> out;
        into(cache.captureResults(windows, box, scale), &out);
        scheduler.runUntilIdle();
        return *out;
    }
};

void BM_Hits(benchmark::State &state)
{
    VirtualCache fixture;
    const auto windows = descriptors(72);
    // The one round of captures, before the timing; the loop then asks for the same windows, box
    // and scale.
    fixture.request(windows);
    // With fewer entries the loop would time captures as well as hits. After the error is set the
    // loop below runs no iterations.
    if (fixture.cache.entryCount() != 72)
        state.SkipWithError("the cache did not fill");
    for (auto _ : state) {
        auto results = fixture.request(windows);
        benchmark::DoNotOptimize(results);
    }
    // Each iteration asks for 72 windows, so one that takes 100 µs counts as 720,000 hits per
    // second.
    state.counters["hits/s"] = benchmark::Counter(double(state.iterations()) * 72, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Hits)->Unit(benchmark::kMicrosecond);

void BM_MissesImmediateCapture(benchmark::State &state)
{
    VirtualCache fixture;
    const auto windows = descriptors(72);
    for (auto _ : state) {
        // Inside the timed loop, so emptying the cache is part of the cost per miss. Without it,
        // rounds after the first would find the earlier images.
        fixture.cache.invalidateAll();
        auto results = fixture.request(windows);
        benchmark::DoNotOptimize(results);
    }
    state.counters["misses/s"] = benchmark::Counter(double(state.iterations()) * 72, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MissesImmediateCapture)->Unit(benchmark::kMicrosecond);

void BM_BoundsAfter200Windows(benchmark::State &state)
{
    for (auto _ : state) {
        VirtualCache fixture;
        const auto windows = descriptors(200);
        // Twenty requests of ten windows, so the cache grows step by step and has to drop older
        // entries while new ones arrive.
        for (int i = 0; i < 200; i += 10)
            fixture.request(windows.mid(i, 10));
        std::int64_t held = 0;
        const auto images = fixture.cache.cachedSnapshots(windows, box, scale, std::numeric_limits<double>::infinity());
        // sizeInBytes() is the real size of the pixel buffer, to set against the cost the cache
        // reckons for the same entries.
        for (const QImage &image : images)
            held += image.sizeInBytes();
        state.counters["entries"] = double(fixture.cache.entryCount());
        state.counters["cost_MiB"] = double(fixture.cache.cacheCost()) / (1024.0 * 1024.0);
        state.counters["held_MiB"] = double(held) / (1024.0 * 1024.0);
        // Of the 200 distinct windows at least 128 must have been dropped to stay within 72
        // entries. The cost has its own limit, checked separately.
        if (fixture.cache.entryCount() > 72
            || fixture.cache.cacheCost() > WindowThumbnailCaptureCache::defaultMaximumCacheCost)
            state.SkipWithError("a bound was exceeded");
        // 1 means that the estimate matches the real bytes, above 1 that the images hold more than
        // the cache reckons. An empty cache gives 0 instead of a division by zero.
        rates()["held_over_estimate"] =
            fixture.cache.cacheCost() > 0 ? double(held) / double(fixture.cache.cacheCost()) : 0;
    }
}
// One iteration is enough: the result is the counters and the bounds check, not the time.
BENCHMARK(BM_BoundsAfter200Windows)->Iterations(1)->Unit(benchmark::kMillisecond);

// --- On a real X server -----------------------------------------------------------------------

constexpr int xtermCount = 6;

// The X server, its xterms and a cache that captures them, kept together so that the raw and the
// cache rounds work on the same windows over the same connection.
class ThumbnailDesktop {
public:
    static ThumbnailDesktop *instance() { return sharedBenchDesktop<ThumbnailDesktop>("ThumbnailCacheBench"); }

    // Taken down from the user to the used: the cache, whose captures go through the connection,
    // then the connection, then the server behind it.
    ~ThumbnailDesktop()
    {
        m_cache.reset();
        m_x11.stop();
        m_desktop.stop();
    }

    // Each step needs the one before it, and the first failure ends the start with false. The
    // xterms are opened before the listing so that it can contain them.
    bool start()
    {
        if (!m_desktop.start())
            return false;
        // Each xterm is 60 points right of and 40 below the one before: the first at 20,20, the
        // sixth at 320,220.
        for (int i = 0; i < xtermCount; ++i) {
            auto term = m_desktop.startXterm(
                {QStringLiteral("-geometry"), QStringLiteral("80x24+%1+%2").arg(20 + i * 60).arg(20 + i * 40)});
            if (!term)
                return false;
            m_windows << term->window;
        }
        if (!m_x11.open(m_desktop.displayName()))
            return false;
        auto catalog = std::make_shared<ScreenCaptureWindowCatalog>(*m_x11.capture, m_scheduler);
        // Permission is answered with true without asking, and no backing image source is given,
        // so the images have to come from the X11 capture.
        m_system = std::make_shared<WindowThumbnailSystemCapture>(
            *m_x11.capture, catalog,
            WindowThumbnailFallbackCapture::Dependencies{
                .hasPermission = [] { return true; },
                .windowOwner = WindowThumbnailSystemCapture::windowOwner(m_x11.backend->windowServer()),
                .backingImage = {}});
        // The closures below hold this copy rather than the desktop object, so the capture system
        // lives as long as the cache that calls it.
        auto system = m_system;
        m_cache = std::make_unique<WindowThumbnailCaptureCache>(
            [system](std::uint32_t id, std::int32_t pid, Size size, double pixelScale) {
                return system->capture(id, pid, size, pixelScale);
            },
            [system] { return system->prepare(); }, std::make_shared<ScreenCaptureActivityCoordinator>(m_scheduler),
            m_scheduler);
        // Both levels are checked: the wait can end without an answer, and the answer can be
        // without a listing.
        auto content = await(m_x11.capture->shareableContent({}));
        if (!content || !*content)
            return false;
        // The listing can hold other windows too, so only the xterms started above are taken. Both
        // lists are filled in the same pass and therefore name the same windows in the same order.
        for (const auto &window : (*content)->windows) {
            if (!m_windows.contains(window.windowID))
                continue;
            m_listed << window;
            WindowDescriptor descriptor;
            descriptor.processIdentifier = window.ownerProcessIdentifier;
            descriptor.windowID = window.windowID;
            descriptor.id = WindowDescriptor::identifier(descriptor.processIdentifier, window.windowID);
            descriptor.frame = window.frame;
            m_descriptors << descriptor;
        }
        // The rates count xtermCount captures per round, so a missing window would make them too
        // high.
        return m_descriptors.size() == xtermCount;
    }

    WindowThumbnailCaptureCache &cache() { return *m_cache; }
    X11ScreenCapture &capture() { return *m_x11.capture; }
    const QList<WindowDescriptor> &descriptors() const { return m_descriptors; }
    const QList<Platform::ShareableWindow> &listed() const { return m_listed; }

private:
    X11TestDesktop m_desktop;
    // Declared before the capture system and the cache, which use it, so it is destroyed after
    // them.
    QtScheduler m_scheduler;
    BenchCapture m_x11;
    std::shared_ptr<WindowThumbnailSystemCapture> m_system;
    std::unique_ptr<WindowThumbnailCaptureCache> m_cache;
    QList<std::uint32_t> m_windows;
    QList<Platform::ShareableWindow> m_listed;
    QList<WindowDescriptor> m_descriptors;
};

// Wall time of one iteration, kept per benchmark for the ratio.
// The machine is shared: the median iteration gives the rate, the mean is kept beside it (it
// includes the listing the catalog makes every 0.35 s).
struct WallTimes {
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    std::vector<double> samples;
    // Adds the seconds since started but does not move it; the caller sets started anew before
    // each round.
    void lap(benchmark::State &)
    {
        const auto now = std::chrono::steady_clock::now();
        samples.push_back(std::chrono::duration<double>(now - started).count());
    }
    // Turns the samples into rates for main and a counter for the benchmark. It sorts them in
    // place, so their order in time is lost and it belongs after the last lap.
    void record(benchmark::State &state, const std::string &name)
    {
        // Without samples no rate is stored, and main prints n/a for it.
        if (samples.empty())
            return;
        double total = 0;
        for (const double sample : samples)
            total += sample;
        std::sort(samples.begin(), samples.end());
        // With 60 samples this is index 30, the upper of the two middle ones.
        const double median = samples[samples.size() / 2];
        // Six captures in a median round of 0.05 s give 120 per second.
        rates()[name] = xtermCount / median;
        // All captures over all the time, so a few slow rounds lower this rate while they hardly
        // move the median.
        rates()[name + "_mean"] = double(samples.size()) * xtermCount / total;
        state.counters["captures/s"] = xtermCount / median;
    }
};

// One round of thumbnails of every xterm through the cache (all misses); false when one failed.
bool cacheRound(ThumbnailDesktop &desktop)
{
    desktop.cache().invalidateAll();
    const auto results = await(desktop.cache().captureResults(desktop.descriptors(), box, scale));
    int images = 0;
    // A wait that gave nothing counts as an empty list, so the round fails with 0 images.
    for (const auto &result : results.value_or(WindowThumbnailCaptureCache::Results{}))
        images += result.isImage();
    return images == xtermCount;
}

// The same stills straight from the capture, one after another, with the same configuration.
bool rawRound(ThumbnailDesktop &desktop)
{
    for (const auto &window : desktop.listed()) {
        // Worked out from each window's own frame, as the stills are to fit the same box as the
        // cache's thumbnails.
        const Size points = *ThumbnailSizing::targetSize(window.frame.size, box);
        auto image = await(desktop.capture().captureImage(
            Platform::ContentFilter::desktopIndependentWindow(window, scale),
            ScreenCaptureStillConfiguration::makeWindowPreview(int(points.width * scale), int(points.height * scale)),
            Platform::CapturePriority::utility, {}));
        if (!image || !*image)
            return false;
    }
    return true;
}

// Raw and cache rounds alternate, so both see the same load on a shared machine.
void BM_XtermCacheAgainstRawStills(benchmark::State &state)
{
    auto *desktop = ThumbnailDesktop::instance();
    if (!desktop) {
        state.SkipWithError("no X test desktop (needs Xvfb, openbox, xterm)");
        return;
    }
    WallTimes raw, cache;
    for (auto _ : state) {
        // Set here because a WallTimes starts its clock when it is made, which for the cache would
        // count the raw round too.
        raw.started = std::chrono::steady_clock::now();
        const bool rawDone = rawRound(*desktop);
        raw.lap(state);
        cache.started = std::chrono::steady_clock::now();
        const bool cacheDone = cacheRound(*desktop);
        cache.lap(state);
        // The reported time is one raw and one cache round together; the two are told apart only
        // by the counters below.
        state.SetIterationTime(raw.samples.back() + cache.samples.back());
        // Leaves before anything is recorded, so a run with a failed still gives no rate at all
        // instead of one from incomplete rounds.
        if (!rawDone || !cacheDone) {
            state.SkipWithError("a still failed");
            return;
        }
    }
    raw.record(state, "raw_xterm");
    // Both records write the same counter, so it is copied before the next one replaces it, and
    // erased at the end.
    state.counters["raw/s"] = state.counters["captures/s"];
    cache.record(state, "cache_xterm");
    state.counters["cache/s"] = state.counters["captures/s"];
    state.counters.erase("captures/s");
}
BENCHMARK(BM_XtermCacheAgainstRawStills)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(60);

} // namespace

int main(int argc, char **argv)
{
    // Takes the library's own flags out of the arguments; whatever is left is unknown and ends the
    // program.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("\nSame run:\n");
    const auto &values = rates();
    // The suffixes under which record() stores its two rates: none for the median, _mean for the
    // mean.
    for (const char *kind : {"", "_mean"}) {
        const auto cache = values.find(std::string("cache_xterm") + kind);
        const auto raw = values.find(std::string("raw_xterm") + kind);
        const char *label = *kind ? "mean" : "median";
        // A rate is missing when its benchmark was filtered out or skipped; the last test keeps
        // the division below from a zero.
        if (cache == values.end() || raw == values.end() || raw->second <= 0) {
            std::printf("xterm thumbnails through the cache vs raw stills (%s): n/a\n", label);
            continue;
        }
        // Rates, not times, so higher is better: 90 per second through the cache against 100 raw
        // gives 0.90, which meets the target.
        const double ratio = cache->second / raw->second;
        std::printf("xterm thumbnails through the cache vs raw stills (%s): %.1f/s / %.1f/s = %.2f", label,
                    cache->second, raw->second, ratio);
        // Only the median is held to the target; the mean is printed for comparison.
        if (!*kind)
            std::printf(" (target >= 0.8: %s)", ratio >= 0.8 ? "met" : "missed");
        std::printf("\n");
    }
    // Present only if the bounds benchmark was among those run.
    if (const auto held = values.find("held_over_estimate"); held != values.end())
        std::printf("bytes the cached images hold / estimated cost: %.3f\n", held->second);
    return 0;
}
