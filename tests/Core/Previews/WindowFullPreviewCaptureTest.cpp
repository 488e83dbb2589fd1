/*
 * Tests the capture of full-size window previews: the size asked for, the resolution accepted, the
 * sharing of running captures and the cache of recent images. A snapshot is answered from the
 * cache if it can be; otherwise it waits its turn at the coordinator and asks PendingCaptures,
 * which holds the request until the test resolves it. Resolving resumes the waiting callers
 * directly, so results can be checked on the next line. The virtual clock decides the age of
 * cached images and the limit on waiting.
 */
#include "Core/Capture/ScreenCaptureActivityCoordinator.h"
#include "Core/Previews/WindowFullPreviewCapture.h"
#include "PreviewTestSupport.h"
#include "Shared/VirtualScheduler.h"
#include "support/NumericValues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Vorazar;
using namespace Vorazar::PreviewTest;

namespace {

// The order of the members matters: make() reads captures, coordinator and maximumCost, so capture
// has to be declared after them. It is also destroyed first, before captures resolves any requests
// still open.
class WindowFullPreviewCaptureTest : public ::testing::Test {
protected:
    VirtualScheduler scheduler{100.0};
    std::shared_ptr<ScreenCaptureActivityCoordinator> coordinator =
        std::make_shared<ScreenCaptureActivityCoordinator>(scheduler);
    PendingCaptures captures;
    std::int64_t maximumCost = WindowFullPreviewCapture::defaultMaximumCacheCost;
    std::unique_ptr<WindowFullPreviewCapture> capture = make();

    // The cost limit is passed on at construction, so a test that changes maximumCost must call
    // this again. The new object starts with an empty cache.
    std::unique_ptr<WindowFullPreviewCapture> make()
    {
        return std::make_unique<WindowFullPreviewCapture>(captures.function(), coordinator,
                                                          WindowFullPreviewCapture::defaultMaximumCacheEntries,
                                                          maximumCost, [this] { return scheduler.now(); });
    }

