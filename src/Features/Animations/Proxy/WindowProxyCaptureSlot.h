#pragma once

#include "Features/Animations/Proxy/WindowProxyCapturedImages.h"
#include "Platform/ScreenCapture.h"
#include "Shared/Lifetime.h"
#include "Shared/SharedTask.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QList>

#include <cstdint>
#include <optional>
#include <utility>

namespace Vorazar {

class ScreenCaptureActivityCoordinator;

// The proxy controller's capture slot: at most one window-and-backdrop capture in flight, and the
// shadowless recapture that may replace a capture without a shadow.
//
// Every start, cancellation and hand-over advances `generation`; a finishing capture clears the
// slot only while the generation is still the one it started with. Main thread only; the capture
// and the coordinator must outlive the slot.
class WindowProxyCaptureSlot final {
public:
    using CaptureResult = Platform::CaptureResult<CapturedImages>;
    using CaptureTask = SharedTask<CaptureResult>;
    using RetryTask = SharedTask<Platform::CaptureResult<QImage>>;

    WindowProxyCaptureSlot(Platform::ScreenCapture &capture, ScreenCaptureActivityCoordinator &coordinator);
    WindowProxyCaptureSlot(const WindowProxyCaptureSlot &) = delete;
    WindowProxyCaptureSlot &operator=(const WindowProxyCaptureSlot &) = delete;

    // Starts a capture and answers its generation and task; none (and nothing changed) while
    // one is in flight.
    std::optional<std::pair<std::uint64_t, CaptureTask>> start(const Platform::ContentFilter &windowFilter,
                                                               const Platform::StreamConfiguration &windowConfiguration,
                                                               std::optional<double> measuringShadowAt,
                                                               const QList<BackdropCapture> &backdrops);
    // Forgets the capture when the generation is still the given one.
    void clear(std::uint64_t ifCurrent);
    // Replaces the running shadowless recapture, if any, with a new one.
    RetryTask startShadowlessRetry(const Platform::ContentFilter &filter,
                                   const Platform::StreamConfiguration &configuration);
    // Forgets the shadowless recapture when it is still the given one.
    void forgetShadowlessRetry(const RetryTask &retry);
    // Cancels and forgets the shadowless recapture, then the capture (advancing the generation).
    void cancel();
    // The capture in flight, given up by the slot (advancing the generation); none without one.
    std::optional<CaptureTask> take();
    // Cancels both tasks for good: nothing that finishes later touches the slot.
    void abandon();

    std::uint64_t generation() const { return m_generation; }
    bool hasInFlightCapture() const { return m_inFlightCaptureTask.has_value(); }

private:
    QCoro::Task<> clearWhenFinished(Lifetime::Token alive, std::uint64_t generation, CaptureTask task);

    Platform::ScreenCapture &m_capture;
    ScreenCaptureActivityCoordinator &m_coordinator;
    std::uint64_t m_generation = 0;
    std::optional<CaptureTask> m_inFlightCaptureTask;
    std::optional<RetryTask> m_inFlightShadowlessRetryTask;
    // Captures that finish after the slot is gone find it expired.
    Lifetime m_alive;
};

} // namespace Vorazar
