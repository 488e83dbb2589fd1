#pragma once

#include "Features/Animations/Proxy/WindowProxyRenderCaptureTarget.h"
#include "Platform/ScreenCapture.h"
#include "Shared/Lifetime.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QMap>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace Vorazar {

class RenderCaptureDiagnosticsInterface;
class Scheduler;
class ScreenCaptureActivityCoordinator;
class WindowProxyRenderCaptureBudget;

// Live captures ("renders") of a real window at its destination frame, for one owner (a proxy
// session or a tiling proxy). The owner asks often and cheaply; at most one capture runs, a new
// target replaces the one waiting, each request waits the readiness delay, a capture that could
// not end before its deadline is not started, the window is checked to stand at the target
// before and after the still, the pixel budget is shared with every other owner, and every skip
// and finish is reported to the performance monitor. State lives on the main thread; the
// window-list reads and the still are awaited where the capture platform runs them.
class WindowProxyRenderCapture {
public:
    static constexpr std::int64_t maximumPixels = 2'000'000;
    // The least time left before the deadline to start or go on.
    static constexpr double minimumTimeLeft = 0.06;

    // One delivered render: the window alone without its shadow, the frame observed right after
    // the still (accessibility space), the whole image as content, and the effective scale.
    struct Frame {
        QImage image;
        Rect windowFrame;
        Rect contentPixelRect;
        double pixelsPerPoint = 1;
    };

    using ObserveWindow = std::function<QCoro::Task<std::optional<WindowProxyRenderCaptureTarget::Observation>>(
        WindowProxyRenderCaptureTarget)>;
    // The owner's own test that the render is still wanted; main thread.
    using IsCurrent = std::function<bool()>;

    // Everything must outlive the capture and its last run; without `observeWindow` the window
    // is observed through the screen capture's window-list read. The clock is the scheduler's.
    WindowProxyRenderCapture(WindowProxyRenderCaptureBudget &budget, Scheduler &scheduler, double readinessDelay,
                             ScreenCaptureActivityCoordinator &coordinator, Platform::ScreenCapture &screenCapture,
                             RenderCaptureDiagnosticsInterface &diagnostics, ObserveWindow observeWindow = {});
    ~WindowProxyRenderCapture();
    WindowProxyRenderCapture(const WindowProxyRenderCapture &) = delete;
    WindowProxyRenderCapture &operator=(const WindowProxyRenderCapture &) = delete;

    std::function<void(const Frame &)> onFrame;
    // A started capture failed.
    std::function<void()> onFailure;
    std::function<void(const QMap<QString, QString> &)> onDiagnostic;

    // Asks for a render of the filter's window at the target with `scale` pixels per point,
    // useful until `deadline` (uptime seconds). The outcome comes through the callbacks.
    void capture(Platform::ContentFilter filter, WindowProxyRenderCaptureTarget target, double scale, double deadline,
                 IsCurrent isCurrent);
    // Forgets everything asked so far; a run in flight ends but delivers nothing.
    void invalidate();
    // Stops for good and drops the callbacks.
    void stop();

    // A still of the window alone, scaled to fit the size without keeping its proportions,
    // without shadow, clipping, cursor or child windows; sides below 2 become 1.
    static Platform::StreamConfiguration configuration(int width, int height);

    std::uint64_t generation() const { return m_generation; }
    bool isInFlight() const { return m_inFlight; }
    bool hasPending() const { return m_pending.has_value(); }
    bool isWaitingForBudget() const { return m_budgetWaiter.has_value(); }
    bool isStopped() const { return m_stopped; }
    int coalesced() const { return m_coalesced; }

private:
    using Operation = std::function<QCoro::Task<Platform::CaptureResult<QImage>>()>;

    struct Request {
        std::uint64_t generation = 0;
        WindowProxyRenderCaptureTarget target;
        double deadline = 0;
        std::int64_t pixels = 0;
        double scale = 1;
        double readyAt = 0;
        Operation operation;
        IsCurrent isCurrent;
    };

    enum class Failure { targetChanged, superseded, capture };
    struct CapturedImage {
        QImage image;
        Rect observedFrame;
    };
    struct RunResult {
        std::optional<CapturedImage> captured;
        Failure failure = Failure::capture;
    };

    // Everything a run needs once its capture may be gone.
    struct Services {
        WindowProxyRenderCaptureBudget &budget;
        // The budget, scheduler and diagnostics belong to the application; this tells whether
        // they are still there when a capture answers after the application has gone.
        Lifetime::Token budgetLifetime;
        Scheduler &scheduler;
        ScreenCaptureActivityCoordinator &coordinator;
        RenderCaptureDiagnosticsInterface &diagnostics;
        ObserveWindow observeWindow;
    };

    void request(WindowProxyRenderCaptureTarget target, double deadline, std::int64_t pixels, double scale,
                 IsCurrent isCurrent, Operation operation);
    void cancelPendingWaits();
    void beginPendingCapture();
    void grantedLease(Request request, QUuid lease);
    void start(Request request, QUuid lease);
    QString finish(const RunResult &result, const Request &request);
    void noteSkipped(const QString &reason);

    static QCoro::Task<> run(std::shared_ptr<Services> services, Lifetime::Token alive,
                             WindowProxyRenderCapture *capture, Request request, QUuid lease, double startedAt);
    static QCoro::Task<RunResult> body(std::shared_ptr<Services> services, std::function<bool()> stillCurrent,
                                       std::function<bool()> stillInTime, Request request);

    std::shared_ptr<Services> m_services;
    Platform::ScreenCapture &m_screenCapture;
    double m_readinessDelay = 0;
    Lifetime m_alive;

    bool m_stopped = false;
    std::uint64_t m_generation = 0;
    std::optional<Request> m_pending;
    std::optional<Request> m_confirmation;
    std::optional<WindowProxyRenderCaptureTarget> m_requestedTarget;
    bool m_inFlight = false;
    int m_coalesced = 0;
    std::optional<std::uint64_t> m_readinessTimer;
    std::optional<QUuid> m_budgetWaiter;
};

} // namespace Vorazar
