// A proxy run from its admission to the end of its capture wait, and the capture slot.
#include "Features/Animations/Proxy/WindowProxyAnimationController.h"

#include "Core/Capture/ScreenRecordingAccess.h"
#include "Features/Animations/Proxy/WindowProxyCapturePlan.h"
#include "Features/Animations/Proxy/WindowProxyImageCapture.h"
#include "Features/Animations/Proxy/WindowProxyStagingStandIn.h"
#include "Features/Animations/WindowProxyCaptureTask.h"
#include "Features/Animations/WindowProxyPreparationDeadline.h"
#include "Features/Animations/WindowProxyTimingPolicies.h"
#include "Platform/Displays.h"
#include "Shared/Format.h"
#include "Shared/Scheduler.h"

#include <cmath>

namespace Vorazar {

namespace {

using Outcome = WindowProxyAnimationOutcome;
using Reason = WindowAnimationFailureReason;
using Platform::CaptureError;

constexpr double shortestDuration = 0.06;

bool hasScreen(const Platform::Displays &displays, std::uint32_t displayID)
{
    for (const auto &screen : displays.screens()) {
        if (screen.displayID == displayID)
            return true;
    }
    return false;
}

QCoro::Task<WindowProxyCaptureCatalog::ContentResult> loadCatalog(WindowProxyCaptureCatalog *catalog,
                                                                   bool forceRefresh)
{
    auto load = catalog->loadShareableContent(forceRefresh);
    co_return co_await load;
}

// Awaits a capture without owning it: a stop ends only the wait.
template <typename T>
QCoro::Task<Platform::CaptureResult<T>> awaitCapture(SharedTask<Platform::CaptureResult<T>> task,
                                                     std::stop_token stop)
{
    auto wait = task.wait(std::move(stop));
    auto result = co_await wait;
    if (!result)
        co_return std::unexpected(CaptureError::cancelled);
    co_return std::move(*result);
}

// Whether an adopted capture produced its images; a stop cancels it.
QCoro::Task<bool> captureSucceeded(SharedTask<Platform::CaptureResult<CapturedImages>> task, std::stop_token stop)
{
    auto outcome = WindowProxyCaptureTask::result(task, std::move(stop));
    const auto result = co_await outcome;
    co_return result.has_value();
}

} // namespace

std::optional<WindowAnimationFailureReason>
WindowProxyAnimationController::requestRejection(const WindowProxyAnimationRequest &request,
                                                 bool screenRecordingGranted, bool reduceMotionEnabled,
                                                 bool hasDisplay)
{
    if (!screenRecordingGranted)
        return Reason::screenRecordingDenied;
    if (reduceMotionEnabled)
        return Reason::reduceMotion;
    if (request.windowID == 0)
        return Reason::missingWindowIdentity;
    if (!std::isfinite(request.duration) || request.duration < shortestDuration)
        return Reason::invalidRequest;
    if (!std::isfinite(request.backdropPadding) || request.backdropPadding < 0)
        return Reason::invalidRequest;
    if (!hasDisplay)
        return Reason::displayUnavailable;
    return std::nullopt;
}

QCoro::Task<WindowProxyAnimationOutcome> WindowProxyAnimationController::animate(WindowProxyAnimationRequest request,
                                                                                 WindowProxyAnimationCallbacks,
                                                                                 std::stop_token cancellation)
{
    if (cancellation.stop_requested())
        co_return Outcome::cancelled();
    const std::uint64_t owner = ++m_generation;
    m_retargetReservationGeneration.reset();
    if (!transferPreparationBridge(owner, request))
        teardownActiveSession();
    m_operationGeneration = owner;

    const bool reduceMotion = m_reduceMotion && m_reduceMotion();
    const auto rejection = requestRejection(request, m_access.isGranted(), reduceMotion,
                                            hasScreen(m_displays, request.displayID));
    if (rejection) {
        reportEvent(QStringLiteral("proxy_preparation_failed"), request, owner, rejection, std::nullopt, {},
                    std::nullopt, cancellation);
        finishOperation(owner, false);
        co_return Outcome::unavailable(*rejection);
    }

    const auto run = std::make_shared<Run>();
    run->request = request;
    run->owner = owner;
    run->cancellation = cancellation;
    run->startedAt = m_scheduler.now();
    const double requestedAt = request.requestedAt.value_or(run->startedAt);
    recordTimings(request, [&](WindowProxyAnimationTimings &timings) {
        timings.preflight = run->startedAt - requestedAt;
    });
    run->initialDeadline = WindowProxyPreparationBudget::deadline(m_recentPreparationDuration,
                                                                  m_warmup.isWarmed(request.windowID));
    run->preparationBudget = run->initialDeadline;

    const std::weak_ptr<int> alive = m_alive;
    auto preparation = prepare(run);
    const Outcome outcome = co_await preparation;
    if (alive.expired())
        co_return Outcome::cancelled();
    recordPreparation(*run);
    finishOperation(owner, false);
    co_return outcome;
}

QCoro::Task<WindowProxyAnimationOutcome> WindowProxyAnimationController::prepare(std::shared_ptr<Run> run)
{
    const std::weak_ptr<int> alive = m_alive;
    auto settle = m_warmup.finishWarmup(run->request.windowID, run->startedAt, run->initialDeadline);
    co_await settle;
    if (alive.expired() || !isCurrent(*run))
        co_return Outcome::cancelled();

    if (m_inFlightCaptureTask) {
        reportPreparation(*run, QStringLiteral("proxy_preparation_contention"), Reason::captureContention,
                          QStringLiteral("cancelled_stale_capture"), std::nullopt);
        cancelInFlightCapture();
    }

    WindowProxyCaptureCatalog *catalog = &m_catalog;
    auto load = runBeforePreparationDeadline(
        m_scheduler, run->startedAt, run->initialDeadline,
        [catalog](std::stop_token) { return loadCatalog(catalog, false); }, run->cancellation);
    auto answer = co_await load;
    if (alive.expired())
        co_return Outcome::cancelled();
    if (!answer)
        co_return failPreparation(*run, Reason::catalogTimeout, std::nullopt, std::nullopt);
    if (!*answer) {
        // The permission may be gone: the next admission asks the system again.
        m_access.invalidate();
        const CaptureError error = answer->error();
        co_return failPreparation(*run, Reason::catalogError, Platform::description(error), error);
    }
    if (!isCurrent(*run))
        co_return Outcome::cancelled();
    auto capture = prepareCapture(run, std::move(**answer));
    co_return co_await capture;
}

QCoro::Task<WindowProxyAnimationOutcome>
WindowProxyAnimationController::prepareCapture(std::shared_ptr<Run> run, WindowProxyCaptureCatalog::Content content)
{
    const std::weak_ptr<int> alive = m_alive;
    auto targets = WindowProxyCapturePlanning::captureTargets(content, run->request);
    if (!targets) {
        // A listing that misses the window is replaced once, within the same deadline.
        WindowProxyCaptureCatalog *catalog = &m_catalog;
        auto reload = runBeforePreparationDeadline(
            m_scheduler, run->startedAt, run->initialDeadline,
            [catalog](std::stop_token) { return loadCatalog(catalog, true); }, run->cancellation);
        auto answer = co_await reload;
        if (alive.expired())
            co_return Outcome::cancelled();
        if (!answer)
            co_return failPreparation(*run, Reason::catalogRefreshTimeout, std::nullopt, std::nullopt);
        if (!*answer) {
            const CaptureError error = answer->error();
            co_return failPreparation(*run, Reason::catalogRefreshError, Platform::toString(error), error);
        }
        content = std::move(**answer);
        targets = WindowProxyCapturePlanning::captureTargets(content, run->request);
    }
    if (!isCurrent(*run))
        co_return Outcome::cancelled();

    // No suspension from here until the capture starts.
    const auto plan = WindowProxyCapturePlanning::plan(run->request, content, targets, m_displays.screens());
    if (!plan)
        co_return rejectPreparation(*run, plan.error().reason, plan.error().detail);
    const auto &configuration = plan->windowConfiguration;
    const auto capture = startCapture(plan->windowFilter, configuration.configuration,
                                      configuration.includesShadow ? std::optional(configuration.scale) : std::nullopt,
                                      plan->backdrops);
    if (!capture)
        co_return failPreparation(*run, Reason::captureStartRejected, std::nullopt, std::nullopt);

    const CaptureTask task = capture->second;
    auto wait = runBeforePreparationDeadline(
        m_scheduler, run->startedAt, run->initialDeadline,
        [task](std::stop_token stop) { return awaitCapture(task, std::move(stop)); }, run->cancellation);
    auto captured = co_await wait;
    if (alive.expired())
        co_return Outcome::cancelled();
    Q_UNUSED(captured);
    // Nothing stages a capture yet: the images are dropped and the capture slot clears itself.
    co_return rejectPreparation(*run, WindowProxyStagingStandIn::reason, std::nullopt);
}

void WindowProxyAnimationController::reportPreparation(const Run &run, const QString &name,
                                                       std::optional<WindowAnimationFailureReason> reason,
                                                       std::optional<QString> detail,
                                                       std::optional<Platform::CaptureError> error)
{
    const QMap<QString, QString> extras{
        {QStringLiteral("elapsed_ms"), Format::milliseconds(m_scheduler.now() - run.startedAt)},
        {QStringLiteral("initial_deadline_ms"), Format::milliseconds(run.initialDeadline)},
    };
    reportEvent(name, run.request, run.owner, reason, std::move(detail), extras, error, run.cancellation);
}

WindowProxyAnimationOutcome WindowProxyAnimationController::rejectPreparation(const Run &run,
                                                                              WindowAnimationFailureReason reason,
                                                                              std::optional<QString> detail)
{
    if (!isCurrent(run))
        return Outcome::cancelled();
    reportPreparation(run, QStringLiteral("proxy_preparation_failed"), reason, std::move(detail), std::nullopt);
    return Outcome::unavailable(reason);
}

WindowProxyAnimationOutcome WindowProxyAnimationController::failPreparation(const Run &run,
                                                                            WindowAnimationFailureReason reason,
                                                                            std::optional<QString> detail,
                                                                            std::optional<Platform::CaptureError> error)
{
    if (!isCurrent(run))
        return Outcome::cancelled();
    reportPreparation(run, QStringLiteral("proxy_preparation_failed"), reason, std::move(detail), error);
    return Outcome::captureFailed(reason);
}

void WindowProxyAnimationController::recordPreparation(Run &run)
{
    if (run.preparationRecorded)
        return;
    run.preparationRecorded = true;
    const double observed = std::min(run.preparationBudget, m_scheduler.now() - run.startedAt);
    m_recentPreparationDuration =
        WindowProxyPreparationBudget::updatedObservedDuration(m_recentPreparationDuration, observed);
}

// The capture slot

std::optional<std::pair<std::uint64_t, WindowProxyAnimationController::CaptureTask>>
WindowProxyAnimationController::startCapture(const Platform::ContentFilter &windowFilter,
                                             const Platform::StreamConfiguration &windowConfiguration,
                                             std::optional<double> measuringShadowAt,
                                             const QList<BackdropCapture> &backdrops)
{
    if (m_inFlightCaptureTask)
        return std::nullopt;
    const std::uint64_t generation = ++m_captureGeneration;
    Platform::ScreenCapture *capture = &m_capture;
    ScreenCaptureActivityCoordinator *coordinator = &m_coordinator;
    const auto task = CaptureTask::start([capture, coordinator, windowFilter, windowConfiguration, measuringShadowAt,
                                          backdrops](std::stop_token stop) {
        return WindowProxyImageCapture::captureImages(*capture, *coordinator, windowFilter, windowConfiguration,
                                                      measuringShadowAt, backdrops, std::move(stop));
    });
    m_inFlightCaptureTask = task;
    clearWhenFinished(m_alive, generation, task);
    return std::pair(generation, task);
}

QCoro::Task<> WindowProxyAnimationController::clearWhenFinished(std::weak_ptr<int> alive, std::uint64_t generation,
                                                                CaptureTask task)
{
    co_await task;
    if (!alive.expired())
        clearCapture(generation);
}

void WindowProxyAnimationController::clearCapture(std::uint64_t ifCurrent)
{
    if (m_captureGeneration == ifCurrent)
        m_inFlightCaptureTask.reset();
}

void WindowProxyAnimationController::cancelInFlightCapture()
{
    if (m_inFlightShadowlessRetryTask)
        m_inFlightShadowlessRetryTask->cancel();
    m_inFlightShadowlessRetryTask.reset();
    if (!m_inFlightCaptureTask)
        return;
    ++m_captureGeneration;
    auto task = std::exchange(m_inFlightCaptureTask, std::nullopt);
    task->cancel();
}

void WindowProxyAnimationController::promoteCaptureToWarmup(std::uint32_t windowID)
{
    if (!m_inFlightCaptureTask)
        return;
    ++m_captureGeneration;
    const CaptureTask task = *std::exchange(m_inFlightCaptureTask, std::nullopt);
    // The warm-up owns the capture now: cancelling the warm-up cancels it.
    const auto succeeded = SharedTask<bool>::start([task](std::stop_token stop) {
        return captureSucceeded(task, std::move(stop));
    });
    m_warmup.promoteCaptureToWarmup(windowID, succeeded);
}

} // namespace Vorazar
