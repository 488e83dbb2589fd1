/*
 * Runs the proxy's captures as shared tasks and keeps a handle on the one in flight, so that it
 * can be cancelled or handed over. A started capture gets a generation number and a small watcher
 * coroutine, which empties the slot when the capture ends, provided the number still matches. The
 * shadowless retry has a handle of its own, is told apart by task identity and leaves the
 * generation alone.
 */
#include "Features/Animations/Proxy/WindowProxyCaptureSlot.h"

#include "Core/Capture/ScreenCaptureActivityCoordinator.h"
#include "Core/Capture/WindowProxyStillCapture.h"
#include "Features/Animations/Proxy/WindowProxyImageCapture.h"

namespace Vorazar {

WindowProxyCaptureSlot::WindowProxyCaptureSlot(Platform::ScreenCapture &capture,
                                               ScreenCaptureActivityCoordinator &coordinator)
    : m_capture(capture)
    , m_coordinator(coordinator)
{
}

std::optional<std::pair<std::uint64_t, WindowProxyCaptureSlot::CaptureTask>>
WindowProxyCaptureSlot::start(const Platform::ContentFilter &windowFilter,
                              const Platform::StreamConfiguration &windowConfiguration,
                              std::optional<double> measuringShadowAt, const QList<BackdropCapture> &backdrops)
{
    if (m_inFlightCaptureTask)
        return std::nullopt;
    const std::uint64_t generation = ++m_generation;
    Platform::ScreenCapture *capture = &m_capture;
    ScreenCaptureActivityCoordinator *coordinator = &m_coordinator;
    // The lambda holds plain pointers to the capture and the coordinator rather than the slot, so
    // the task can go on after the slot is gone.
    const auto task = CaptureTask::start(
        [capture, coordinator, windowFilter, windowConfiguration, measuringShadowAt, backdrops](std::stop_token stop) {
            return WindowProxyImageCapture::captureImages(*capture, *coordinator, windowFilter, windowConfiguration,
                                                          measuringShadowAt, backdrops, std::move(stop));
        });
    // Stored before the watcher starts, so that a watcher resuming at once still finds the task to
    // clear.
    m_inFlightCaptureTask = task;
    clearWhenFinished(m_alive, generation, task);
    return std::pair(generation, task);
}

QCoro::Task<> WindowProxyCaptureSlot::clearWhenFinished(Lifetime::Token alive, std::uint64_t generation,
                                                        CaptureTask task)
{
    // The token is a by-value parameter and lives in the coroutine frame. It must be checked
    // before clear, since the slot may have been destroyed during the wait.
    co_await task;
    if (!alive.expired())
        clear(generation);
}

void WindowProxyCaptureSlot::clear(std::uint64_t ifCurrent)
{
    // If capture 3 is cancelled the generation becomes 4, and the next start makes it 5. The late
    // clear(3) then matches nothing and leaves capture 5 in place.
    if (m_generation == ifCurrent)
        m_inFlightCaptureTask.reset();
}

WindowProxyCaptureSlot::RetryTask
WindowProxyCaptureSlot::startShadowlessRetry(const Platform::ContentFilter &filter,
                                             const Platform::StreamConfiguration &configuration)
{
    Platform::ScreenCapture *capture = &m_capture;
    ScreenCaptureActivityCoordinator *coordinator = &m_coordinator;
    const auto task = RetryTask::start([capture, coordinator, filter, configuration](std::stop_token stop) {
        return coordinator->performAnimationCapture([capture, filter, configuration, stop] {
            return WindowProxyStillCapture::captureImage(*capture, filter, configuration,
                                                         WindowProxyStillCapture::Content::window, stop);
        });
    });
    if (m_inFlightShadowlessRetryTask)
        m_inFlightShadowlessRetryTask->cancel();
    m_inFlightShadowlessRetryTask = task;
    return task;
}

void WindowProxyCaptureSlot::forgetShadowlessRetry(const RetryTask &retry)
{
    // A retry that was already replaced compares unequal, so its late end does not drop the newer
    // one.
    if (m_inFlightShadowlessRetryTask == retry)
        m_inFlightShadowlessRetryTask.reset();
}

void WindowProxyCaptureSlot::cancel()
{
    if (m_inFlightShadowlessRetryTask)
        m_inFlightShadowlessRetryTask->cancel();
    m_inFlightShadowlessRetryTask.reset();
    // Without a capture in flight the generation stays as it is.
    if (!m_inFlightCaptureTask)
        return;
    ++m_generation;
    // The slot is emptied before the cancellation, so code that runs because of it already finds
    // the slot free.
    auto task = std::exchange(m_inFlightCaptureTask, std::nullopt);
    task->cancel();
}

std::optional<WindowProxyCaptureSlot::CaptureTask> WindowProxyCaptureSlot::take()
{
    if (!m_inFlightCaptureTask)
        return std::nullopt;
    ++m_generation;
    // The task is not cancelled. It keeps running for the caller, and its watcher no longer
    // matches the advanced generation.
    return std::exchange(m_inFlightCaptureTask, std::nullopt);
}

void WindowProxyCaptureSlot::abandon()
{
    // The lifetime ends before the tasks are cancelled, so a watcher woken by the cancellation
    // sees an expired token and does not call clear.
    m_alive.end();
    if (m_inFlightCaptureTask)
        m_inFlightCaptureTask->cancel();
    if (m_inFlightShadowlessRetryTask)
        m_inFlightShadowlessRetryTask->cancel();
}

} // namespace Vorazar
