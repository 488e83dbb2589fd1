/*
 * Captures a still image of a window for a requested target and hands it to callbacks, with one
 * capture under way at a time. A request for a new target replaces the waiting one and raises a
 * generation number, which marks earlier work as stale. The waiting request passes through a
 * readiness delay and then a pixel budget, whose lease lets the capture start. The run observes
 * the window before and after taking the image, gives the lease back and reports the outcome. When
 * it finishes, it delivers the image or falls back to a repeated request, then starts whatever is
 * waiting. Because a run can outlive its owner, it holds shared services and a lifetime token and
 * checks the token before touching the owner.
 */
#include "Features/Animations/Proxy/WindowProxyRenderCapture.h"

#include "Core/Capture/ScreenCaptureActivityCoordinator.h"
#include "Core/Capture/WindowProxyStillCapture.h"
#include "Features/Animations/Proxy/WindowProxyRenderCaptureBudget.h"
#include "Features/Animations/WindowProxyAnimationGeometry.h"
#include "Features/Diagnostics/RenderCaptureDiagnosticsInterface.h"
#include "Shared/Format.h"
#include "Shared/Scheduler.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace Vorazar {

namespace {

QMap<QString, QString> stillDetails(const QString &result)
{
    return {{QStringLiteral("stage"), QStringLiteral("destination_still")}, {QStringLiteral("result"), result}};
}

} // namespace

WindowProxyRenderCapture::WindowProxyRenderCapture(WindowProxyRenderCaptureBudget &budget, Scheduler &scheduler,
                                                   double readinessDelay, ScreenCaptureActivityCoordinator &coordinator,
                                                   Platform::ScreenCapture &screenCapture,
                                                   RenderCaptureDiagnosticsInterface &diagnostics,
                                                   ObserveWindow observeWindow)
    : m_screenCapture(screenCapture)
    , m_readinessDelay(readinessDelay)
{
    if (!observeWindow)
        observeWindow = [&screenCapture](WindowProxyRenderCaptureTarget target) {
            return target.observe(screenCapture);
        };
    // Kept behind a shared pointer so that a run or budget callback that outlives this object
    // still has them. The members are mostly references, which is why the budget's lifetime token
    // travels along: the run tests it before using the budget or diagnostics again.
    m_services = std::make_shared<Services>(
        Services{budget, budget.lifetime(), scheduler, coordinator, diagnostics, std::move(observeWindow)});
}

WindowProxyRenderCapture::~WindowProxyRenderCapture()
{
    // A run in flight still releases its lease and records its finish, as "owner_gone".
    cancelPendingWaits();
}

Platform::StreamConfiguration WindowProxyRenderCapture::configuration(int width, int height)
{
    Platform::StreamConfiguration configuration;
    // Anything below 2, including zero and negative sizes, becomes 1, so the stream is not given
    // an empty size.
    configuration.width = width < 2 ? 1 : width;
    configuration.height = height < 2 ? 1 : height;
    configuration.queueDepth = 1;
    configuration.showsCursor = false;
    configuration.capturesAudio = false;
    configuration.captureResolution = 1;
    configuration.includeChildWindows = false;
    configuration.scalesToFit = true;
    configuration.preservesAspectRatio = false;
    configuration.ignoreShadowsSingleWindow = true;
    configuration.ignoreGlobalClipSingleWindow = true;
    configuration.shouldBeOpaque = false;
    return configuration;
}

// Turns the target's size in points into a pixel size within maximumPixels and passes the capture
// on as a deferred operation. Nothing is captured here; request decides whether and when the
// operation runs.
void WindowProxyRenderCapture::capture(Platform::ContentFilter filter, WindowProxyRenderCaptureTarget target,
                                       double scale, double deadline, IsCurrent isCurrent)
{
    if (m_stopped)
        return;
    const auto size = WindowProxyAnimationGeometry::pixelSize(target.frame.size, scale, maximumPixels);
    // No usable pixel size. Older work is invalidated too, since its image would belong to a
    // request that this one has replaced.
    if (!size) {
        invalidate();
        noteSkipped(QStringLiteral("pixel_budget"));
        return;
    }
    const Platform::StreamConfiguration configuration =
        WindowProxyRenderCapture::configuration(int(size->width), int(size->height));
    // Widened before multiplying, so that the product is not computed in int.
    const std::int64_t pixels = std::int64_t(configuration.width) * configuration.height;
    // Measured from the pixel size actually chosen, not taken from `scale`. For 800 by 600 points
    // and 1200 by 901 pixels, the ratios are 1.5 across and about 1.502 down, so 1.5 is reported.
    const double effectiveScale =
        std::min(double(size->height) / target.frame.height(), double(size->width) / target.frame.width());
    Platform::ScreenCapture &screenCapture = m_screenCapture;
    // The filter and configuration are held by value because the operation may run long after this
    // call has returned, once the delay and the budget allow it.
    Operation operation = [&screenCapture, filter = std::move(filter), configuration]() {
        return WindowProxyStillCapture::captureImage(screenCapture, filter, configuration,
                                                     WindowProxyStillCapture::Content::window);
    };
    request(target, deadline, pixels, effectiveScale, std::move(isCurrent), std::move(operation));
}