    // Snapshots the window at 200 x 100 points, scale 2; the capture answers with exactly its pixels.
    std::optional<QImage> snapshotNow(const WindowDescriptor &w, Size size = {200, 100})
    {
        // The outer optional says whether the snapshot has finished, the inner one whether it gave
        // an image.
        std::optional<std::optional<QImage>> out;
        into(capture->snapshot(w, size, 2), &out);
        // A cached or refused request has finished already and has nothing to answer. If one is
        // neither finished nor capturing, value() below throws and the test fails instead of
        // passing quietly.
        if (!out && !captures.calls.isEmpty())
            captures.answerFully(captures.calls.size() - 1);
        return out.value();
    }
};

TEST_F(WindowFullPreviewCaptureTest, BoundedSizeKeepsTheBudgetAndTheAspect)
{
    struct Case {
        const char *name;
        Size size;
        double scale;
        std::optional<Size> expected;
    };
    // Sizes are cut to whole pixels and turned back into points, so scale 2 can give halves. 4000
    // x 3000 at 2 is 8000 x 6000 pixels and becomes 4729 x 3547, which is 2364.5 x 1773.5 points
    // at nearly the same aspect. 10.75 points are 21.5 pixels, floored to 21, hence 10.5. A side
    // that would floor to 0 is raised to 1 pixel.
    const Case cases[] = {
        {"within budget", {1000, 800}, 2, Size{1000, 800}},
        {"over budget", {4000, 3000}, 2, Size{2364.5, 1773.5}},
        {"scale below 1 counts as 1", {1000, 800}, 0.5, Size{1000, 800}},
        {"fractional points floor to pixels", {10.75, 3.3}, 2, Size{10.5, 3}},
        {"tiny keeps one pixel", {0.1, 0.1}, 1, Size{1, 1}},
        {"zero width", {0, 800}, 2, std::nullopt},
        {"negative height", {1000, -1}, 2, std::nullopt},
        {"infinite", {infinite, 800}, 2, std::nullopt},
        {"NaN", {notANumber, 800}, 2, std::nullopt},
        {"zero scale", {1000, 800}, 0, std::nullopt},
        {"infinite scale", {1000, 800}, infinite, std::nullopt},
        {"pixels overflow", {1e300, 1e300}, 2, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WindowFullPreviewCapture::boundedSize(c.size, c.scale), c.expected);
    }
    const auto huge = WindowFullPreviewCapture::boundedSize({100000, 1}, 1).value();
    // At scale 1 points equal pixels, so the product can be compared with the budget directly.
    EXPECT_LE(huge.width * huge.height, WindowFullPreviewCapture::pixelBudget);
}

TEST_F(WindowFullPreviewCaptureTest, OnePixelShortPassesTwoFailAndAreNotKept)
{
    const Size box{200, 100};
    // The box at scale 2 needs 400 x 200 pixels, which this image has exactly.
    EXPECT_TRUE(WindowFullPreviewCapture::hasSufficientResolution(pixels(400, 200, 2), box, 2));
    // Images that claim the box's 200 points of width with a pixel or two less.
    const QImage oneShort = pixels(399, 199, 399 / 200.0);
    // 398 pixels at a ratio of 1.99 still report 200 points, so only the pixel count can give the
    // shortfall away.
    const QImage twoShort = pixels(398, 198, 398 / 200.0);
    EXPECT_TRUE(WindowFullPreviewCapture::hasSufficientResolution(oneShort, box, 2));
    EXPECT_FALSE(WindowFullPreviewCapture::hasSufficientResolution(twoShort, box, 2));
    EXPECT_FALSE(WindowFullPreviewCapture::hasSufficientResolution(pixels(200, 100, 1), box, 2))
        << "the points of the box at one pixel each";
    EXPECT_TRUE(WindowFullPreviewCapture::hasSufficientResolution(pixels(200, 50, 1), box, 1))
        << "aspect-fit within the box";
    EXPECT_FALSE(WindowFullPreviewCapture::hasSufficientResolution(QImage(), box, 2));
    // The image has pixels enough; the empty box alone causes the refusal.
    EXPECT_FALSE(WindowFullPreviewCapture::hasSufficientResolution(pixels(400, 200, 2), {0, 100}, 2));

    const auto w = window("w", 10, 7);
    std::optional<std::optional<QImage>> out;
    into(capture->snapshot(w, box, 2), &out);
    // The resolution check also applies to what a capture returns: the caller gets nothing, and
    // the cache stays empty so that the next request captures again.
    captures.calls[0].answer.resolve(twoShort);
    ASSERT_TRUE(out);
    EXPECT_FALSE(*out);
    EXPECT_EQ(capture->retainedCount(), 0u);
    EXPECT_FALSE(capture->isCapturing());

    out.reset();
    into(capture->snapshot(w, box, 2), &out);
    captures.calls[1].answer.resolve(oneShort);
    ASSERT_TRUE(out && *out);
    EXPECT_EQ(capture->retainedCount(), 1u);
}

// The second caller for window a joins the running capture, while the caller for b waits behind
// it. Answering the first request therefore finishes two callers and starts b's capture within the
// same call.
TEST_F(WindowFullPreviewCaptureTest, CallersShareOneCaptureAndQueueBehindIt)
{
    const auto a = window("a", 10, 1);
    const auto b = window("b", 10, 2);
    std::optional<std::optional<QImage>> first, second, other;
    into(capture->snapshot(a, {200, 100}, 2), &first);
    into(capture->snapshot(a, {200, 100}, 2), &second);
    into(capture->snapshot(b, {200, 100}, 2), &other);
    ASSERT_EQ(captures.calls.size(), 1) << "one capture at a time";

    captures.answerFully(0);
    ASSERT_TRUE(first && second);
    ASSERT_TRUE(*first && *second);
    EXPECT_EQ(**first, **second);
    ASSERT_EQ(captures.calls.size(), 2) << "the other window's caller starts its own";
    EXPECT_EQ(captures.calls.at(1).windowID, 2u);
    EXPECT_FALSE(other);
    captures.answerFully(1);
    ASSERT_TRUE(other && *other);
}

// One window has one cache entry, found only by the exact size and scale it was requested with. A
// new size overwrites it, even if the old image is still fresh.
TEST_F(WindowFullPreviewCaptureTest, RetainsOneImagePerWindowForTwoSeconds)
{
    const auto w = window("w", 10, 1);
    ASSERT_TRUE(snapshotNow(w, {200, 100}));
    EXPECT_TRUE(capture->cachedSnapshot(w, {200, 100}, 2));
    EXPECT_FALSE(capture->cachedSnapshot(w, {200, 100}, 1)) << "exactly this request";
    EXPECT_TRUE(snapshotNow(w, {200, 100}));
    EXPECT_EQ(captures.calls.size(), 1) << "a repeated request is served at once";

    ASSERT_TRUE(snapshotNow(w, {300, 100}));
    EXPECT_EQ(capture->retainedCount(), 1u) << "the newer size replaces the older";
    EXPECT_FALSE(capture->cachedSnapshot(w, {200, 100}, 2));

    // No time has passed since the 300 x 100 image was taken, so its age is now exactly 2 s. The
    // limit is inclusive, and only the next 0.01 s makes it too old.
    scheduler.advance(2.0);
    EXPECT_TRUE(capture->cachedSnapshot(w, {300, 100}, 2)) << "two seconds is still young";
    scheduler.advance(0.01);
    EXPECT_FALSE(capture->cachedSnapshot(w, {300, 100}, 2));
}

TEST_F(WindowFullPreviewCaptureTest, TheNinthImageEvictsTheLeastRecentlyUsed)
{
    for (std::uint32_t n = 1; n <= 8; ++n)
        ASSERT_TRUE(snapshotNow(window(QString::number(n), 10, n)));
    // A cache hit counts as use. Without it window 1 would be the oldest; with it, window 2 is the
    // one that makes room for the ninth.
    ASSERT_TRUE(capture->cachedSnapshot(window("1", 10, 1), {200, 100}, 2)) << "now the most recently used";
    ASSERT_TRUE(snapshotNow(window("9", 10, 9)));
    EXPECT_EQ(capture->retainedCount(), 8u);
    EXPECT_FALSE(capture->cachedSnapshot(window("2", 10, 2), {200, 100}, 2));
    EXPECT_TRUE(capture->cachedSnapshot(window("1", 10, 1), {200, 100}, 2));
    EXPECT_TRUE(capture->cachedSnapshot(window("9", 10, 9), {200, 100}, 2));
}

TEST_F(WindowFullPreviewCaptureTest, AnImageOverTheCostIsReturnedNotKept)
{
    // A 400 x 200 pixel image at 4 bytes per pixel costs 320000 bytes, against a limit of 319999.
    maximumCost = 400 * 200 * 4 - 1; // one byte short of a 200 x 100 point image at scale 2
    capture = make();
    EXPECT_TRUE(snapshotNow(window("w", 10, 1)));
    EXPECT_EQ(capture->retainedCount(), 0u);

    // Room for exactly two images of 320000 bytes, so the third pushes out a, although the count
    // of entries is far from its limit.
    maximumCost = 400 * 200 * 4 * 2;
    capture = make();
    ASSERT_TRUE(snapshotNow(window("a", 10, 1)));
    ASSERT_TRUE(snapshotNow(window("b", 10, 2)));
    ASSERT_TRUE(snapshotNow(window("c", 10, 3)));
    EXPECT_EQ(capture->retainedCount(), 2u) << "the cost bound evicts the oldest";
    EXPECT_FALSE(capture->cachedSnapshot(window("a", 10, 1), {200, 100}, 2));
}

TEST_F(WindowFullPreviewCaptureTest, NothingWithoutANumberAProcessOrAStoppedCaller)
{
    EXPECT_FALSE(snapshotNow(window("w", 0, 1)));
    EXPECT_FALSE(snapshotNow(window("w", -4, 1)));
    EXPECT_FALSE(snapshotNow(window("w", 10, std::nullopt)));
    EXPECT_FALSE(snapshotNow(window("w", 10, 1), {notANumber, 100}));
    // Each refusal above finished without a request; had one been made, snapshotNow would have
    // answered it and left it in the list.
    EXPECT_TRUE(captures.calls.isEmpty()) << "none of them captures";

    // A caller stopped while the capture runs gets nothing; the image is kept for the next one.
    std::stop_source stop;
    std::optional<std::optional<QImage>> out;
    into(capture->snapshot(window("w", 10, 1), {200, 100}, 2, stop.get_token()), &out);
    stop.request_stop();
    captures.answerFully(0);
    ASSERT_TRUE(out);
    EXPECT_FALSE(*out);
    EXPECT_TRUE(capture->cachedSnapshot(window("w", 10, 1), {200, 100}, 2));
}

// Holds the coordinator with an animation capture that lasts until the test resolves it. The
// snapshot has to stay in its queue and go on as soon as the animation ends, without any time
// being advanced.
TEST_F(WindowFullPreviewCaptureTest, TheCaptureWaitsForAnAnimationCapture)
{
    Completion<> animation;
    auto animationTask = coordinator->performAnimationCapture([animation]() -> QCoro::Task<> { co_await animation; });
    std::optional<std::optional<QImage>> out;
    into(capture->snapshot(window("w", 10, 1), {200, 100}, 2), &out);
    EXPECT_TRUE(captures.calls.isEmpty()) << "waits while the animation captures";
    animation.resolve();
    ASSERT_EQ(captures.calls.size(), 1);
    captures.answerFully(0);
    EXPECT_TRUE(out && *out);
}

TEST_F(WindowFullPreviewCaptureTest, AWaitThatTimesOutYieldsNothing)
{
    Completion<> animation;
    auto animationTask = coordinator->performAnimationCapture([animation]() -> QCoro::Task<> { co_await animation; });
    std::optional<std::optional<QImage>> out;
    into(capture->snapshot(window("w", 10, 1), {200, 100}, 2), &out);
    // Uses up the whole waiting time while the animation still holds the coordinator. The snapshot
    // gives up without an image and without having asked for a capture.
    scheduler.advance(ScreenCaptureActivityCoordinator::defaultThumbnailWaitSeconds);
    ASSERT_TRUE(out);
    EXPECT_FALSE(*out);
    EXPECT_TRUE(captures.calls.isEmpty());
    EXPECT_FALSE(capture->isCapturing());
    // Lets the animation's coroutine run to its end before the test leaves, so that it is not left
    // suspended.
    animation.resolve();
}

} // namespace
