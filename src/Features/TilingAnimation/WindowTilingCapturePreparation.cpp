/*
 * Turns a list of windows on one display into the pictures a tiling stage is drawn from. A
 * coroutine loads the catalog, resolves the display and a filter for each window, then starts one
 * shared task per still, with the backdrop in the last slot. A detached collector per task writes
 * into a shared record, and the one that finishes last resolves the completion the main coroutine
 * waits on. Results are therefore read only after every still has ended, even when one has failed.
 */
#include "Features/TilingAnimation/WindowTilingCapturePreparation.h"

#include "Core/Capture/ScreenCaptureActivityCoordinator.h"
#include "Core/Capture/ScreenCaptureStillConfiguration.h"
#include "Core/Capture/WindowProxyStillCapture.h"
#include "Features/Animations/WindowProxyAnimationGeometry.h"
#include "Shared/Cancellation.h"
#include "Shared/Completion.h"
#include "Shared/SharedTask.h"

#include <memory>
#include <utility>

namespace Vorazar {

namespace {

using Error = WindowTilingPreparationError;
using Still = SharedTask<Platform::CaptureResult<QImage>>;

// Every still of one preparation, the backdrop last; it ends once every still has ended.
struct Stills {
    // Slot i belongs to item i in both lists, and the slot after the last item to the backdrop:
    // with 3 windows the backdrop is index 3.
    QList<Still> tasks;
    QList<QImage> images;
    // Keeps the first window error only, so the cancellations it sets off cannot replace it.
    std::optional<Platform::CaptureError> windowError;
    std::optional<Platform::CaptureError> backdropError;
    qsizetype remaining = 0;
    Completion<> done;

