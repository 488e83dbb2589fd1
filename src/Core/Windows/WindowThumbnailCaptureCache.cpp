/*
 * Keeps captured window images for reuse and lets requests for the same key share one running
 * capture. captureResults does the main work: it answers from the cache, joins or starts captures,
 * then awaits them and stores their images. The snapshot methods and prefetch build on it, while
 * cachedSnapshots reads the cache alone. A capture passes the activity coordinator, then the
 * permit limiter, then the coordinator's idle check before an image is taken. The cache, its
 * running cost and the table of running captures are shared by all requests and can change during
 * any co_await, so they are looked up again after each wait.
 */
#include "Core/Windows/WindowThumbnailCaptureCache.h"

#include "Core/Capture/ScreenCaptureActivityCoordinator.h"
#include "Core/Capture/ThumbnailCaptureLimiter.h"
#include "Core/Capture/ThumbnailSizing.h"
#include "Shared/Clock.h"

#include <QHashFunctions>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace Vorazar {

namespace {

using Result = WindowThumbnailCaptureResult;

// A cost that overflows is recorded as this value, so it counts as too large instead of turning
// negative.
constexpr std::int64_t largestCost = std::numeric_limits<std::int64_t>::max();
// Rounded values are clamped below 2^62 before they become integers, so the conversion is defined.
constexpr double largestKeyValue = 4611686018427387904.0;

// With a minimum of 1, 319.6 becomes 320, 0.2 becomes 1, and infinity is held at the upper clamp.
// The minimum also keeps the factors of estimatedByteCost positive.
std::int64_t roundedKeyValue(double value, double minimum)
{
    const double rounded = std::round(value);
    if (!(rounded >= minimum)) // NaN too
        return std::int64_t(minimum);
    return std::int64_t(std::min(rounded, largestKeyValue));
}

// A saturated cost stays saturated instead of wrapping.
std::int64_t saturatingAdd(std::int64_t total, std::int64_t cost)
{
    std::int64_t sum = 0;
    return __builtin_add_overflow(total, cost, &sum) ? largestCost : sum;
}

// The function object is taken by value so that it lives in the coroutine frame for as long as the
// task it returned is awaited; a reference could dangle once the caller has gone on.
QCoro::Task<Result> callCapture(WindowThumbnailCaptureCache::CaptureImage captureImage, std::uint32_t windowID,
                                std::int32_t processIdentifier, Size targetSize, double scale)
{
    auto capture = captureImage(windowID, processIdentifier, targetSize, scale);
    std::optional<QImage> image = co_await capture;
    // A null image counts as no image, so an empty picture never enters the cache.
    co_return image && !image->isNull() ? Result::fromImage(std::move(*image)) : Result::unavailable();
}

// Inside a permit: only when no animation capture has started meanwhile and the capture is
// still wanted.
QCoro::Task<Result> captureIfIdle(WindowThumbnailCaptureCache::CaptureImage captureImage,
                                  std::shared_ptr<ScreenCaptureActivityCoordinator> coordinator, std::uint32_t windowID,
                                  std::int32_t processIdentifier, Size targetSize, double scale, std::stop_token token)
{
    auto idle = coordinator->performThumbnailCaptureIfIdle(
        [captureImage, windowID, processIdentifier, targetSize, scale] {
            return callCapture(captureImage, windowID, processIdentifier, targetSize, scale);
        },
        token);
    std::optional<Result> result = co_await idle;
    // No result means the coordinator did not run the capture. That is reported as deferred, which
    // callers can tell from unavailable, where the capture ran but gave no image.
    co_return result.value_or(Result::deferred());
}

QCoro::Task<Result> captureWithPermit(WindowThumbnailCaptureCache::CaptureImage captureImage,
                                      std::shared_ptr<ThumbnailCaptureLimiter> limiter,
                                      std::shared_ptr<ScreenCaptureActivityCoordinator> coordinator,
                                      std::uint32_t windowID, std::int32_t processIdentifier, Size targetSize,
                                      double scale, std::stop_token token)
{
    // The permit is held across the idle check and the capture itself, and the lambda owns copies
    // of all it needs because it may run much later.
    auto permitted =
        limiter->withPermit([captureImage, coordinator, windowID, processIdentifier, targetSize, scale, token] {
            return captureIfIdle(captureImage, coordinator, windowID, processIdentifier, targetSize, scale, token);
        });
    Result result = co_await permitted;
    co_return result;
}

// One capture: waits while animation captures run, then for a permit. Holds no cache.
QCoro::Task<Result> runCapture(WindowThumbnailCaptureCache::CaptureImage captureImage,
                               std::shared_ptr<ThumbnailCaptureLimiter> limiter,
                               std::shared_ptr<ScreenCaptureActivityCoordinator> coordinator, std::uint32_t windowID,
                               std::int32_t processIdentifier, Size targetSize, double scale, std::stop_token token)
{
    // The wait for animation captures comes before the permit. In the opposite order, captures
    // that are merely waiting could occupy the permits.
    auto waited = coordinator->performThumbnailCapture(
        [captureImage, limiter, coordinator, windowID, processIdentifier, targetSize, scale, token] {
            return captureWithPermit(captureImage, limiter, coordinator, windowID, processIdentifier, targetSize, scale,
                                     token);
        },
        token);
    std::optional<Result> result = co_await waited;
    co_return result.value_or(Result::deferred());
}

} // namespace

