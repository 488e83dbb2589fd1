/*
 * Checks how window thumbnails are obtained on a simulated desktop in virtual time. A catalog
 * finds the window in a listing, a limiter queues captures, and the system capture takes a still
 * or turns to a fallback that scales a backing image. The simulated capture logs its calls, and
 * counting them tells a reused listing from a new one. Results arrive in nested optionals: the
 * outer one says that the task has finished, the inner one holds its answer.
 */
#include "Core/Capture/ScreenCaptureWindowCatalog.h"
#include "Core/Capture/ThumbnailCaptureLimiter.h"
#include "Core/Capture/WindowThumbnailFallbackCapture.h"
#include "Core/Capture/WindowThumbnailSystemCapture.h"
#include "Platform/Sim/SimDesktop.h"
#include "Platform/Sim/SimScreenCapture.h"
#include "Platform/Sim/SimWindowBackingCapture.h"
#include "Shared/VirtualScheduler.h"
#include "support/AwaitTask.h"

#include <gtest/gtest.h>

using namespace Vorazar;

namespace {

int listings(const SimScreenCapture &capture)
{
    int count = 0;
    for (const auto &call : capture.calls())
        count += call.kind == SimCaptureCall::Kind::listing;
    return count;
}

int stills(const SimScreenCapture &capture)
{
    int count = 0;
    for (const auto &call : capture.calls())
        count += call.kind == SimCaptureCall::Kind::image;
    return count;
}

// The order of the members matters: the simulators and the catalog take references or pointers to
// members declared before them, and destruction in reverse order removes the catalog first.
class CatalogTest : public ::testing::Test {
protected:
    VirtualScheduler scheduler;
    SimDesktop desktop{&scheduler};
    SimScreenCapture capture{desktop, &scheduler};
    SimApplication &app = desktop.addApplication(QStringLiteral("com.example.editor"));
    SimApplication &other = desktop.addApplication(QStringLiteral("com.example.other"));
    SimWindow &window = app.addWindow({.title = QStringLiteral("Doc"), .frame = {100, 100, 400, 300}});
    SimWindow &minimized =
        app.addWindow({.title = QStringLiteral("Min"), .frame = {100, 100, 400, 300}, .minimized = true});
    ScreenCaptureWindowCatalog catalog{capture, scheduler};

