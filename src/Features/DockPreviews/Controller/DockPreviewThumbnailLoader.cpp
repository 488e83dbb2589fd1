/*
 * Runs a capped pool of window captures as coroutines that feed one another: `schedule` starts as
 * many as the cap allows, and `runCapture` files each result, passes it to the model and calls
 * `schedule` again for the freed slot. The completed, deferred and in-flight sets together decide
 * which windows are skipped. `start` needs a clean slate, so it goes through `stop`, whose new
 * generation cuts off results still on their way.
 */
#include "Features/DockPreviews/Controller/DockPreviewThumbnailLoader.h"

#include "Core/Previews/WindowListOverlayModel.h"
#include "Features/DockPreviews/DockPreviewScrollState.h"

#include <algorithm>

namespace Vorazar {

DockPreviewThumbnailLoader::DockPreviewThumbnailLoader(int maximumConcurrentCaptures, RefreshDelay refreshDelay,
                                                       Capture capture)
    : m_capture(std::move(capture))
    , m_maximumConcurrentCaptures(std::max(maximumConcurrentCaptures, 1))
    , m_refreshDelay(std::move(refreshDelay))
{
}

DockPreviewThumbnailLoader::~DockPreviewThumbnailLoader()
{
    // Captures in flight run to their end and find the loader gone.
    m_refreshTask.stop();
}

DockPreviewThumbnailLoader::RefreshDelay DockPreviewThumbnailLoader::sleeping(Scheduler &scheduler, double seconds)
{
    return [&scheduler, seconds](std::stop_token token) { return scheduler.sleep(seconds, std::move(token)); };
}

void DockPreviewThumbnailLoader::start(QList<WindowDescriptor> windows, std::weak_ptr<WindowListOverlayModel> model,
                                       const DockPreviewScrollState &scrollState)
{
    // The order matters: `stop` empties the window list and model, and `prioritize` schedules at
    // once, so both must be filled in between.
    stop();
    m_windows = std::move(windows);
    m_model = std::move(model);
    prioritize(scrollState);
    if (m_refreshDelay) {
        runRefreshLoop(m_lifetime, m_refreshDelay, m_refreshTask.replace());
    }
}

void DockPreviewThumbnailLoader::prioritize(const DockPreviewScrollState &scrollState)
{
    m_deferredIDs.clear();
    m_requestedIndices = scrollState.thumbnailRequestIndices();
    schedule();
}

void DockPreviewThumbnailLoader::stop()
{
    m_refreshTask.stop();
    // A capture cannot be interrupted, only ignored: the stop request and the new generation each
    // make `runCapture` drop its result.
    m_generation = QUuid::createUuid();
    for (std::stop_source &task : m_tasks)
        task.request_stop();
    m_tasks.clear();
    m_completedIDs.clear();
    m_deferredIDs.clear();
    m_lastRequestSequence.clear();
    m_requestSequence = 0;
    m_requestedIndices.clear();
    m_windows.clear();
    m_model.reset();
}

void DockPreviewThumbnailLoader::schedule()
{
    // Indices come from the scroll state and may not fit the window list, so those out of range
    // are dropped before any lookup.
    QList<int> indices;
    for (int index : std::as_const(m_requestedIndices))
        if (index >= 0 && index < m_windows.size())
            indices.append(index);
    // Never-asked windows first in the wanted order; after a refresh, the one asked longest ago.
    std::stable_sort(indices.begin(), indices.end(), [this](int a, int b) {
        // Sequence numbers start at 1, so 0 means never asked. Wanted indices 0, 1, 2 with
        // sequences 5, 0, 3 are taken as 1, 2, 0.
        return m_lastRequestSequence.value(m_windows.at(a).id, 0) < m_lastRequestSequence.value(m_windows.at(b).id, 0);
    });
    for (int index : std::as_const(indices)) {
        if (m_tasks.size() >= m_maximumConcurrentCaptures)
            return;
        const WindowDescriptor &window = m_windows.at(index);
        if (m_completedIDs.contains(window.id) || m_deferredIDs.contains(window.id) || m_tasks.contains(window.id))
            continue;
        // Without a window ID there is nothing to capture; marking it completed keeps it from
        // taking a slot.
        if (!window.windowID) {
            m_completedIDs.insert(window.id);
            continue;
        }
        m_lastRequestSequence.insert(window.id, ++m_requestSequence);
        std::stop_source task;
        const std::stop_token token = task.get_token();
        // Registered before the capture starts, because a QCoro task runs at once and may finish
        // inside the call, when `runCapture` must find the entry to remove.
        m_tasks.insert(window.id, std::move(task));
        runCapture(m_lifetime, m_capture, window, m_generation, token);
    }
}

QCoro::Task<> DockPreviewThumbnailLoader::runRefreshLoop(Lifetime::Token alive, RefreshDelay refreshDelay,
                                                         std::stop_token stop)
{
    for (;;) {
        if (stop.stop_requested())
            co_return;
        const SleepResult slept = co_await refreshDelay(stop);
        if (slept == SleepResult::cancelled || stop.stop_requested() || alive.expired())
            co_return;
        // Windows still being captured stay in `m_tasks`, so a new pass does not ask for them
        // twice.
        m_completedIDs.clear();
        m_deferredIDs.clear();
        schedule();
    }
}

QCoro::Task<> DockPreviewThumbnailLoader::runCapture(Lifetime::Token alive, Capture capture, WindowDescriptor window,
                                                     QUuid generation, std::stop_token stop)
{
    const WindowThumbnailCaptureResult result = co_await capture(window);
    // The lifetime comes first, since `m_generation` may be read only while the loader exists.
    if (alive.expired() || stop.stop_requested() || generation != m_generation)
        co_return;
    m_tasks.remove(window.id);
    // A deferred window is retried after the next `prioritize` or refresh, a completed one only
    // after a refresh.
    if (result.kind() == WindowThumbnailCaptureResult::Kind::deferred)
        m_deferredIDs.insert(window.id);
    else
        m_completedIDs.insert(window.id);
    if (const std::shared_ptr<WindowListOverlayModel> model = m_model.lock()) {
        WindowListOverlayModel::Thumbnails images;
        if (const std::optional<QImage> image = result.image())
            images.insert(window.id, *image);
        model->applyThumbnails(images, {window});
    }
    schedule();
}

} // namespace Vorazar
