/*
 * Checks how window thumbnails are captured, shared, kept and dropped, all on virtual time. The
 * first group drives the cache directly with a scripted capture; the last one goes through the
 * window service with a simulated desktop. A request is started with into(), which fills an
 * optional once the request ends, so the scheduler has to run before the result is read. Captures
 * pass through a coordinator shared with animations, which can make a request end deferred instead
 * of with an image.
 */
#include "App/ThumbnailCaptureCacheFactory.h"
#include "Core/Capture/ScreenCaptureActivityCoordinator.h"
#include "Core/Capture/ScreenRecordingAccess.h"
#include "Core/Windows/WindowThumbnailCaptureCache.h"
#include "Core/Windows/WindowTransitionFixture.h"
#include "Platform/Sim/SimScreenCapture.h"
#include "Shared/Completion.h"
#include "Shared/VirtualScheduler.h"
#include "support/AwaitTask.h"

#include <gtest/gtest.h>

#include <limits>

using namespace Vorazar;
using Result = WindowThumbnailCaptureResult;
using Kind = WindowThumbnailCaptureResult::Kind;

namespace {

// A capture on virtual time: each call is logged and answers after the latency with an image
// whose colour tells the calls apart.
struct ScriptedCapture {
    // Needed as soon as latency is above zero, because the capture then sleeps on it.
    VirtualScheduler *scheduler = nullptr;
    double latency = 0;
    bool unavailable = false;
    int calls = 0;
    QList<double> scales;
};

QCoro::Task<std::optional<QImage>> scriptedCapture(ScriptedCapture *script, std::uint32_t, std::int32_t, Size size,
                                                   double scale)
{
    // The number is taken before the sleep: other captures may raise the counter meanwhile, and
    // the colour must belong to this call.
    const int call = ++script->calls;
    script->scales << scale;
    if (script->latency > 0)
        co_await script->scheduler->sleep(script->latency);
    // Read after the sleep, so a change of the flag during the latency still counts for this call.
    if (script->unavailable)
        co_return std::nullopt;
    // Keeps each side between 1 and 1000 pixels. A size of 1e300 would not fit an int, and an
    // image of zero width would be null.
    QImage image(int(std::clamp(size.width, 1.0, 1000.0)), int(std::clamp(size.height, 1.0, 1000.0)),
                 QImage::Format_ARGB32_Premultiplied);
    // The hue moves 40 degrees for each call, so nine calls in a row differ; the tenth has the
    // colour of the first again.
    image.fill(QColor::fromHsv((call * 40) % 360, 200, 200));
    co_return image;
}

QCoro::Task<> nothingToPrepare() { co_return; }

QCoro::Task<int> heldAnimation(VirtualScheduler *scheduler, double seconds)
{
    co_await scheduler->sleep(seconds);
    co_return 0;
}

// The id is made from both numbers, and the results are looked up by it. The default frame is
// larger than the box the tests ask for.
WindowDescriptor descriptor(std::uint32_t windowID, Rect frame = {0, 0, 800, 600}, std::int32_t pid = 40)
{
    WindowDescriptor window;
    window.id = WindowDescriptor::identifier(pid, windowID);
    window.processIdentifier = pid;
    window.frame = frame;
    window.windowID = windowID;
    return window;
}

const Size box{194, 132};

// The order of the members matters. The cache is made in a member initializer that uses the
// scheduler, the script and the coordinator, so these come first; being destroyed in reverse
// order, they also outlive it.
class ThumbnailCacheTest : public ::testing::Test {
protected:
    VirtualScheduler scheduler;
    ScriptedCapture script{&scheduler};
    std::shared_ptr<ScreenCaptureActivityCoordinator> coordinator =
        std::make_shared<ScreenCaptureActivityCoordinator>(scheduler);
    std::unique_ptr<WindowThumbnailCaptureCache> owned = make({});
    // A plain view of the owned cache. A test that replaces the owned one must set this again
    // before using the helpers below.
    WindowThumbnailCaptureCache *cache = owned.get();