// Tells a repeat from a new target. A repeat keeps the generation, so the capture under way stays
// valid; a new target raises it and makes earlier timers, leases and results stale.
void WindowProxyRenderCapture::request(WindowProxyRenderCaptureTarget target, double deadline, std::int64_t pixels,
                                       double scale, IsCurrent isCurrent, Operation operation)
{
    if (m_stopped)
        return;
    const double readyAt = m_services->scheduler.now() + m_readinessDelay;
    if (m_requestedTarget && m_requestedTarget->matches(target)) {
        // Already delivered for this place: asking again captures nothing.
        if (!m_pending && !m_inFlight)
            return;
        // Kept to take over should the capture under way fail.
        m_confirmation =
            Request{m_generation, target, deadline, pixels, scale, readyAt, std::move(operation), std::move(isCurrent)};
        return;
    }
    ++m_generation;
    m_requestedTarget = target;
    m_confirmation.reset();
    // Counts requests that arrived while another was waiting or running. The next run to finish
    // while this object exists reports the count and sets it back to zero.
    if (m_pending || m_inFlight)
        ++m_coalesced;
    // beginPendingCapture returns early while a timer or budget waiter is set, so the old
    // request's waits must be cleared for the new one to get its own.
    cancelPendingWaits();
    m_pending =
        Request{m_generation, target, deadline, pixels, scale, readyAt, std::move(operation), std::move(isCurrent)};
    beginPendingCapture();
}

void WindowProxyRenderCapture::cancelPendingWaits()
{
    if (m_readinessTimer)
        m_services->scheduler.cancel(TimerId{*std::exchange(m_readinessTimer, std::nullopt)});
    if (m_budgetWaiter)
        m_services->budget.cancelWaiter(*std::exchange(m_budgetWaiter, std::nullopt));
}

// Moves the waiting request one step on: drop it, wait for readiness, wait for budget, or start.
// Its guards make repeated calls harmless, which is why request, the timer and finish can all call
// it.
void WindowProxyRenderCapture::beginPendingCapture()
{
    if (m_stopped || m_inFlight || !m_pending)
        return;
    const double now = m_services->scheduler.now();
    // Time left is counted from the moment the capture could begin. With now at 10.0, readiness at
    // 10.3 and the deadline at 10.4, about 0.1 seconds remain, not 0.4. If that is under the
    // minimum, the request is dropped without waiting.
    if (m_pending->deadline - std::max(now, m_pending->readyAt) < minimumTimeLeft) {
        m_pending.reset();
        noteSkipped(QStringLiteral("deadline"));
        return;
    }
    if (m_pending->pixels < 1 || m_pending->pixels > WindowProxyRenderCaptureBudget::maximumPixels) {
        m_pending.reset();
        noteSkipped(QStringLiteral("pixel_budget"));
        return;
    }
    if (now < m_pending->readyAt) {
        if (m_readinessTimer)
            return;
        const std::uint64_t generation = m_pending->generation;
        // Rounded up so that the fractional nanosecond is not cut off and the timer does not aim
        // short of the ready time: 0.4 nanoseconds becomes 1, not 0.
        const auto nanoseconds = std::uint64_t(std::ceil((m_pending->readyAt - now) * 1e9));
        const Lifetime::Token alive = m_alive;
        m_readinessTimer = m_services->scheduler
                               .afterNanoseconds(nanoseconds,
                                                 [this, alive, generation] {
                                                     if (alive.expired() || m_generation != generation)
                                                         return;
                                                     // Cleared first: if the clock still reads slightly
                                                     // early, the next call must be able to set another
                                                     // timer and not stop at the guard above.
                                                     m_readinessTimer.reset();
                                                     beginPendingCapture();
                                                 })
                               .value;
        return;
    }
    if (m_budgetWaiter)
        return;
    if (const auto lease = m_services->budget.acquire(m_pending->pixels)) {
        Request request = *m_pending;
        start(std::move(request), *lease);
        return;
    }
    const Lifetime::Token alive = m_alive;
    const std::shared_ptr<Services> services = m_services;
    // The waiter holds the services itself, so a lease granted after this object is gone can still
    // be given back. Otherwise grantedLease takes over the lease.
    m_budgetWaiter = m_services->budget.waitForAvailability(m_pending->pixels,
                                                            [this, alive, services, request = *m_pending](QUuid lease) {
                                                                if (alive.expired()) {
                                                                    services->budget.release(lease);
                                                                    return;
                                                                }
                                                                grantedLease(request, lease);
                                                            });
}

