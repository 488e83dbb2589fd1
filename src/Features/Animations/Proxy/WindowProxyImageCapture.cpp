/*
 * Takes still images of a window and of its backdrops concurrently and answers with all of them or
 * with one error. Both public entry points run their work through the coordinator's animation
 * capture and await it. Beneath them each still is a shared task of its own, and one small
 * collector coroutine per backdrop writes into a shared collection, whose completion resolves when
 * the last collector is through. On failure the remaining tasks are cancelled and still awaited
 * before the error is returned.
 */
#include "Features/Animations/Proxy/WindowProxyImageCapture.h"

#include "Core/Capture/ScreenCaptureActivityCoordinator.h"
#include "Core/Capture/WindowProxyStillCapture.h"
#include "Shared/Cancellation.h"
#include "Shared/Completion.h"
#include "Shared/SharedTask.h"

#include <memory>

namespace Vorazar {

namespace {

using Platform::CaptureError;

// The backdrop stills of one capture, collected in the order they finish. The first failure
// cancels the others; the collection ends once every still has ended.
struct BackdropCollection {
    QList<CapturedBackdrop> backdrops;
    std::optional<CaptureError> error;
    QList<SharedTask<Platform::CaptureResult<QImage>>> stills;
    // Set to the full count before any collector runs, so a still that ends at once cannot bring
    // it to zero early.
    qsizetype remaining = 0;
    Completion<> done;
};

// Runs detached from the loop that starts it, so it takes its arguments by value, and the shared
// pointer keeps the collection alive until the last collector has finished.
QCoro::Task<> collectBackdrop(std::shared_ptr<BackdropCollection> collection,
                              SharedTask<Platform::CaptureResult<QImage>> still, BackdropCapture request)
{
    const auto image = co_await still;
    if (image) {
        collection->backdrops.append(CapturedBackdrop{*image, request.frame, request.scale});
    } else if (!collection->error) {
        // Only the first error is stored. Siblings cancelled here may end with errors of their
        // own, which must not replace the real cause.
        collection->error = image.error();
        for (auto &other : collection->stills)
            other.cancel();
    }
    // Counted down on success and on failure alike. With three stills it goes 2, 1, 0, and only
    // the collector that reaches 0 resolves the completion.
    if (--collection->remaining == 0)
        collection->done.resolve();
}

SharedTask<Platform::CaptureResult<QImage>> startStill(Platform::ScreenCapture *capture,
                                                       const Platform::ContentFilter &filter,
                                                       const Platform::StreamConfiguration &configuration,
                                                       WindowProxyStillCapture::Content content)
{
    return SharedTask<Platform::CaptureResult<QImage>>::start(
        [capture, filter, configuration, content](std::stop_token stop) {
            return WindowProxyStillCapture::captureImage(*capture, filter, configuration, content, std::move(stop));
        });
}

// Every backdrop still at once; the first failure cancels the others and fails the collection
// once all have ended. A stop cancels every still.
QCoro::Task<Platform::CaptureResult<QList<CapturedBackdrop>>>
captureBackdropStills(Platform::ScreenCapture *capture, QList<BackdropCapture> backdrops, std::stop_token stop)
{
    const auto collection = std::make_shared<BackdropCollection>();
    collection->remaining = backdrops.size();
    for (const auto &backdrop : backdrops) {
        collection->stills.append(
            startStill(capture, backdrop.filter, backdrop.configuration, WindowProxyStillCapture::Content::display));
    }
    // Registered once every still is in the list, so a stop finds all of them.
    const auto registration = onCancellation(stop, [collection]() mutable {
        for (auto &still : collection->stills)
            still.cancel();
    });
    // A second loop, because a collector whose still has already failed cancels through the stills
    // list at once. Started inside the first loop, it would miss the stills not yet appended.
    for (qsizetype i = 0; i < backdrops.size(); ++i)
        collectBackdrop(collection, collection->stills[i], backdrops[i]);
    // Without backdrops there is no collector to resolve the completion, and the await below would
    // never return.
    if (backdrops.isEmpty())
        collection->done.resolve();
    co_await collection->done;
    if (collection->error)
        co_return std::unexpected(*collection->error);
    co_return collection->backdrops;
}

// The window still and every backdrop still at once; the window is awaited after the backdrops.
QCoro::Task<Platform::CaptureResult<CapturedImages>>
captureContent(Platform::ScreenCapture *capture, Platform::ContentFilter windowFilter,
               Platform::StreamConfiguration windowConfiguration, std::optional<double> shadowScale,
               QList<BackdropCapture> backdrops, std::stop_token stop)
{
    auto window = startStill(capture, windowFilter, windowConfiguration, WindowProxyStillCapture::Content::window);
    const auto registration = onCancellation(stop, [window]() mutable { window.cancel(); });
    auto stills = captureBackdropStills(capture, std::move(backdrops), stop);
    const auto collected = co_await stills;
    if (!collected) {
        // The window is cancelled and then awaited, so its task has ended before the error leaves.
        // The backdrop error is returned whatever the window's own result was.
        window.cancel();
        co_await window;
        co_return std::unexpected(collected.error());
    }
    const auto image = co_await window;
    if (!image)
        co_return std::unexpected(image.error());
    CapturedImages images{*image, std::nullopt, *collected};
    if (shadowScale)
        images.shadow = WindowProxyShadowCapture::make(*image, *shadowScale);
    co_return images;
}

} // namespace

QCoro::Task<Platform::CaptureResult<CapturedImages>> WindowProxyImageCapture::captureImages(
    Platform::ScreenCapture &capture, ScreenCaptureActivityCoordinator &coordinator,
    Platform::ContentFilter windowFilter, Platform::StreamConfiguration windowConfiguration,
    std::optional<double> shadowScale, QList<BackdropCapture> backdrops, std::stop_token stop)
{
    // One reservation covers the window and every backdrop.
    Platform::ScreenCapture *target = &capture;
    auto reserved = coordinator.performAnimationCapture(
        [capture = target, windowFilter, windowConfiguration, shadowScale, backdrops, stop] {
            // The called coroutine takes its arguments by value, so its frame owns copies and does
            // not depend on this closure staying alive. Only the capture is passed as a pointer.
            return captureContent(capture, windowFilter, windowConfiguration, shadowScale, backdrops, stop);
        });
    co_return co_await reserved;
}

QCoro::Task<Platform::CaptureResult<QList<CapturedBackdrop>>>
WindowProxyImageCapture::captureBackdrops(Platform::ScreenCapture &capture,
                                          ScreenCaptureActivityCoordinator &coordinator,
                                          QList<BackdropCapture> backdrops, std::stop_token stop)
{
    Platform::ScreenCapture *target = &capture;
    auto reserved = coordinator.performAnimationCapture(
        [capture = target, backdrops, stop] { return captureBackdropStills(capture, backdrops, stop); });
    co_return co_await reserved;
}

} // namespace Vorazar