    std::unique_ptr<WindowThumbnailCaptureCache> make(WindowThumbnailCaptureCache::Configuration configuration)
    {
        return std::make_unique<WindowThumbnailCaptureCache>(
            [this](std::uint32_t id, std::int32_t pid, Size size, double scale) {
                return scriptedCapture(&script, id, pid, size, scale);
            },
            &nothingToPrepare, coordinator, scheduler, configuration);
    }

    // Runs one request to its end. The call to value() throws if the request is still open when
    // the scheduler has nothing left to do.
    WindowThumbnailCaptureCache::Results request(QList<WindowDescriptor> windows, double scale = 2, Size maximum = box)
    {
        std::optional<WindowThumbnailCaptureCache::Results> out;
        into(cache->captureResults(std::move(windows), maximum, scale), &out);
        scheduler.runUntilIdle();
        return out.value();
    }

    // A window missing from the results reads as unavailable here, so this helper cannot tell the
    // two apart.
    Result one(const WindowDescriptor &window, Size maximum = box)
    {
        return request({window}, 2, maximum).value(window.id, Result::unavailable());
    }
};

TEST_F(ThumbnailCacheTest, RequestsOfOneKeyShareOneCaptureStoredOnce)
{
    // The latency keeps the first capture open while the second request arrives. Without it the
    // second could be served from the stored image, and sharing would go untested.
    script.latency = 0.1;
    const auto window = descriptor(7);
    std::optional<WindowThumbnailCaptureCache::Results> first, second;
    // The same window twice in one request is one key, and so one capture and one result.
    into(cache->captureResults({window, window}, box, 2), &first);
    into(cache->captureResults({window}, box, 2), &second);
    scheduler.runUntilIdle();
    EXPECT_EQ(script.calls, 1);
    EXPECT_EQ(first->size(), 1);
    ASSERT_TRUE(first->value(window.id).isImage());
    EXPECT_EQ(first->value(window.id), second->value(window.id));
    EXPECT_EQ(cache->entryCount(), 1u);
    EXPECT_EQ(cache->inflightCount(), 0u);
    EXPECT_EQ(script.scales, QList<double>{2});
}

TEST_F(ThumbnailCacheTest, FreshImagesAreReusedAndOlderOnesStandIn)
{
    const auto window = descriptor(7);
    const Result stored = one(window);
    ASSERT_TRUE(stored.isImage());

    // At an age of one second the image still counts as fresh, so no second capture is made.
    scheduler.advance(1.0);
    EXPECT_EQ(one(window), stored);
    EXPECT_EQ(script.calls, 1);

    scheduler.advance(0.6); // 1.6 s old: captured again
    const Result recaptured = one(window);
    EXPECT_EQ(script.calls, 2);
    EXPECT_TRUE(recaptured.isImage());
    // The first call has hue 40 and the second 80, so different images prove that the new one was
    // handed out.
    EXPECT_NE(recaptured, stored);

    // A new size of the same window: cached images of any size stand in, not only the exact key.
    const Size larger{388, 264};
    EXPECT_EQ(cache->cachedSnapshots({window}, larger, 2).value(window.id), *recaptured.image());
    script.unavailable = true;
    EXPECT_EQ(one(window, larger), recaptured) << "the older image stays when the new capture is unavailable";
    script.unavailable = false;
    // The smaller image is still fresh, as no time has passed since it was captured, but it does
    // not satisfy a request for the larger size: a new capture runs and is stored beside it, which
    // makes two entries.
    const Result larger2 = one(window, larger);
    EXPECT_NE(larger2, recaptured);
    EXPECT_EQ(cache->entryCount(), 2u);
}

TEST_F(ThumbnailCacheTest, InvalidationDuringACaptureDefersAndStoresNothing)
{
    const auto window = descriptor(7);
    ASSERT_TRUE(one(window).isImage());
    // Makes the stored image too old to be reused, so the first round below really captures.
    scheduler.advance(2);
    script.latency = 0.5;
    // The first round starts with the older image in the cache. It ends with the cache empty,
    // which is how the second round begins.
    for (const bool all : {false, true}) {
        SCOPED_TRACE(all);
        std::optional<WindowThumbnailCaptureCache::Results> out;
        into(cache->captureResults({window}, box, 2), &out);
        // 0.1 of the 0.5 seconds: the capture is under way when the invalidation comes.
        scheduler.advance(0.1);
        if (all)
            cache->invalidateAll();
        else
            cache->invalidate({7});
        scheduler.runUntilIdle();
        EXPECT_EQ(out->value(window.id).kind(), Kind::deferred) << "even with an older image at hand";
        // Neither the older image nor the one captured across the invalidation is left.
        EXPECT_EQ(cache->entryCount(), 0u);
        EXPECT_EQ(cache->cacheCost(), 0);
    }
    cache->invalidate({}); // nothing
}

// A request keeps the cache, not the clock it reads: once its owner closes it (and the clock
// goes), a capture answered later ends the request deferred, storing nothing.
TEST_F(ThumbnailCacheTest, ACaptureAnsweredAfterTheOwnerClosedTheCacheEndsDeferred)
{
    auto ownerClock = std::make_unique<VirtualScheduler>(50.0);
    Completion<std::optional<QImage>> answer;
    auto closing = std::make_shared<WindowThumbnailCaptureCache>(
        [answer](std::uint32_t, std::int32_t, Size, double) -> QCoro::Task<std::optional<QImage>> {
            co_return co_await Completion<std::optional<QImage>>(answer);
        },
        &nothingToPrepare, coordinator, *ownerClock, WindowThumbnailCaptureCache::Configuration{});
    const auto window = descriptor(9);
    auto out = std::make_shared<std::optional<WindowThumbnailCaptureCache::Results>>();
    into(closing->captureResults({window}, box, 2), out);
    scheduler.runUntilIdle();
    // The request has to be waiting for its answer here, or closing would come too late to matter.
    ASSERT_FALSE(out->has_value());

    // Closing comes before the clock is destroyed, because the cache was built on that clock. The
    // answer arrives only after both.
    closing->close();
    ownerClock.reset();
    QImage image(10, 10, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::red);
    answer.resolve(image);
    scheduler.runUntilIdle();
    ASSERT_TRUE(out->has_value());
    EXPECT_EQ((*out)->value(window.id).kind(), Kind::deferred);
    EXPECT_EQ(closing->entryCount(), 0u);
}

TEST_F(ThumbnailCacheTest, WindowsThatTakeNoPart)
{
    // The descriptor keeps its id, so its result can still be looked up, but has no window number
    // to capture by.
    auto unnumbered = descriptor(7);
    unnumbered.windowID.reset();
    const auto empty = descriptor(8, {0, 0, 0, 600});
    const auto fine = descriptor(9);
    std::optional<WindowThumbnailCaptureCache::Images> images;
    // Asking for images leaves out windows that have none. Asking for results, as one() does,
    // gives them a kind that says why.
    into(cache->snapshots({unnumbered, empty, fine}, box, 2), &images);
    scheduler.runUntilIdle();
    EXPECT_EQ(images->keys(), QList<QString>{fine.id});
    EXPECT_EQ(one(unnumbered).kind(), Kind::unavailable);
    // A box without area gives no usable size, even for a window that already has an image stored.
    EXPECT_EQ(one(fine, {0, 0}).kind(), Kind::unavailable);
    EXPECT_EQ(cache->cachedSnapshots({unnumbered, empty, fine}, box, 2).keys(), QList<QString>{fine.id});
    EXPECT_TRUE(request({}).isEmpty());
    // The single call is the one for the good window in the first request; the later lookup of it
    // is answered from the cache.
    EXPECT_EQ(script.calls, 1);
}

TEST_F(ThumbnailCacheTest, TheSeventyThirdEvictsTheLeastRecentlyUsed)
{
    QList<WindowDescriptor> windows;
    for (std::uint32_t id = 1; id <= 73; ++id)
        windows << descriptor(id);
    // The steps of 0.01 seconds give each image its own time of use. All 72 take 0.72 seconds, so
    // none is too old by the end.
    for (int i = 0; i < 72; ++i) {
        ASSERT_TRUE(one(windows[i]).isImage());
        scheduler.advance(0.01);
    }
    // Looked at through the cached path: counts as just used, so window 2 is now the oldest.
    EXPECT_EQ(cache->cachedSnapshots({windows[0]}, box, 2, std::numeric_limits<double>::infinity()).size(), 1);
    // The 73rd image needs a place, and window 2 has to give up its own.
    ASSERT_TRUE(one(windows[72]).isImage());
    EXPECT_EQ(cache->entryCount(), 72u);
    // The generous age limit rules out age as the reason for a miss, so the empty answer for
    // window 2 means that it was evicted.
    EXPECT_EQ(cache->cachedSnapshots({windows[0]}, box, 2, 100).size(), 1);
    EXPECT_TRUE(cache->cachedSnapshots({windows[1]}, box, 2, 100).isEmpty());
}

TEST_F(ThumbnailCacheTest, CostLimitAllowsExactlyTheMaximum)
{
    // The frame is as large as the box, so the size captured is the one in the key below. Its cost
    // is 388 x 264 pixels at 4 bytes, 409,728.
    const auto window = descriptor(1, {0, 0, 194, 132});
    const auto key = WindowThumbnailCaptureCache::makeKey(1, 40, Size{194, 132}, 2).value();
    const std::int64_t cost = WindowThumbnailCaptureCache::estimatedByteCost(key);
    owned = make({.maximumCacheCost = 2 * cost});
    // Replacing the owned cache destroyed the one this pointed to.
    cache = owned.get();
    ASSERT_TRUE(one(window).isImage());
    ASSERT_TRUE(one(descriptor(2, {0, 0, 194, 132})).isImage());
    EXPECT_EQ(cache->entryCount(), 2u);
    EXPECT_EQ(cache->cacheCost(), 2 * cost);
    // Two images fill the limit exactly and both stay. A third would make it three times the cost,
    // so one has to go.
    ASSERT_TRUE(one(descriptor(3, {0, 0, 194, 132})).isImage());
    EXPECT_EQ(cache->entryCount(), 2u);
    EXPECT_EQ(cache->cacheCost(), 2 * cost);
}

TEST_F(ThumbnailCacheTest, CachedSnapshotsAgeLimit)
{
    const auto window = descriptor(7);
    ASSERT_TRUE(one(window).isImage());
    struct Case {
        double age;
        std::optional<double> maximumAge;
        bool found;
    };
    // Ages must not decrease from case to case, as the clock moves on by the difference. No limit
    // given means 1.5 seconds, with 1.5 itself still accepted; a limit that is not a number finds
    // nothing.
    const Case cases[] = {
        {0, -5, true}, // -5 is 0: an image of this instant qualifies
        {0.001, -5, false},
        {1.5, std::nullopt, true},
        {1.6, std::nullopt, false},
        {1000, std::numeric_limits<double>::infinity(), true},
        {1000, std::numeric_limits<double>::quiet_NaN(), false},
    };
    double elapsed = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.age);
        scheduler.advance(c.age - elapsed);
        elapsed = c.age;
        EXPECT_EQ(cache->cachedSnapshots({window}, box, 2, c.maximumAge).contains(window.id), c.found);
    }
    // Looking up cached images starts no capture, even when nothing is found.
    EXPECT_EQ(script.calls, 1);
}