// Owns the lease it is given: either start takes it or it is released here. The deadline is tested
// again because waiting for budget may have used up the time.
void WindowProxyRenderCapture::grantedLease(Request request, QUuid lease)
{
    m_budgetWaiter.reset();
    if (!m_stopped && m_generation == request.generation
        && request.deadline - m_services->scheduler.now() >= minimumTimeLeft) {
        start(std::move(request), lease);
        return;
    }
    m_services->budget.release(lease);
    m_pending.reset();
    if (!m_stopped)
        noteSkipped(QStringLiteral("deadline"));
}

// Hands the lease to the run. The in-flight flag is set before the run begins and stays set until
// finish clears it, which keeps beginPendingCapture from starting a second capture.
void WindowProxyRenderCapture::start(Request request, QUuid lease)
{
    m_pending.reset();
    m_inFlight = true;
    const double startedAt = m_services->scheduler.now();
    m_services->diagnostics.captureStarted(startedAt);
    run(m_services, m_alive, this, std::move(request), lease, startedAt);
}

// The body of one capture, from the lease to the final report. It takes its arguments by value, so
// they live as long as the coroutine. `capture` is a plain pointer and may be used only after the
// lifetime token has been checked.
QCoro::Task<> WindowProxyRenderCapture::run(std::shared_ptr<Services> services, Lifetime::Token alive,
                                            WindowProxyRenderCapture *capture, Request request, QUuid lease,
                                            double startedAt)
{
    // Both tests run on the main thread between the steps of the run.
    std::function<bool()> stillCurrent = [alive, capture, generation = request.generation,
                                          isCurrent = request.isCurrent] {
        return !alive.expired() && !capture->m_stopped && capture->m_generation == generation && isCurrent
            && isCurrent();
    };
    std::function<bool()> stillInTime = [stillCurrent, services, deadline = request.deadline] {
        return stillCurrent() && deadline - services->scheduler.now() >= minimumTimeLeft;
    };
    // The run never ends inside the call that started it.
    auto yield = services->scheduler.sleep(0);
    co_await yield;
    // Named awaitables: temporaries inside a co_await expression are not safe with GCC 12.
    auto operation = [services, stillCurrent, stillInTime, request] {
        return body(services, stillCurrent, stillInTime, request);
    };
    auto captured = services->coordinator.performAnimationCapture(std::move(operation));
    const RunResult result = co_await captured;

    if (services->budgetLifetime.expired())
        co_return; // the application is gone; its budget and diagnostics with it
    // Released whatever the result, and before finish, because finish may start the next request,
    // which needs budget of its own.
    services->budget.release(lease);
    const bool exists = !alive.expired();
    // Read before finish, whose callbacks may destroy the capture and leave the pointer dangling.
    const int coalesced = exists ? std::exchange(capture->m_coalesced, 0) : 0;
    const QString outcome = exists ? capture->finish(result, request) : QStringLiteral("owner_gone");
    services->diagnostics.captureFinished(startedAt, services->scheduler.now(), request.pixels, outcome, coalesced);
}

// Observes the window on both sides of the capture and requires the target to accept it each time.
// A window that no longer fits the target afterwards therefore yields targetChanged and not an
// image.
QCoro::Task<WindowProxyRenderCapture::RunResult> WindowProxyRenderCapture::body(std::shared_ptr<Services> services,
                                                                                std::function<bool()> stillCurrent,
                                                                                std::function<bool()> stillInTime,
                                                                                Request request)
{
    auto observingBefore = services->observeWindow(request.target);
    const auto before = co_await observingBefore;
    // The remaining time matters only here, before the capture begins. Later steps ask just
    // whether the request is current, and finish compares with the deadline itself, so an image
    // that arrives shortly before the deadline still counts.
    if (!stillInTime())
        co_return RunResult{std::nullopt, Failure::superseded};
    if (!request.target.accepts(before))
        co_return RunResult{std::nullopt, Failure::targetChanged};
    auto still = request.operation();
    auto image = co_await still;
    if (!image)
        co_return RunResult{std::nullopt, Failure::capture};
    if (!stillCurrent())
        co_return RunResult{std::nullopt, Failure::superseded};
    auto observingAfter = services->observeWindow(request.target);
    const auto after = co_await observingAfter;
    if (!stillCurrent())
        co_return RunResult{std::nullopt, Failure::superseded};
    if (!request.target.accepts(after))
        co_return RunResult{std::nullopt, Failure::targetChanged};
    // The frame comes from the second observation. The failure value is a filler that finish does
    // not read when an image is present.
    co_return RunResult{CapturedImage{std::move(*image), after->frame}, Failure::capture};
}