    // Does not run the scheduler. The callers take value() at once, so the lookup must finish
    // without sleeping; a lookup still waiting would leave the outer optional empty and value()
    // would throw.
    std::optional<std::optional<Platform::ShareableWindow>> lookup(const SimWindow &target, std::int32_t pid)
    {
        std::optional<std::optional<Platform::ShareableWindow>> out;
        into(catalog.window(target.windowNumber(), pid), &out);
        return out;
    }
};

TEST_F(CatalogTest, ConcurrentLookupsShareOneListing)
{
    // The latency keeps the first listing in flight while the other two lookups arrive. Without it
    // they could be answered from a finished snapshot, which also gives a count of one.
    capture.setLatency(0.05);
    std::optional<std::optional<Platform::ShareableWindow>> results[3];
    for (auto &result : results)
        into(catalog.window(window.windowNumber(), app.processIdentifier()), &result);
    scheduler.runUntilIdle();
    EXPECT_EQ(listings(capture), 1);
    for (const auto &result : results)
        EXPECT_EQ(result.value().value().windowID, window.windowNumber());
}

TEST_F(CatalogTest, SnapshotAgeDecidesAboutANewListing)
{
    struct Case {
        double after;
        int listings;
    };
    // A snapshot 0.3 s old still answers, one 0.4 s old does not, so the age limit lies between
    // the two.
    for (const Case c : {Case{0.3, 1}, Case{0.4, 2}}) {
        SCOPED_TRACE(c.after);
        ScreenCaptureWindowCatalog fresh{capture, scheduler};
        capture.clearCalls();
        std::optional<std::optional<Platform::ShareableWindow>> first, second;
        into(fresh.window(window.windowNumber(), app.processIdentifier()), &first);
        scheduler.advance(c.after);
        into(fresh.window(window.windowNumber(), app.processIdentifier()), &second);
        scheduler.runUntilIdle();
        EXPECT_EQ(listings(capture), c.listings);
        EXPECT_TRUE(second.value().has_value());
    }
}

TEST_F(CatalogTest, OwnerMismatchListsAgainBeforeGivingUp)
{
    ASSERT_TRUE(lookup(window, app.processIdentifier()).value());
    scheduler.runUntilIdle();
    // The snapshot already holds this window number under another process. The answer is still no
    // window, but only after a second listing, which makes two in all.
    EXPECT_EQ(lookup(window, other.processIdentifier()).value(), std::nullopt);
    EXPECT_EQ(listings(capture), 2);
}

TEST_F(CatalogTest, OffScreenWindowsAreListedAndAFailedListingKeepsTheLastSnapshot)
{
    EXPECT_TRUE(lookup(minimized, app.processIdentifier()).value());
    scheduler.advance(1);
    capture.failNext(Platform::CaptureError::failed);
    EXPECT_TRUE(lookup(window, app.processIdentifier()).value()); // from the stale snapshot
    EXPECT_EQ(listings(capture), 2);

    ScreenCaptureWindowCatalog empty{capture, scheduler};
    capture.failNext(Platform::CaptureError::failed);
    std::optional<std::optional<Platform::ShareableWindow>> none;
    into(empty.window(window.windowNumber(), app.processIdentifier()), &none);
    EXPECT_EQ(none.value(), std::nullopt);
}

TEST_F(CatalogTest, PrepareListsOnlyWithoutAFreshSnapshot)
{
    std::optional<std::monostate> done;
    // The catalog is passed as a parameter and not captured: the lambda object dies at the end of
    // the statement, while parameters are copied into the coroutine frame and last as long as it
    // does.
    [](ScreenCaptureWindowCatalog *c) -> QCoro::Task<> { co_await c->prepare(); }(&catalog);
    [](ScreenCaptureWindowCatalog *c) -> QCoro::Task<> { co_await c->prepare(); }(&catalog);
    EXPECT_EQ(listings(capture), 1);
    catalog.invalidate();
    [](ScreenCaptureWindowCatalog *c) -> QCoro::Task<> { co_await c->prepare(); }(&catalog);
    EXPECT_EQ(listings(capture), 2);
}

// --- Limiter ------------------------------------------------------------------------------

QCoro::Task<int> held(Completion<> *release, QList<int> *started, int number)
{
    *started << number;
    // The permit stays taken until the test resolves this completion. The number was noted before
    // the wait, so the list of started captures shows the order in which permits were given.
    co_await *release;
    co_return number;
}

QCoro::Task<> throughLimiter(ThumbnailCaptureLimiter *limiter, Completion<> *release, QList<int> *started,
                             QList<int> *finished, int number)
{
    // The limiter calls this function only once a permit is free, so a queued capture has not
    // touched the started list.
    auto permitted = limiter->withPermit([release, started, number] { return held(release, started, number); });
    *finished << co_await permitted;
}

TEST(ThumbnailCaptureLimiterTest, ServesWaitersFirstComeFirstServedAndCompacts)
{
    for (const int count : {5, 73}) {
        SCOPED_TRACE(count);
        ThumbnailCaptureLimiter limiter{3};
        std::vector<Completion<>> releases(static_cast<std::size_t>(count));
        QList<int> started, finished;
        for (int i = 0; i < count; ++i)
            throughLimiter(&limiter, &releases[std::size_t(i)], &started, &finished, i);
        EXPECT_EQ(started, (QList<int>{0, 1, 2}));
        EXPECT_EQ(limiter.waitingCount(), std::size_t(count - 3));

        std::size_t mostSlots = 0;
        // The second running capture ends first; the oldest waiter takes its permit.
        releases[1].resolve();
        EXPECT_EQ(started.last(), 3);
        // Number 1 is resolved a second time here, which must change nothing. With 5 captures,
        // resolving 1 started 3, resolving 0 starts 4, and from then on the queue is empty.
        for (int i = 0; i < count; ++i) {
            releases[std::size_t(i)].resolve();
            mostSlots = std::max(mostSlots, limiter.waiterSlotCount());
            EXPECT_LE(limiter.activeCount(), 3);
        }
        QList<int> inOrder;
        for (int i = 0; i < count; ++i)
            inOrder << i;
        EXPECT_EQ(started, inOrder);
        EXPECT_EQ(finished.size(), count);
        EXPECT_EQ(limiter.activeCount(), 0);
        EXPECT_EQ(limiter.waiterSlotCount(), 0u);
        EXPECT_LE(mostSlots, std::size_t(count - 3));
    }
}

TEST(ThumbnailCaptureLimiterTest, CompactionDropsUsedSlotsOnceTheyOutnumberTheWaiting)
{
    ThumbnailCaptureLimiter limiter{1};
    std::vector<Completion<>> releases(200);
    QList<int> started, finished;
    for (int i = 0; i < 200; ++i)
        throughLimiter(&limiter, &releases[std::size_t(i)], &started, &finished, i);
    EXPECT_EQ(limiter.waiterSlotCount(), 199u);
    // Each release passes the single permit to the next in line. After numbers 0 to 99 have ended,
    // 100 is running and 101 to 199 wait, which makes 99.
    for (int i = 0; i < 100; ++i)
        releases[std::size_t(i)].resolve();
    // 100 used slots against 99 waiting: the used front was dropped along the way.
    EXPECT_LT(limiter.waiterSlotCount(), 199u);
    EXPECT_EQ(limiter.waitingCount(), 99u);
    for (int i = 100; i < 200; ++i)
        releases[std::size_t(i)].resolve();
    EXPECT_EQ(finished.size(), 200);
    EXPECT_EQ(limiter.waiterSlotCount(), 0u);
}

// --- Fallback -----------------------------------------------------------------------------

TEST(WindowThumbnailFallbackCaptureTest, StepsThatRefuse)
{
    // The image is 1.6 times as wide as high. In a box of 194 x 132 the width decides: 194/1600 =
    // 0.12125 is less than 132/1000 = 0.132.
    const QImage backing = [] {
        QImage image(1600, 1000, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::red);
        return image;
    }();
    struct Case {
        const char *name;
        bool permission;
        std::vector<std::optional<std::int32_t>> owners; // answers in order
        bool hasBacking;
        bool imaged;
    };
    // The owner is asked before and after the backing image is taken. Answers 42 and then none
    // pass the first check and fail the second, so a window that closes in between gives no image.
    const Case cases[] = {
        {"captured", true, {42, 42}, true, true},
        {"no permission", false, {42, 42}, true, false},
        {"another owner", true, {7, 7}, true, false},
        {"closed while captured", true, {42, std::nullopt}, true, false},
        {"no backing image", true, {42, 42}, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::size_t asked = 0;
        // The functions capture locals by reference, which works because capture() returns the
        // image itself and not a task. The index stops at the last answer, so further questions
        // repeat it.
        WindowThumbnailFallbackCapture::Dependencies dependencies{
            .hasPermission = [&] { return c.permission; },
            .windowOwner = [&](std::uint32_t) { return c.owners[std::min(asked++, c.owners.size() - 1)]; },
            .backingImage =
                [&](std::uint32_t) { return c.hasBacking ? std::optional<QImage>(backing) : std::nullopt; }};
        const auto image = WindowThumbnailFallbackCapture::capture(9, 42, {194, 132}, 2, dependencies);
        EXPECT_EQ(image.has_value(), c.imaged);
        if (image) {
            // 194 x 121.25 points at 2: 388 x 242.5 rounds half away from zero.
            EXPECT_EQ(image->size(), QSize(388, 243));
            EXPECT_EQ(image->devicePixelRatio(), 2);
            EXPECT_EQ(image->pixelColor(100, 100), QColor(Qt::red));
        }
    }
}

// --- System capture -----------------------------------------------------------------------

class SystemCaptureTest : public CatalogTest {
protected:
    SimWindowBackingCapture backing{desktop};
    // A catalog apart from the inherited one. The system capture uses this one, so the tests look
    // here to see whether its snapshot was kept.
    std::shared_ptr<ScreenCaptureWindowCatalog> shared =
        std::make_shared<ScreenCaptureWindowCatalog>(capture, scheduler);
    WindowThumbnailSystemCapture system{
        capture, shared,
        WindowThumbnailFallbackCapture::Dependencies{
            .hasPermission = [] { return true; },
            .windowOwner = WindowThumbnailSystemCapture::windowOwner(desktop.windowServer()),
            .backingImage = WindowThumbnailSystemCapture::backingImage(&backing)}};

    // Runs the scheduler so that the outer optional is filled; the returned one tells whether
    // there is a thumbnail. The target must be a window of app, whose process is passed along.
    std::optional<QImage> thumbnail(const SimWindow &target, double scale = 2, Size box = {194, 132})
    {
        std::optional<std::optional<QImage>> out;
        into(system.capture(target.windowNumber(), app.processIdentifier(), box, scale), &out);
        scheduler.runUntilIdle();
        return out.value();
    }
};

TEST_F(SystemCaptureTest, StillOfAListedWindowAtTruncatedPixels)
{
    // 400 x 300 fits 194 x 132 as 176 x 132; at 1.5: 264 x 198; at 0.5: scale 1.
    struct Case {
        double scale;
        QSize pixels;
    };
    // The box limits the height: 132/300 = 0.44 is less than 194/400 = 0.485. A scale of 0.5 is
    // raised to 1, so the image keeps 176 x 132 pixels.
    for (const Case c : {Case{2, {352, 264}}, Case{1.5, {264, 198}}, Case{0.5, {176, 132}}}) {
        SCOPED_TRACE(c.scale);
        const auto image = thumbnail(window, c.scale);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->size(), c.pixels);
        EXPECT_EQ(capture.calls().last().priority, Platform::CapturePriority::utility);
        EXPECT_EQ(capture.calls().last().configuration.width, c.pixels.width());
    }
    EXPECT_EQ(backing.captureCount(), 0);
}

TEST_F(SystemCaptureTest, UnlistedWindowThroughTheFallback)
{
    capture.setUnlisted(window.windowNumber());
    EXPECT_FALSE(thumbnail(window)); // the backing capture is off
    backing.setAvailable(true);
    const auto image = thumbnail(window);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixel(10, 10), SimScreenCapture::windowColor(window.windowNumber()).rgba());
    EXPECT_EQ(stills(capture), 0);