TEST(ThumbnailCacheKeyTest, RoundingBucketsAndCost)
{
    struct Case {
        Size target;
        double scale;
        std::int64_t width, height, bucket, cost;
    };
    constexpr std::int64_t saturated = std::numeric_limits<std::int64_t>::max();
    // Sides are rounded to whole points, halves upwards, and are at least 1: 2.5 x 3.5 becomes 3 x
    // 4. The scale is kept in hundredths, so 2.004 and 1.996 share bucket 200, and a scale of 0.5
    // or one that is not a number counts as 100. The cost is 4 bytes for each scaled pixel, 3 x 4
    // x 4 = 48. Enormous sides stop at 2 to the power of 62, and a product too large for 64 bits
    // stops at the maximum.
    const Case cases[] = {
        {{194, 132}, 2, 194, 132, 200, 409'728},
        {{194, 132}, 2.004, 194, 132, 200, 409'728},
        {{194, 132}, 1.996, 194, 132, 200, 409'728},
        {{194, 132}, 0.5, 194, 132, 100, 102'432},
        {{194, 121.25}, 1, 194, 121, 100, 93'896},
        {{0.4, 0.5}, 1, 1, 1, 100, 4},
        {{2.5, 3.5}, 1, 3, 4, 100, 48},
        {{1e300, 10}, 1, 4611686018427387904, 10, 100, saturated},
        {{100, 100}, std::numeric_limits<double>::quiet_NaN(), 100, 100, 100, 40'000},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.scale);
        const auto key = WindowThumbnailCaptureCache::makeKey(3, 4, c.target, c.scale).value();
        EXPECT_EQ(key.width, c.width);
        EXPECT_EQ(key.height, c.height);
        EXPECT_EQ(key.scaleBucket, c.bucket);
        EXPECT_EQ(WindowThumbnailCaptureCache::estimatedByteCost(key), c.cost);
    }
    // Without a target size there is no key.
    EXPECT_FALSE(WindowThumbnailCaptureCache::makeKey(3, 4, std::nullopt, 2));
}

TEST_F(ThumbnailCacheTest, ASaturatedCostStaysSaturatedAndIsPrunedAway)
{
    // The cost is estimated from the key and not from the image, which the script limits to 1000
    // pixels a side. The caller still gets the image although it is not kept.
    const auto huge = descriptor(5, {0, 0, 1e300, 1e300});
    ASSERT_TRUE(one(huge, {1e300, 1e300}).isImage());
    EXPECT_EQ(cache->entryCount(), 0u) << "a cost over the limit is evicted at once";
    // Taking the saturated cost out again must bring the sum back to exactly zero.
    EXPECT_EQ(cache->cacheCost(), 0);
}

TEST_F(ThumbnailCacheTest, LongAnimationCaptureDefersWithoutCapturing)
{
    // The animation has to hold the coordinator before the request comes. Its 3 seconds are longer
    // than the one second a request waits.
    coordinator->performAnimationCapture([this] { return heldAnimation(&scheduler, 3); });
    std::optional<Result> result;
    const double asked = scheduler.now();
    into(cache->snapshotResult(descriptor(7), box, 2), &result);
    // Goes from event to event and stops at the result. Running until idle would carry the clock
    // on to the end of the animation and spoil the measured second.
    while (!result && scheduler.advanceToNextEvent()) {}
    ASSERT_TRUE(result);
    EXPECT_EQ(result->kind(), Kind::deferred);
    EXPECT_NEAR(scheduler.now() - asked, 1.0, 1e-6);
    EXPECT_EQ(script.calls, 0);
    // Lets the animation end while the scheduler it sleeps on still exists.
    scheduler.runUntilIdle();
}

TEST_F(ThumbnailCacheTest, AnimationStartingWhileQueuedForAPermitDefers)
{
    script.latency = 0.5;
    std::optional<WindowThumbnailCaptureCache::Results> out;
    QList<WindowDescriptor> windows;
    for (std::uint32_t id = 1; id <= 4; ++id)
        windows << descriptor(id);
    into(cache->captureResults(windows, box, 2), &out);
    // Three captures start at once, before the scheduler runs; the fourth window waits for a
    // permit.
    EXPECT_EQ(script.calls, 3);
    // The three running captures are allowed to finish and give images. The fourth ends deferred
    // without a call, since the animation lasts longer than its wait.
    coordinator->performAnimationCapture([this] { return heldAnimation(&scheduler, 2); });
    scheduler.runUntilIdle();
    EXPECT_EQ(script.calls, 3);
    EXPECT_EQ(out->value(windows[3].id).kind(), Kind::deferred);
    EXPECT_EQ(out->value(windows[0].id).kind(), Kind::image);
}

// --- Through the window service, with the application's capture over the Sim ------------------

class WindowServiceThumbnailTest : public Testing::WindowTransitionFixture {
protected:
    SimScreenCapture capture{desktop, &scheduler};
    std::shared_ptr<ScreenCaptureActivityCoordinator> coordinator =
        std::make_shared<ScreenCaptureActivityCoordinator>(scheduler);
    // Access is always granted, and the last callable passes the answer on before it returns, so
    // no request waits for it.
    std::shared_ptr<ScreenRecordingAccess> access = std::make_shared<ScreenRecordingAccess>(
        [] { return true; }, [this] { return scheduler.now(); }, [](auto read, auto done) { done(read()); });

    WindowManagerService &thumbnailService()
    {
        return service({.thumbnailCaptureCache = makeThumbnailCaptureCache(capture, desktop.windowServer(), nullptr,
                                                                           coordinator, access, scheduler)});
    }

    // Counts the calls that took a still image and leaves other kinds of capture out.
    int stills() const
    {
        int count = 0;
        for (const auto &call : capture.calls())
            count += call.kind == SimCaptureCall::Kind::image;
        return count;
    }
};

TEST_F(WindowServiceThumbnailTest, PlacingAWindowDropsItsThumbnail)
{
    SimApplication &editor = addApplication("editor");
    SimWindow &window = editor.addWindow({.title = "Doc", .frame = {100, 100, 800, 600}});
    desktop.activate(editor);
    WindowManagerService &s = thumbnailService();
    const QList<WindowDescriptor> windows = s.allWindows(true, false);
    ASSERT_EQ(windows.size(), 1);

    // The outer optional says that the request has ended, the inner one whether it gave an image.
    std::optional<std::optional<QImage>> image;
    into(s.snapshot(windows.first(), box), &image);
    scheduler.runUntilIdle();
    ASSERT_TRUE(image.value());
    // 800 x 600 in 194 x 132 is 176 x 132 points, at scale 2.
    EXPECT_EQ(image.value()->size(), QSize(352, 264));
    EXPECT_EQ(stills(), 1);
    EXPECT_EQ(s.cachedSnapshots(windows, box, std::nullopt).size(), 1);

    CompletionLog done;
    ASSERT_TRUE(s.perform(WindowAction::leftHalf, WindowTransitionFallbackMode::immediateAX, completion(done)));
    scheduler.runUntilIdle();
    // With no limit on age, an empty answer means that the placement dropped the image, not that
    // it grew old.
    EXPECT_TRUE(s.cachedSnapshots(windows, box, std::numeric_limits<double>::infinity()).isEmpty());

    std::optional<WindowThumbnailCaptureResult> again;
    into(s.snapshotResult(windows.first(), box), &again);
    scheduler.runUntilIdle();
    EXPECT_TRUE(again->isImage());
    EXPECT_EQ(stills(), 2);

    // A minimized window is listed and captured by its own still; a closed one is unavailable.
    window.close();
    // Puts the last image past the 1.5 seconds, so the next request tries to capture the closed
    // window.
    scheduler.advance(2);
    std::optional<WindowThumbnailCaptureResult> closed;
    into(s.snapshotResult(windows.first(), box), &closed);
    scheduler.runUntilIdle();
    EXPECT_EQ(closed->kind(), Kind::image) << "an older image stands in for an unavailable capture";
    // Removes the image that stood in, so the failed capture now shows in the result.
    s.thumbnailCaptureCache().invalidateAll();
    into(s.snapshotResult(windows.first(), box), &closed);
    scheduler.runUntilIdle();
    EXPECT_EQ(closed->kind(), Kind::unavailable);
}

} // namespace