// Equal keys must hash equally, so a field may be mixed in here only if it also takes part in the
// comparison of keys.
size_t qHash(const WindowThumbnailCaptureCache::Key &key, size_t seed)
{
    return qHashMulti(seed, key.processIdentifier, key.windowID, key.width, key.height, key.scaleBucket);
}

// The limiter is created here, so its permits count this cache's captures alone, while the
// coordinator comes from the caller and can be shared with other users of screen capture.
WindowThumbnailCaptureCache::WindowThumbnailCaptureCache(
    CaptureImage captureImage, PrepareCapture prepareCapture,
    std::shared_ptr<ScreenCaptureActivityCoordinator> activityCoordinator, const Clock &clock,
    Configuration configuration)
    : m_captureImage(std::move(captureImage))
    , m_prepareCapture(std::move(prepareCapture))
    , m_clock(clock)
    , m_configuration(configuration)
    , m_captureLimiter(std::make_shared<ThumbnailCaptureLimiter>(configuration.maximumConcurrentCaptures))
    , m_activityCoordinator(std::move(activityCoordinator))
{
}

WindowThumbnailCaptureCache::WindowThumbnailCaptureCache(
    CaptureImage captureImage, PrepareCapture prepareCapture,
    std::shared_ptr<ScreenCaptureActivityCoordinator> activityCoordinator, const Clock &clock)
    : WindowThumbnailCaptureCache(std::move(captureImage), std::move(prepareCapture), std::move(activityCoordinator),
                                  clock, Configuration{})
{
}

WindowThumbnailCaptureCache::~WindowThumbnailCaptureCache()
{
    // Captures in flight run to their end; nobody collects them.
    for (auto &capture : m_inflight)
        capture.task.cancel();
}

// A target of 319.6 by 180.2 at scale 2 gives width 320, height 180 and bucket 200; a scale below
// 1 falls into bucket 100. Requests that round to the same key share one capture, made at the
// unrounded size of whichever came first.
std::optional<WindowThumbnailCaptureCache::Key> WindowThumbnailCaptureCache::makeKey(std::uint32_t windowID,
                                                                                     std::int32_t processIdentifier,
                                                                                     std::optional<Size> targetSize,
                                                                                     double scale)
{
    if (!targetSize)
        return std::nullopt;
    return Key{.processIdentifier = processIdentifier,
               .windowID = windowID,
               .width = roundedKeyValue(targetSize->width, 1),
               .height = roundedKeyValue(targetSize->height, 1),
               .scaleBucket = roundedKeyValue(scale * 100, 100)};
}

std::optional<WindowThumbnailCaptureCache::Key>
WindowThumbnailCaptureCache::makeKey(const WindowDescriptor &window, Size maximumSize, double scale) const
{
    // A window without a number cannot be captured or cached; callers skip it when there is no
    // key.
    if (!window.windowID)
        return std::nullopt;
    return makeKey(*window.windowID, window.processIdentifier,
                   ThumbnailSizing::targetSize(window.frame.size, maximumSize), scale);
}