// Settles the owner's state after a run and returns the outcome for the diagnostics. The cases are
// tested in order: superseded, no longer wanted, late, failed, delivered. An image that arrives at
// or after the deadline is therefore reported as late and not delivered.
QString WindowProxyRenderCapture::finish(const RunResult &result, const Request &request)
{
    // A callback may close the owner, and the capture with it.
    const Lifetime::Token alive = m_alive;
    // Cleared before any callback, so that a request made from inside one can start at once.
    m_inFlight = false;
    QString outcome;
    // The pending request and remembered target are left alone here, because they may already
    // belong to a newer request.
    if (m_stopped || m_generation != request.generation) {
        outcome = QStringLiteral("superseded"); // a newer request may be pending
    } else if (!request.isCurrent || !request.isCurrent()) {
        // Forgetting the target lets a later request for the same place capture again and not be
        // taken for a repeat.
        m_confirmation.reset();
        m_requestedTarget.reset();
        outcome = QStringLiteral("superseded");
    } else if (m_services->scheduler.now() >= request.deadline) {
        m_confirmation.reset();
        m_requestedTarget.reset();
        outcome = QStringLiteral("late");
    } else if (!result.captured) {
        // The repeated request takes over but may not extend the time: with deadlines of 12 for
        // the repeat and 10 for the failed request, the retry gets 10. onFailure is called even
        // when a retry is queued.
        if (m_confirmation) {
            Request retry = std::move(*m_confirmation);
            retry.generation = m_generation;
            retry.deadline = std::min(retry.deadline, request.deadline);
            m_pending = std::move(retry);
        }
        m_confirmation.reset();
        // Follows the retry, if there is one; otherwise it is cleared, so the same place can be
        // requested anew.
        m_requestedTarget = m_pending ? std::optional(m_pending->target) : std::nullopt;
        if (auto callback = onFailure)
            callback();
        outcome = QStringLiteral("failed");
    } else {
        // The target stays remembered, so the same place is not captured again.
        m_confirmation.reset();
        const QImage &image = result.captured->image;
        // Called through a local copy, because the callback may clear or replace onFrame, for
        // instance through stop, while it is still running.
        if (auto callback = onFrame)
            callback(
                Frame{image, result.captured->observedFrame, Rect(0, 0, image.width(), image.height()), request.scale});
        if (!alive.expired()) {
            if (auto callback = onDiagnostic)
                callback(stillDetails(QStringLiteral("delivered")));
        }
        outcome = QStringLiteral("delivered");
    }
    // Starts a newer request that waited for this run, or the retry. Skipped if a callback
    // destroyed this object.
    if (!alive.expired())
        beginPendingCapture();
    return outcome;
}

void WindowProxyRenderCapture::noteSkipped(const QString &reason)
{
    m_confirmation.reset();
    m_requestedTarget.reset();
    if (onDiagnostic)
        onDiagnostic(stillDetails(reason));
    m_services->diagnostics.record(QStringLiteral("render_capture_skipped"), {{QStringLiteral("reason"), reason}});
}

// Makes all earlier work stale without stopping it. The in-flight flag stays set on purpose: a
// running capture still ends through finish, as superseded, and a request made meanwhile waits for
// that.
void WindowProxyRenderCapture::invalidate()
{
    ++m_generation;
    m_pending.reset();
    m_confirmation.reset();
    m_requestedTarget.reset();
    cancelPendingWaits();
}

// Ends this object's work for good; later requests return at once.
void WindowProxyRenderCapture::stop()
{
    // Worked out before invalidate clears the pending request. The stopped flag keeps a second
    // call from reporting the end again.
    const bool underWay = !m_stopped && (m_pending || m_inFlight);
    const auto report = std::exchange(onDiagnostic, nullptr);
    m_stopped = true;
    invalidate();
    onFrame = nullptr;
    onFailure = nullptr;
    // A request still waiting or running ends with the run that asked for it, which says so once.
    if (underWay && report)
        report(stillDetails(QStringLiteral("ended")));
}

} // namespace Vorazar
