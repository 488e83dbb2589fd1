// Window thumbnails: part of WindowManagerService.

#include "Core/Capture/ScreenCaptureActivityCoordinator.h"
#include "Core/Windows/WindowManagerService.h"
#include "Core/Windows/WindowThumbnailCaptureCache.h"
#include "Shared/Scheduler.h"

namespace Vorazar {

namespace {

// Takes the place of a capture backend: it never suspends and ends without an image, whichever
// window is asked for.
QCoro::Task<std::optional<QImage>> noCapture(std::uint32_t, std::int32_t, Size, double) { co_return std::nullopt; }

QCoro::Task<> noPreparation() { co_return; }

} // namespace

// The scheduler goes in twice, to the activity coordinator and as the cache's clock, so it must
// outlive the cache.
std::shared_ptr<WindowThumbnailCaptureCache> WindowManagerService::uncapturedThumbnailCache(Scheduler &scheduler)
{
    return std::make_shared<WindowThumbnailCaptureCache>(
        &noCapture, &noPreparation, std::make_shared<ScreenCaptureActivityCoordinator>(scheduler), scheduler);
}

QCoro::Task<std::optional<QImage>> WindowManagerService::snapshot(WindowDescriptor window, Size maximumSize)
{
    // The cache outlives the request even if the service goes first.
    const auto cache = m_thumbnailCaptureCache;
    // A named local keeps the task object in this coroutine's frame for the whole wait.
    auto request = cache->snapshot(std::move(window), maximumSize, thumbnailScale);
    std::optional<QImage> image = co_await request;
    co_return image;
}

QCoro::Task<WindowThumbnailCaptureResult> WindowManagerService::snapshotResult(WindowDescriptor window,
                                                                               Size maximumSize)
{
    // The copy sits in the coroutine frame, so nothing after the co_await has to read a member of
    // the service.
    const auto cache = m_thumbnailCaptureCache;
    auto request = cache->snapshotResult(std::move(window), maximumSize, thumbnailScale);
    WindowThumbnailCaptureResult result = co_await request;
    co_return result;
}

// A window whose capture ended without an image has no entry in the result, so callers look ids up
// rather than expect one for each window.
QCoro::Task<QHash<QString, QImage>> WindowManagerService::snapshots(QList<WindowDescriptor> windows, Size maximumSize)
{
    const auto cache = m_thumbnailCaptureCache;
    auto request = cache->snapshots(std::move(windows), maximumSize, thumbnailScale);
    QHash<QString, QImage> images = co_await request;
    co_return images;
}

// Runs to its end without suspending, so the member is used directly. An empty maximumAge is
// passed on as it is and means the cache's own time-to-live.
QHash<QString, QImage> WindowManagerService::cachedSnapshots(const QList<WindowDescriptor> &windows, Size maximumSize,
                                                             std::optional<double> maximumAge)
{
    return m_thumbnailCaptureCache->cachedSnapshots(windows, maximumSize, thumbnailScale, maximumAge);
}

QCoro::Task<> WindowManagerService::prepareThumbnailCapture()
{
    const auto cache = m_thumbnailCaptureCache;
    auto preparation = cache->prepareForCapture();
    co_await preparation;
}

void WindowManagerService::invalidateSnapshotCache(std::optional<std::uint32_t> windowID)
{
    // Tests whether a number was given, not its value: a given 0 is still passed as a set of one,
    // and only an absent number clears everything.
    if (windowID)
        m_thumbnailCaptureCache->invalidate({*windowID});
    else
        m_thumbnailCaptureCache->invalidateAll();
}

} // namespace Vorazar