    // Closing while its backing store is taken: the second owner check refuses.
    backing.setAfterCapture([this](std::uint32_t) { window.close(); });
    EXPECT_FALSE(thumbnail(window));
}

TEST_F(SystemCaptureTest, FailedStillDropsTheSnapshotAndTriesTheFallback)
{
    backing.setAvailable(true);
    capture.setMissingImages(true);
    EXPECT_TRUE(thumbnail(window));
    EXPECT_EQ(backing.captureCount(), 1);
    // A still that fails for a listed window casts doubt on the listing, so the snapshot is
    // dropped and the next thumbnail lists again. That is the second listing counted below.
    EXPECT_FALSE(shared->hasSnapshot());
    capture.setMissingImages(false);
    EXPECT_TRUE(thumbnail(window));
    EXPECT_EQ(listings(capture), 2);
}

TEST_F(SystemCaptureTest, AnOffScreenWindowWithoutAnImageGoesToTheFallbackKeepingTheListing)
{
    capture.setCapturesOffScreenWindows(false);
    backing.setAvailable(true);
    EXPECT_TRUE(thumbnail(minimized));
    EXPECT_TRUE(thumbnail(minimized));
    // No image request is logged for the minimized window, in contrast to a still that fails,
    // which drops the snapshot.
    EXPECT_EQ(stills(capture), 0);
    EXPECT_EQ(backing.captureCount(), 2);
    EXPECT_EQ(listings(capture), 1) << "the listing was right: it is kept";
    EXPECT_TRUE(thumbnail(window));
    EXPECT_EQ(stills(capture), 1);
}

} // namespace
