#pragma once

#include "Core/Capture/WindowThumbnailCaptureResult.h"
#include "Core/Windows/WindowDescriptor.h"
#include "Shared/Geometry.h"
#include "Shared/Lifetime.h"
#include "Shared/SharedTask.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QImage>
#include <QList>
#include <QSet>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace Vorazar {

class Clock;
class ScreenCaptureActivityCoordinator;
class ThumbnailCaptureLimiter;

// The small live images of other applications' windows that the switcher, the Dock previews and
// the App Exposé companion show. Captures each window at the asked size, at most three at a time
// and never while an animation capture runs; keeps the images (72 and 64 MiB at most, least
// recently used out first); an image at most 1.5 s old is fresh, and an older or differently
// sized one of the same window stands in while nothing newer can be had. Requests of one window
// at one size share one capture. The window service owns one and invalidates the windows it
// moves, closes or quits. Main thread only; captures do not hold the cache.
class WindowThumbnailCaptureCache {
public:
    // Captures one window: window number, owner, target size in points, pixels per point.
    using CaptureImage = std::function<QCoro::Task<std::optional<QImage>>(
        std::uint32_t windowID, std::int32_t processIdentifier, Size targetSize, double scale)>;
    // Warms the capture up.
    using PrepareCapture = std::function<QCoro::Task<>()>;
    using Results = QHash<QString, WindowThumbnailCaptureResult>;
    using Images = QHash<QString, QImage>;

    static constexpr double defaultCacheTTL = 1.5;
    static constexpr int defaultMaximumCacheEntries = 72;
    static constexpr std::int64_t defaultMaximumCacheCost = 64 * 1024 * 1024;
    static constexpr int defaultMaximumConcurrentCaptures = 3;

    // One cached size of one window.
    struct Key {
        std::int32_t processIdentifier = 0;
        std::uint32_t windowID = 0;
        // Target size in points, rounded half away from zero, at least 1.
        std::int64_t width = 1;
        std::int64_t height = 1;
        // The scale x 100, rounded the same way, at least 100.
        std::int64_t scaleBucket = 100;

        bool operator==(const Key &) const = default;
    };

    struct Configuration {
        double cacheTTL = defaultCacheTTL;
        int maximumCacheEntries = defaultMaximumCacheEntries;
        std::int64_t maximumCacheCost = defaultMaximumCacheCost;
        int maximumConcurrentCaptures = defaultMaximumConcurrentCaptures;
    };

    // The clock gives uptime seconds and must outlive the cache; the capture closures and the
    // coordinator are shared with the captures in flight.
    WindowThumbnailCaptureCache(CaptureImage captureImage, PrepareCapture prepareCapture,
                                std::shared_ptr<ScreenCaptureActivityCoordinator> activityCoordinator,
                                const Clock &clock, Configuration configuration);
    // With the default limits.
    WindowThumbnailCaptureCache(CaptureImage captureImage, PrepareCapture prepareCapture,
                                std::shared_ptr<ScreenCaptureActivityCoordinator> activityCoordinator,
                                const Clock &clock);
    ~WindowThumbnailCaptureCache();
    WindowThumbnailCaptureCache(const WindowThumbnailCaptureCache &) = delete;
    WindowThumbnailCaptureCache &operator=(const WindowThumbnailCaptureCache &) = delete;

    // One window: `unavailable` when it takes no part (no window number, an empty frame or box).
    QCoro::Task<WindowThumbnailCaptureResult> snapshotResult(WindowDescriptor window, Size maximumSize, double scale);
    // snapshotResult's image.
    QCoro::Task<std::optional<QImage>> snapshot(WindowDescriptor window, Size maximumSize, double scale);
    // Several windows: only those that ended with an image, by descriptor id.
    QCoro::Task<Images> snapshots(QList<WindowDescriptor> windows, Size maximumSize, double scale);
    // Every window that takes part, by descriptor id: cached images where fresh, else captures
    // (shared with other requests of the same key); waits for all of them.
    QCoro::Task<Results> captureResults(QList<WindowDescriptor> windows, Size maximumSize, double scale);
    // Cached images only, of any size, at most maximumAge seconds old (the time-to-live when
    // none is given; at least 0; +inf is no limit); never captures.
    Images cachedSnapshots(const QList<WindowDescriptor> &windows, Size maximumSize, double scale,
                           std::optional<double> maximumAge = std::nullopt);
    // Captures what a later request will want and returns when those captures have ended.
    QCoro::Task<> prefetch(QList<WindowDescriptor> windows, Size maximumSize, double scale);
    QCoro::Task<> prepareForCapture();

    // Drops every image and cancels every capture: their requests end deferred.
    void invalidateAll();
    // The owner is going, and with it the clock: requests still waiting (they keep the cache
    // itself) end deferred and touch nothing more.
    void close();
    // The same for the given window numbers; an empty set does nothing.
    void invalidate(const QSet<std::uint32_t> &windowIDs);

    // Nothing without a target size.
    static std::optional<Key> makeKey(std::uint32_t windowID, std::int32_t processIdentifier,
                                      std::optional<Size> targetSize, double scale);
    // width x height x scaleBucket^2 x 4 / 10,000 bytes, at least 1; the largest integer on overflow.
    static std::int64_t estimatedByteCost(const Key &key);

    std::size_t entryCount() const { return m_cache.size(); }
    std::int64_t cacheCost() const { return m_cacheCost; }
    std::size_t inflightCount() const { return m_inflight.size(); }
    bool contains(const Key &key) const { return m_cache.contains(key); }
    const Configuration &configuration() const { return m_configuration; }
    ThumbnailCaptureLimiter &captureLimiter() { return *m_captureLimiter; }

private:
    struct CachedImage {
        QImage image;
        double capturedAt = 0;
        double lastAccessedAt = 0;
        std::int64_t byteCost = 1;
    };
    struct InflightCapture {
        std::uint64_t identifier = 0;
        SharedTask<WindowThumbnailCaptureResult> task;
    };

    std::optional<Key> makeKey(const WindowDescriptor &window, Size maximumSize, double scale) const;
    // The newest entry of the key's window within the age, of any size.
    CachedImage *cachedImage(const Key &key, double maximumAge, double now);
    InflightCapture makeCapture(std::uint32_t windowID, std::int32_t processIdentifier, Size targetSize, double scale);
    void insert(QImage image, const Key &key, double capturedAt);
    void removeCachedValue(const Key &key);
    void pruneToLimits();

    CaptureImage m_captureImage;
    PrepareCapture m_prepareCapture;
    const Clock &m_clock;
    Configuration m_configuration;
    std::shared_ptr<ThumbnailCaptureLimiter> m_captureLimiter;
    std::shared_ptr<ScreenCaptureActivityCoordinator> m_activityCoordinator;
    QHash<Key, CachedImage> m_cache;
    QHash<Key, InflightCapture> m_inflight;
    std::int64_t m_cacheCost = 0;
    std::uint64_t m_lastCapture = 0;
    // Requests that resume after the cache is gone find it expired.
    Lifetime m_lifetime;
};

size_t qHash(const WindowThumbnailCaptureCache::Key &key, size_t seed = 0);

} // namespace Vorazar