// The bucket is the scale times 100, so using it twice brings in a factor of 10,000 that the last
// division removes. For 320 by 180 at bucket 200 the product is 9,216,000,000 and the cost
// 921,600, which is 640 x 360 x 4. The result is at least 1, so every entry adds to the total.
std::int64_t WindowThumbnailCaptureCache::estimatedByteCost(const Key &key)
{
    std::int64_t cost = key.width;
    for (const std::int64_t factor : {key.height, key.scaleBucket, key.scaleBucket, std::int64_t(4)}) {
        if (__builtin_mul_overflow(cost, factor, &cost))
            return largestCost;
    }
    return std::max<std::int64_t>(1, cost / 10'000);
}

// Matches on process and window only, so an image of another size or scale qualifies too, and the
// newest one wins. The pointer leads into m_cache and must not be used after an entry is inserted
// or removed.
WindowThumbnailCaptureCache::CachedImage *WindowThumbnailCaptureCache::cachedImage(const Key &key, double maximumAge,
                                                                                   double now)
{
    CachedImage *newest = nullptr;
    for (auto it = m_cache.begin(); it != m_cache.end(); ++it) {
        const Key &candidate = it.key();
        if (candidate.processIdentifier != key.processIdentifier || candidate.windowID != key.windowID)
            continue;
        // Written as a negated comparison so that an age that is NaN is rejected; an age equal to
        // the limit still qualifies.
        if (!(now - it->capturedAt <= maximumAge))
            continue;
        if (!newest || it->capturedAt > newest->capturedAt)
            newest = &it.value();
    }
    return newest;
}

WindowThumbnailCaptureCache::InflightCapture WindowThumbnailCaptureCache::makeCapture(std::uint32_t windowID,
                                                                                      std::int32_t processIdentifier,
                                                                                      Size targetSize, double scale)
{
    // The lambda copies the members it needs instead of capturing this, so a capture that is still
    // running does not depend on the cache being alive.
    auto task = SharedTask<Result>::start([captureImage = m_captureImage, limiter = m_captureLimiter,
                                           coordinator = m_activityCoordinator, windowID, processIdentifier, targetSize,
                                           scale](std::stop_token token) {
        return runCapture(captureImage, limiter, coordinator, windowID, processIdentifier, targetSize, scale,
                          std::move(token));
    });
    // The number sets this capture apart from a later one under the same key, which captureResults
    // relies on when it decides who collects.
    return InflightCapture{++m_lastCapture, std::move(task)};
}

// Takes its arguments by value because they must survive the waits. The first loop does not
// suspend, so each needed capture is started or joined before the first one is awaited.
QCoro::Task<WindowThumbnailCaptureCache::Results>
WindowThumbnailCaptureCache::captureResults(QList<WindowDescriptor> windows, Size maximumSize, double scale)
{
    Results results;
    if (windows.isEmpty())
        co_return results;
    const double now = m_clock.uptime();

    // One entry stands for one key and carries the ids of all windows waiting for it. It holds its
    // own copy of the capture, so the entry stays usable after m_inflight drops it.
    struct Pending {
        Key key;
        QList<QString> ids; // in the order they were met
        InflightCapture capture;
    };
    std::vector<Pending> pending;
    QHash<Key, std::size_t> pendingIndex;
    QSet<QString> seen;

    for (const WindowDescriptor &window : windows) {
        if (seen.contains(window.id))
            continue;
        seen.insert(window.id);
        const auto key = makeKey(window, maximumSize, scale);
        if (!key)
            continue;
        const auto exact = m_cache.constFind(*key);
        // Only an image under the exact key can be fresh. If 320 by 180 is cached and 640 by 360
        // is asked for, the smaller image is entered as a provisional result and a capture still
        // follows.
        const bool fresh = exact != m_cache.constEnd() && now - exact->capturedAt <= m_configuration.cacheTTL;
        // The age is unlimited here, so an outdated image also serves as a provisional result
        // until the capture replaces it.
        if (CachedImage *cached = cachedImage(*key, std::numeric_limits<double>::infinity(), now)) {
            cached->lastAccessedAt = now;
            results.insert(window.id, Result::fromImage(cached->image));
            if (fresh)
                continue;
        }
        // Windows with different ids can share a key when number, process and rounded size agree;
        // they then wait on one entry.
        if (const auto known = pendingIndex.constFind(*key); known != pendingIndex.constEnd()) {
            pending[*known].ids << window.id;
            continue;
        }
        auto inflight = m_inflight.constFind(*key);
        // A capture started by an earlier request is joined rather than repeated.
        if (inflight == m_inflight.constEnd())
            inflight =
                m_inflight.insert(*key,
                                  makeCapture(*window.windowID, window.processIdentifier,
                                              *ThumbnailSizing::targetSize(window.frame.size, maximumSize), scale));
        pendingIndex.insert(*key, pending.size());
        pending.push_back(Pending{*key, {window.id}, *inflight});
    }

    // Taken before the first wait. After each co_await the cache may have been closed or
    // destroyed, so no member may be touched until this token has been checked.
    const Lifetime::Token alive = m_lifetime;
    for (const Pending &entry : pending) {
        const Result result = co_await entry.capture.task;
        // The loop goes on instead of leaving, so that the ids of the remaining entries receive an
        // answer as well. Deferred replaces a provisional image here.
        if (alive.expired()) {
            for (const QString &id : entry.ids)
                results.insert(id, Result::deferred());
            continue;
        }
        // The first request back collects the capture; an invalidated one has no collector.
        const auto inflight = m_inflight.constFind(entry.key);
        // Suppose capture 3 was invalidated and a new request started capture 4 under the same
        // key. The request returning from 3 then finds 4, is not its collector, and leaves it in
        // the table for its own waiters.
        const bool collector = inflight != m_inflight.constEnd() && inflight->identifier == entry.capture.identifier;
        if (collector)
            m_inflight.erase(inflight);

        if (entry.capture.task.isCancelled()) {
            for (const QString &id : entry.ids)
                results.insert(id, Result::deferred());
        } else if (const auto image = result.image()) {
            // The clock is read again because the wait may have been long; with the time from the
            // start of the request the image would look older than it is. Only the collector
            // stores it, so several waiters do not insert it repeatedly.
            if (collector)
                insert(*image, entry.key, m_clock.uptime());
            for (const QString &id : entry.ids)
                results.insert(id, result);
        } else {
            for (const QString &id : entry.ids) {
                // A failed or deferred capture does not displace an image already found in the
                // cache; an outdated picture is kept over none.
                const auto held = results.constFind(id);
                if (held == results.constEnd() || !held->isImage())
                    results.insert(id, result);
            }
        }
    }
    co_return results;
}

QCoro::Task<WindowThumbnailCaptureResult> WindowThumbnailCaptureCache::snapshotResult(WindowDescriptor window,
                                                                                      Size maximumSize, double scale)
{
    // Copied first, because the descriptor is moved away in the next statement.
    const QString id = window.id;
    auto request = captureResults(QList<WindowDescriptor>{std::move(window)}, maximumSize, scale);
    const Results results = co_await request;
    // A window that could not be given a key has no entry in the results and is reported as
    // unavailable.
    co_return results.value(id, Result::unavailable());
}

QCoro::Task<std::optional<QImage>> WindowThumbnailCaptureCache::snapshot(WindowDescriptor window, Size maximumSize,
                                                                         double scale)
{
    auto request = snapshotResult(std::move(window), maximumSize, scale);
    const Result result = co_await request;
    // Deferred and unavailable both become nullopt here; callers that must tell them apart need
    // snapshotResult.
    co_return result.image();
}

QCoro::Task<WindowThumbnailCaptureCache::Images> WindowThumbnailCaptureCache::snapshots(QList<WindowDescriptor> windows,
                                                                                        Size maximumSize, double scale)
{
    auto request = captureResults(std::move(windows), maximumSize, scale);
    const Results results = co_await request;
    Images images;
    for (auto it = results.constBegin(); it != results.constEnd(); ++it) {
        if (const auto image = it->image())
            images.insert(it.key(), *image);
    }
    co_return images;
}

// Starts no capture and never suspends. As in cachedImage, the size and scale asked for do not
// restrict which image is returned.
WindowThumbnailCaptureCache::Images WindowThumbnailCaptureCache::cachedSnapshots(const QList<WindowDescriptor> &windows,
                                                                                 Size maximumSize, double scale,
                                                                                 std::optional<double> maximumAge)
{
    Images images;
    if (windows.isEmpty())
        return images;
    // A negative or NaN age becomes 0, which admits only an image captured at this very clock
    // reading.
    const double limit = std::max(0.0, maximumAge.value_or(m_configuration.cacheTTL));
    const double now = m_clock.uptime();
    QSet<QString> seen;
    for (const WindowDescriptor &window : windows) {
        if (seen.contains(window.id))
            continue;
        seen.insert(window.id);
        const auto key = makeKey(window, maximumSize, scale);
        if (!key)
            continue;
        if (CachedImage *cached = cachedImage(*key, limit, now)) {
            // Marks the entry as recently used, which protects it from pruning but does not make
            // it any younger for the age limit.
            cached->lastAccessedAt = now;
            images.insert(window.id, cached->image);
        }
    }
    return images;
}

QCoro::Task<> WindowThumbnailCaptureCache::prefetch(QList<WindowDescriptor> windows, Size maximumSize, double scale)
{
    // All started first, so they capture side by side within the permits.
    std::vector<QCoro::Task<std::optional<QImage>>> requests;
    requests.reserve(std::size_t(windows.size()));
    for (const WindowDescriptor &window : windows)
        requests.push_back(snapshot(window, maximumSize, scale));
    // The images themselves are dropped, since the filled cache is the purpose. Awaiting each
    // request makes this task end only after all of them have.
    for (auto &request : requests)
        co_await request;
}

QCoro::Task<> WindowThumbnailCaptureCache::prepareForCapture()
{
    if (!m_prepareCapture)
        co_return;
    auto preparation = m_prepareCapture();
    co_await preparation;
}

void WindowThumbnailCaptureCache::close()
{
    // Ended before the captures are cancelled, so a request that resumes from a cancelled capture
    // finds its token expired and leaves the members alone.
    m_lifetime.end();
    invalidateAll();
}

void WindowThumbnailCaptureCache::invalidateAll()
{
    m_cache.clear();
    m_cacheCost = 0;
    // Cancelled captures also leave the table, so the next request starts a new one instead of
    // joining them. Requests already waiting hold their own copy and answer deferred.
    for (auto &capture : m_inflight)
        capture.task.cancel();
    m_inflight.clear();
}

void WindowThumbnailCaptureCache::invalidate(const QSet<std::uint32_t> &windowIDs)
{
    if (windowIDs.isEmpty())
        return;
    for (auto it = m_cache.begin(); it != m_cache.end();) {
        if (windowIDs.contains(it.key().windowID)) {
            // The total may have been saturated earlier and so be smaller than the sum of its
            // parts; the floor keeps it from going negative.
            m_cacheCost = std::max<std::int64_t>(0, m_cacheCost - it->byteCost);
            it = m_cache.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = m_inflight.begin(); it != m_inflight.end();) {
        if (windowIDs.contains(it.key().windowID)) {
            it->task.cancel();
            it = m_inflight.erase(it);
        } else {
            ++it;
        }
    }
}

void WindowThumbnailCaptureCache::insert(QImage image, const Key &key, double capturedAt)
{
    // An earlier image under this key goes first, so that its cost is not left in the total when
    // the new one takes its place.
    removeCachedValue(key);
    const std::int64_t cost = estimatedByteCost(key);
    // The capture time doubles as the first access time, so a new image does not start out as the
    // next one to be pruned.
    m_cache.insert(key, CachedImage{std::move(image), capturedAt, capturedAt, cost});
    m_cacheCost = saturatingAdd(m_cacheCost, cost);
    pruneToLimits();
}

void WindowThumbnailCaptureCache::removeCachedValue(const Key &key)
{
    const auto it = m_cache.find(key);
    if (it == m_cache.end())
        return;
    m_cacheCost = std::max<std::int64_t>(0, m_cacheCost - it->byteCost);
    m_cache.erase(it);
}

void WindowThumbnailCaptureCache::pruneToLimits()
{
    // Drops the least recently accessed entry until both limits hold. The new image is not exempt:
    // if its cost alone exceeds the maximum, the loop removes it too and ends with an empty cache.
    while (
        !m_cache.isEmpty()
        && (m_cache.size() > m_configuration.maximumCacheEntries || m_cacheCost > m_configuration.maximumCacheCost)) {
        auto oldest = m_cache.begin();
        for (auto it = m_cache.begin(); it != m_cache.end(); ++it) {
            if (it->lastAccessedAt < oldest->lastAccessedAt)
                oldest = it;
        }
        // Copied because removeCachedValue takes a reference, which should not point into the
        // entry being erased.
        const Key key = oldest.key();
        removeCachedValue(key);
    }
}

} // namespace Vorazar