    void cancelAll()
    {
        for (auto &task : tasks)
            task.cancel();
    }
};

// Runs detached, so it holds a share of the record and keeps it alive until its own still has
// ended.
QCoro::Task<> collect(std::shared_ptr<Stills> stills, qsizetype index, bool isBackdrop)
{
    const auto image = co_await stills->tasks[index];
    if (image) {
        stills->images[index] = *image;
    } else if (isBackdrop) {
        stills->backdropError = image.error();
    } else if (!stills->windowError) {
        stills->windowError = image.error();
        stills->cancelAll();
    }
    // Counts down on failure as well as success; an early return above would leave the preparation
    // waiting forever.
    if (--stills->remaining == 0)
        stills->done.resolve();
}

// One still in an animation capture of its own; cancelled for a size that gives no pixels.
QCoro::Task<Platform::CaptureResult<QImage>> captureStill(WindowTilingCapturePreparation::Services services,
                                                          Platform::ContentFilter filter, Size size, double scale,
                                                          std::int64_t budget, bool isBackdrop, std::stop_token stop)
{
    // A window without a usable size ends as cancelled, so the preparation reports a cancellation
    // and not a capture error.
    const auto pixels = WindowProxyAnimationGeometry::pixelSize(size, scale, budget);
    if (!pixels || stop.stop_requested())
        co_return std::unexpected(Platform::CaptureError::cancelled);
    const auto configuration =
        WindowTilingCapturePreparation::captureConfiguration(int(pixels->width), int(pixels->height), isBackdrop);
    Platform::ScreenCapture *capture = &services.capture;
    const auto content =
        isBackdrop ? WindowProxyStillCapture::Content::display : WindowProxyStillCapture::Content::window;
    // The capture starts inside the callback, so the coordinator can place it within its own
    // activity. The lambda copies what it needs and reaches the capture service by pointer.
    auto reserved = services.coordinator.performAnimationCapture([capture, filter, configuration, content, stop] {
        return WindowProxyStillCapture::captureImage(*capture, filter, configuration, content, stop);
    });
    co_return co_await reserved;
}

Still startStill(WindowTilingCapturePreparation::Services services, Platform::ContentFilter filter, Size size,
                 double scale, std::int64_t budget, bool isBackdrop)
{
    // The arguments are copied into the coroutine's own frame, so the still does not depend on
    // this lambda staying alive.
    return Still::start([services, filter, size, scale, budget, isBackdrop](std::stop_token stop) {
        return captureStill(services, filter, size, scale, budget, isBackdrop, std::move(stop));
    });
}

} // namespace

std::int64_t WindowTilingCapturePreparation::windowPixelBudget(qsizetype windowCount)
{
    // The division rounds down, so the shares never exceed the total: 3 windows get 5,333,333
    // each, 15,999,999 together. The test also avoids dividing by zero.
    return windowCount > 0 ? backdropPixelBudget / windowCount : backdropPixelBudget;
}

Platform::StreamConfiguration WindowTilingCapturePreparation::captureConfiguration(int width, int height,
                                                                                   bool isBackdrop)
{
    Platform::StreamConfiguration configuration = isBackdrop
        ? ScreenCaptureStillConfiguration::makeBackdrop(width, height)
        : ScreenCaptureStillConfiguration::make(width, height);
    configuration.ignoreGlobalClipSingleWindow = true;
    if (!isBackdrop)
        configuration.ignoreShadowsSingleWindow = true;
    configuration.scalesToFit = true;
    return configuration;
}

QCoro::Task<WindowTilingCaptureOutcome> WindowTilingCapturePreparation::capture(Services services, QList<Item> items,
                                                                                std::uint32_t displayID,
                                                                                Platform::Screen screen,
                                                                                std::stop_token stop)
{
    QSet<std::uint32_t> windowIDs;
    QList<std::uint32_t> excluded;
    for (const Item &item : std::as_const(items)) {
        windowIDs.insert(item.windowID);
        excluded << item.windowID;
    }
    auto loading = services.loadCatalog(windowIDs, displayID, stop);
    const auto catalog = co_await loading;
    if (!catalog) {
        co_return std::unexpected(catalog.error() == Platform::CaptureError::cancelled ? Error{Error::Kind::cancelled}
                                                                                       : Error{Error::Kind::catalog});
    }
    // Points into the catalog, which stays in this coroutine's frame, so it remains valid across
    // the waits.
    const Platform::ShareableDisplay *display = nullptr;
    for (const auto &candidate : catalog->displays) {
        if (candidate.displayID == displayID) {
            display = &candidate;
            break;
        }
    }
    if (!display)
        co_return std::unexpected(Error{Error::Kind::display});
    WindowTilingCaptures captures;
    // One absent window fails the whole preparation before any still starts. Appending in item
    // order keeps filters[i] matched to items[i].
    for (const Item &item : std::as_const(items)) {
        const auto found = std::find_if(catalog->windows.cbegin(), catalog->windows.cend(),
                                        [&](const auto &window) { return window.windowID == item.windowID; });
        if (found == catalog->windows.cend())
            co_return std::unexpected(Error{Error::Kind::window});
        captures.filters << Platform::ContentFilter::desktopIndependentWindow(*found, screen.backingScaleFactor);
    }
    // The catalog can arrive although a stop came during the load; checking here avoids starting
    // stills nobody wants.
    if (stop.stop_requested())
        co_return std::unexpected(Error{Error::Kind::cancelled});

    const auto stills = std::make_shared<Stills>();
    const std::int64_t budget = windowPixelBudget(items.size());
    for (qsizetype i = 0; i < items.size(); ++i) {
        stills->tasks << startStill(services, captures.filters[i], items[i].source.size, screen.backingScaleFactor,
                                    budget, false);
    }
    stills->tasks << startStill(services, Platform::ContentFilter::displayExcludingWindows(*display, excluded),
                                screen.frame.size, screen.backingScaleFactor, backdropPixelBudget, true);
    // Both must be set before the first collector runs: a coroutine runs at once up to its first
    // real wait, so a still that has already ended fills its slot and counts down immediately.
    stills->images.resize(stills->tasks.size());
    stills->remaining = stills->tasks.size();
    // Registered once the task list is complete, so a stop reaches the backdrop too. It does not
    // skip the wait below: cancelled stills still have to end.
    const CancellationRegistration registration(stop, [stills] { stills->cancelAll(); });
    for (qsizetype i = 0; i < stills->tasks.size(); ++i)
        collect(stills, i, i == items.size());
    co_await stills->done;

    // A window error wins because it also cancels the backdrop, whose own error may then be a mere
    // consequence.
    const auto failure = stills->windowError ? stills->windowError : stills->backdropError;
    if (failure) {
        co_return std::unexpected(*failure == Platform::CaptureError::cancelled
                                      ? Error{Error::Kind::cancelled}
                                      : Error{Error::Kind::capture, *failure});
    }
    // Taking the backdrop off the end leaves exactly one image per item.
    captures.backdrop = stills->images.takeLast();
    captures.images = stills->images;
    co_return captures;
}

} // namespace Vorazar
