// A proxy run from its admission to the end of its capture wait, and its capture handed to the warm-up.
#include "Features/Animations/Proxy/WindowProxyAnimationController.h"

#include "Core/Capture/ScreenRecordingAccess.h"
#include "Features/Animations/Proxy/WindowProxyCapturePlan.h"
#include "Features/Animations/Proxy/WindowProxyImageCapture.h"
#include "Core/Capture/ScreenCaptureActivityCoordinator.h"
#include "Features/Animations/WindowProxyCaptureTask.h"
#include "Features/Animations/WindowProxyColorMatching.h"
#include "Features/Animations/WindowProxyPreparationCompletion.h"
#include "Features/Animations/WindowProxyPreparationRecovery.h"
#include "Features/Animations/WindowProxyPreparationDeadline.h"
#include "Features/Animations/WindowProxyTimingPolicies.h"
#include "Shared/Deadline.h"
#include "Platform/Displays.h"
#include "Shared/Format.h"
#include "Shared/Scheduler.h"

#include <cmath>

namespace Vorazar {

namespace {

using Outcome = WindowProxyAnimationOutcome;
using Reason = WindowAnimationFailureReason;
using Platform::CaptureError;

// The comparison in requestRejection is strict, so a duration of exactly 0.06 is accepted and
// 0.059 is rejected as an invalid request.
constexpr double shortestDuration = 0.06;
// 0.4 s for one wait. awaitDeferredBackdrops may wait twice, so without a given preparation
// deadline it can take about 0.8 s.
constexpr std::uint64_t deferredBackdropWaitNanoseconds = 400'000'000;

bool hasScreen(const Platform::Displays &displays, std::uint32_t displayID)
{
    for (const auto &screen : displays.screens()) {
        if (screen.displayID == displayID)
            return true;
    }
    return false;
}

// Takes the catalog as a plain pointer and no stop token, so a run that ends cannot cancel the
// load through this function.
QCoro::Task<WindowProxyCaptureCatalog::ContentResult> loadCatalog(WindowProxyCaptureCatalog *catalog, bool forceRefresh)
{
    auto load = catalog->loadShareableContent(forceRefresh);
    co_return co_await load;
}

// Awaits a capture without owning it: a stop ends only the wait.
template <typename T>
QCoro::Task<Platform::CaptureResult<T>> awaitCapture(SharedTask<Platform::CaptureResult<T>> task, std::stop_token stop)
{
    // An empty wait means the wait was stopped, not that the capture failed. It becomes the
    // cancelled error so that callers handle a single result type.
    auto wait = task.wait(std::move(stop));
    auto result = co_await wait;
    if (!result)
        co_return std::unexpected(CaptureError::cancelled);
    co_return std::move(*result);
}

// Whether an adopted capture produced its images; a stop cancels it.
QCoro::Task<bool> captureSucceeded(SharedTask<Platform::CaptureResult<CapturedImages>> task, std::stop_token stop)
{
    // Reduces the capture to success or failure, since the warm-up takes a bool task. The images
    // are dropped here.
    auto outcome = WindowProxyCaptureTask::result(task, std::move(stop));
    const auto result = co_await outcome;
    co_return result.has_value();
}

// Contains no await, so the conversion runs to its end on the calling thread. The parameters are
// values and therefore live in the coroutine's own frame.
QCoro::Task<QMap<std::uint32_t, QImage>> matchColors(QImage image, WindowProxyColorMatching::ColorSpaces colorSpaces)
{
    co_return WindowProxyColorMatching::matched(image, colorSpaces);
}

} // namespace

// The first failing check decides the reason, so the order matters: a request with window ID 0
// made without the recording permission reports screenRecordingDenied, not missingWindowIdentity.
std::optional<WindowAnimationFailureReason>
WindowProxyAnimationController::requestRejection(const WindowProxyAnimationRequest &request,
                                                 bool screenRecordingGranted, bool reduceMotionEnabled, bool hasDisplay)
{
    if (!screenRecordingGranted)
        return Reason::screenRecordingDenied;
    if (reduceMotionEnabled)
        return Reason::reduceMotion;
    if (request.windowID == 0)
        return Reason::missingWindowIdentity;
    // The finite check is needed beside the comparison: NaN < 0.06 is false, so NaN would
    // otherwise pass as a valid duration.
    if (!std::isfinite(request.duration) || request.duration < shortestDuration)
        return Reason::invalidRequest;
    // Zero padding is valid; negative, infinite and NaN values are not.
    if (!std::isfinite(request.backdropPadding) || request.backdropPadding < 0)
        return Reason::invalidRequest;
    if (!hasDisplay)
        return Reason::displayUnavailable;
    return std::nullopt;
}

QCoro::Task<WindowProxyAnimationOutcome>
WindowProxyAnimationController::animate(WindowProxyAnimationRequest request, WindowProxyAnimationCallbacks callbacks,
                                        std::stop_token cancellation)
{
    // Checked before the generation is raised, so a call that arrives already cancelled leaves the
    // running session untouched.
    if (cancellation.stop_requested())
        co_return Outcome::cancelled();
    // The number identifies this run from here on. It is taken before the request is checked, so
    // even a request rejected below has already taken over or torn down the session before it.
    const std::uint64_t owner = ++m_generation;
    m_retargetReservationGeneration.reset();
    // When the transfer succeeds, the earlier session is not torn down and its stage is carried
    // into this run; prepareCapture then sees m_preparationBridge and treats the listing
    // differently.
    if (!transferPreparationBridge(owner, request))
        teardownActiveSession();
    m_operationGeneration = owner;

    // With no reduce-motion query installed, motion counts as allowed.
    const bool reduceMotion = m_reduceMotion && m_reduceMotion();
    const auto rejection =
        requestRejection(request, m_access.isGranted(), reduceMotion, hasScreen(m_displays, request.displayID));
    if (rejection) {
        reportEvent(QStringLiteral("proxy_preparation_failed"), request, owner, rejection, std::nullopt, {},
                    std::nullopt, cancellation);
        // A rejected request closes its operation but records no preparation time, so rejections
        // do not distort the learned budget.
        finishOperation(owner, false);
        co_return Outcome::unavailable(*rejection);
    }

    // Shared because the coroutines below and the callbacks they create all keep using the run
    // across suspensions.
    const auto run = std::make_shared<Run>();
    run->request = request;
    run->callbacks = std::move(callbacks);
    run->owner = owner;
    run->cancellation = cancellation;
    run->startedAt = m_scheduler.now();
    // Without a request time the preflight comes out as 0, as the run's own start is used for both
    // ends.
    const double requestedAt = request.requestedAt.value_or(run->startedAt);
    recordTimings(request,
                  [&](WindowProxyAnimationTimings &timings) { timings.preflight = run->startedAt - requestedAt; });
    // Deadlines here are lengths in seconds counted from startedAt, not points in time. A
    // configured deadline wins; otherwise the budget is derived from recent preparations and from
    // whether this window is already warmed.
    run->initialDeadline = m_preparationDeadline.value_or(WindowProxyPreparationBudget::deadline(
        m_runHistory.recentPreparationDuration(), m_warmup.isWarmed(request.windowID, request.ownerProcessIdentifier)));
    run->preparationBudget = run->initialDeadline;

    // The token is copied into the coroutine frame because the controller may be destroyed while
    // this is suspended. After each await it has to be tested before any member is used; the other
    // coroutines here follow the same rule.
    const Lifetime::Token alive = m_alive;
    auto preparation = prepare(run);
    const Outcome outcome = co_await preparation;
    if (alive.expired())
        co_return Outcome::cancelled();
    // The await above spans presentation too, not just preparation. If the time was already
    // recorded on the way, this call does nothing; otherwise the runs that ended early are
    // recorded here.
    recordPreparation(*run);
    finishOperation(owner, false);
    co_return outcome;
}

QCoro::Task<WindowProxyAnimationOutcome> WindowProxyAnimationController::prepare(std::shared_ptr<Run> run)
{
    const Lifetime::Token alive = m_alive;
    // Comes before the check for an in-flight capture, so that a warm-up of this window gets its
    // chance to settle first. The wait is given the run's start and deadline, so it uses up the
    // same budget as the steps after it.
    auto settle = m_warmup.finishWarmup(run->request.windowID, run->startedAt, run->initialDeadline);
    co_await settle;
    if (alive.expired() || !isCurrent(*run))
        co_return Outcome::cancelled();

    // The slot is emptied of a capture left by earlier work before this run starts its own. The
    // contention is reported for diagnosis but does not fail the run.
    if (m_captureSlot.hasInFlightCapture()) {
        reportPreparation(*run, QStringLiteral("proxy_preparation_contention"), Reason::captureContention,
                          QStringLiteral("cancelled_stale_capture"), std::nullopt);
        m_captureSlot.cancel();
    }

    WindowProxyCaptureCatalog *catalog = &m_catalog;
    // The answer has two layers: the outer one is empty when no listing arrived in time, the inner
    // one holds the platform's error. That is why the content is reached with a double dereference
    // further down.
    auto load = runBeforePreparationDeadline(
        m_scheduler, run->startedAt, run->initialDeadline,
        [catalog](std::stop_token) { return loadCatalog(catalog, false); }, run->cancellation);
    auto answer = co_await load;
    if (alive.expired())
        co_return Outcome::cancelled();
    // A stop can also leave the answer empty. failPreparation tests whether the run is still
    // current first, so a superseded run ends cancelled instead of as a timeout.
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
    const Lifetime::Token alive = m_alive;
    auto targets = WindowProxyCapturePlanning::captureTargets(content, run->request);
    if (!targets) {
        // A listing that misses the window is replaced once, within the same deadline; with a
        // kept stage straight from the platform.
        WindowProxyCaptureCatalog *catalog = &m_catalog;
        Platform::ScreenCapture *platform = &m_capture;
        // Read before the await and captured by value, so the choice of source cannot change while
        // the reload is being set up.
        const bool direct = m_preparationBridge.has_value();
        auto reload = runBeforePreparationDeadline(
            m_scheduler, run->startedAt, run->initialDeadline,
            [catalog, platform, direct](std::stop_token stop) {
                // The direct listing receives the stop token; the catalog's load takes none. The
                // true forces a refresh, since the cached listing has just proved to lack the
                // window.
                return direct ? platform->shareableContent(std::move(stop)) : loadCatalog(catalog, true);
            },
            run->cancellation);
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
        // A second miss does not end the run here. The empty targets go on to plan(), which
        // decides and supplies the reason.
        targets = WindowProxyCapturePlanning::captureTargets(content, run->request);
    }
    if (!isCurrent(*run))
        co_return Outcome::cancelled();

    // A kept stage of the window must be listed as it was kept, else the backdrops would show it.
    if (m_preparationBridge) {
        // The listing is moved into the check, so content must not be read again until the
        // confirmed one replaces it.
        auto confirm = confirmBridgeCatalog(run, std::move(content));
        auto confirmed = co_await confirm;
        if (alive.expired())
            co_return Outcome::cancelled();
        if (!confirmed)
            co_return failPreparation(*run, Reason::catalogRefreshError, QStringLiteral("retained_overlay_identity"),
                                      std::nullopt);
        content = std::move(*confirmed);
        // The targets were derived from the listing that has just been replaced, so they are
        // computed again.
        targets = WindowProxyCapturePlanning::captureTargets(content, run->request);
        if (!isCurrent(*run))
            co_return Outcome::cancelled();
    }

    // No suspension from here until the capture starts.
    QList<std::uint32_t> overlayWindowIDs;
    // Both collections stay empty without a kept stage. With one, they tell the planner which
    // windows are the stage's own overlays and which displays it already covers.
    QSet<std::uint32_t> keptDisplayIDs;
    if (m_preparationBridge) {
        overlayWindowIDs = m_preparationBridge->contract.overlayWindowIDs().values();
        for (const std::uint32_t id : m_preparationBridge->contract.displayFrames().keys())
            keptDisplayIDs.insert(id);
    }
    // Planning uses the screens as they are now, after the awaits above, not as they were when the
    // request was admitted.
    auto planned =
        WindowProxyCapturePlanning::plan(run->request, content, targets, m_displays.screens(), overlayWindowIDs,
                                         keptDisplayIDs, m_capture.windowStillsCarryShadows());
    // Goes through rejectPreparation, as no capture was attempted: the outcome is unavailable, not
    // captureFailed.
    if (!planned)
        co_return rejectPreparation(*run, planned.error().reason, planned.error().detail);
    // Shared and const because finishCapture and completePreparation hold the plan in their own
    // frames while this coroutine still needs it for staging.
    const auto plan = std::make_shared<const WindowProxyCapturePlan>(std::move(*planned));
    const auto &configuration = plan->windowConfiguration;
    const double captureStartedAt = m_scheduler.now();
    // The shadow scale is passed only if the configuration includes the shadow. On success the
    // pair holds the capture's generation, needed later to clear the slot, and the task to wait
    // on.
    const auto capture = m_captureSlot.start(
        plan->windowFilter, configuration.configuration,
        configuration.includesShadow ? std::optional(configuration.scale) : std::nullopt, plan->backdrops);
    if (!capture)
        co_return failPreparation(*run, Reason::captureStartRejected, std::nullopt, std::nullopt);
    // Without a pool, the stage's panels are made and first mapped while the capture runs.
    if (const auto stageScreen = screen(run->request.displayID))
        m_stagePanels.reserve(run->request.displayID, stageScreen->frame);

    auto finish = finishCapture(run, plan, capture->first, capture->second, captureStartedAt);
    auto prepared = co_await finish;
    if (!prepared)
        co_return prepared.error();
    if (alive.expired() || !isCurrent(*run))
        co_return Outcome::cancelled();
    // A value means staging ended the run and is its outcome; an empty result means the session is
    // staged. m_activeSession is read below with no suspension in between, so it is still the
    // session just staged.
    if (const auto ended = stagePreparedProxy(*run, *plan, content, *prepared))
        co_return *ended;
    // Two different sets: all displays in the listing, and those for which the plan has a
    // backdrop.
    QList<Rect> catalogFrames;
    for (const auto &display : content.displays)
        catalogFrames << display.frame;
    QList<Rect> capturedFrames;
    for (const auto &display : plan->backdropDisplays)
        capturedFrames << display.frame;
    auto presentation = presentStagedProxy(run, m_activeSession, catalogFrames, capturedFrames);
    co_return co_await presentation;
}

QCoro::Task<std::expected<WindowProxyPreparedCapture, WindowProxyAnimationOutcome>>
WindowProxyAnimationController::finishCapture(std::shared_ptr<Run> run,
                                              std::shared_ptr<const WindowProxyCapturePlan> plan,
                                              std::uint64_t captureGeneration, CaptureTask task,
                                              double captureStartedAt)
{
    const Lifetime::Token alive = m_alive;
    // Holds the task by value and may be called twice. The first wait running out does not stop
    // the capture, so the second wait picks up the same one.
    const auto awaitTask = [task](std::stop_token stop) { return awaitCapture(task, std::move(stop)); };
    auto wait =
        runBeforePreparationDeadline(m_scheduler, run->startedAt, run->initialDeadline, awaitTask, run->cancellation);
    auto captured = co_await wait;
    if (alive.expired())
        co_return std::unexpected(Outcome::cancelled());

    // A late capture is awaited once more, up to the completion deadline; the budget follows so
    // the learned time sees the slow capture.
    double deadline = run->initialDeadline;
    const double completionDeadline = WindowProxyPreparationBudget::captureCompletionDeadline(run->initialDeadline);
    // Only a missing result extends the wait; a capture that finished with an error is not waited
    // for again. Both deadlines count from startedAt: with 0.2 s at first and 0.5 s for
    // completion, the second wait adds at most 0.3 s.
    if (!captured && isCurrent(*run) && completionDeadline > run->initialDeadline) {
        reportPreparation(*run, QStringLiteral("proxy_preparation_extended"), std::nullopt,
                          QStringLiteral("capture_still_running"), std::nullopt);
        deadline = completionDeadline;
        run->preparationBudget = completionDeadline;
        auto extended =
            runBeforePreparationDeadline(m_scheduler, run->startedAt, completionDeadline, awaitTask, run->cancellation);
        captured = co_await extended;
        if (alive.expired())
            co_return std::unexpected(Outcome::cancelled());
    }

    if (!isCurrent(*run))
        co_return std::unexpected(Outcome::cancelled());
    // Measured before the result is examined, so a timed-out capture leaves its waiting time in
    // the timings as well.
    const double captureTime = m_scheduler.now() - captureStartedAt;
    recordTimings(run->request, [captureTime](WindowProxyAnimationTimings &timings) { timings.capture = captureTime; });
    // The capture leaves the slot before the failure is returned, so the next run does not find it
    // in flight and cancel it as stale.
    if (!captured) {
        // The capture goes on as a warm-up a later run of the window can use.
        promoteCaptureToWarmup(run->request.windowID, run->request.ownerProcessIdentifier);
        co_return std::unexpected(failPreparation(*run, Reason::screenshotTimeout, std::nullopt, std::nullopt));
    }
    // The slot is released for a failed capture too, before the error path returns and before a
    // shadowless retry can start.
    m_captureSlot.clear(captureGeneration);
    if (!*captured) {
        const CaptureError error = captured->error();
        // The failure may come from an outdated listing, so the cached one is reset before the
        // error is reported.
        m_catalog.resetShareableContentCache(WindowProxyCaptureCatalog::captureFailureResetDelayNanoseconds, true);
        co_return std::unexpected(failPreparation(*run, Reason::screenshotError, Platform::description(error), error));
    }

    CapturedImages images = std::move(**captured);
    m_warmup.noteWarmed(run->request.windowID, run->request.ownerProcessIdentifier);
    const auto &configuration = plan->windowConfiguration;
    WindowProxyPreparedCapture prepared;
    prepared.image = images.window;
    prepared.scale = configuration.scale;
    prepared.scalesToFit = configuration.configuration.scalesToFit;
    prepared.backdrops = std::move(images.backdrops);
    // The shadow is moved into prepared first and the image is then read from there, since
    // images.shadow no longer holds it. The shadow's image replaces the plain window image.
    if (configuration.includesShadow && images.shadow) {
        prepared.shadow = std::move(images.shadow);
        prepared.image = prepared.shadow->image;
    }

    if (configuration.includesShadow && !prepared.shadow) {
        using namespace WindowProxyPreparationRecovery;
        // Uses the extended deadline if the wait was extended. With a deadline of 0.5 s and 0.42 s
        // elapsed, 0.08 s remain, and the recovery policy decides whether that is enough for a
        // second capture.
        const double remaining = deadline - (m_scheduler.now() - run->startedAt);
        if (decision(Failure::shadowMeasurementFailed(), remaining, std::nullopt, false) != Decision::retry)
            co_return std::unexpected(failPreparation(*run, Reason::shadowMeasurementFailed,
                                                      QStringLiteral("no_budget_for_retry"), std::nullopt));
        reportPreparation(*run, QStringLiteral("proxy_preparation_retry"), Reason::shadowMeasurementFailed,
                          QStringLiteral("shadowless_recapture"), std::nullopt);
        const Rect start = run->request.startFrameAccessibility;
        // Built from the start frame's size and the screen's scale, so its scale and fitting can
        // differ from the first capture's. Both are therefore copied into prepared together with
        // the new image.
        const auto retryConfiguration = WindowProxyCapture::windowCaptureConfiguration(
            plan->windowFilter, {start.width(), start.height()}, plan->screen.backingScaleFactor, 0, true);
        if (!retryConfiguration)
            co_return std::unexpected(failPreparation(*run, Reason::shadowMeasurementFailed,
                                                      QStringLiteral("retry_configuration_unavailable"), std::nullopt));
        RetryTask retry = m_captureSlot.startShadowlessRetry(plan->windowFilter, retryConfiguration->configuration);
        auto retryWait = runBeforePreparationDeadline(
            m_scheduler, run->startedAt, deadline,
            [retry](std::stop_token stop) { return awaitCapture(retry, std::move(stop)); }, run->cancellation);
        auto recaptured = co_await retryWait;
        if (alive.expired() || !isCurrent(*run))
            co_return std::unexpected(Outcome::cancelled());
        m_captureSlot.forgetShadowlessRetry(retry);
        // Three results are possible: an error is reported with its description, an empty result
        // is a timeout, and an image replaces the first one.
        if (recaptured && !*recaptured) {
            const CaptureError error = recaptured->error();
            co_return std::unexpected(failPreparation(*run, Reason::shadowMeasurementFailed,
                                                      QStringLiteral("retry_error: ") + Platform::description(error),
                                                      error));
        }
        if (!recaptured) {
            // The deadline ended only the wait, so the recapture has to be cancelled explicitly or
            // it would go on with nobody to use it.
            retry.cancel();
            co_return std::unexpected(
                failPreparation(*run, Reason::shadowMeasurementFailed, QStringLiteral("retry_timeout"), std::nullopt));
        }
        // Image, shadow, scale and fitting must change together, as they describe one capture. The
        // backdrops of the first capture are kept.
        prepared.image = std::move(**recaptured);
        prepared.shadow.reset();
        prepared.scale = retryConfiguration->scale;
        prepared.scalesToFit = retryConfiguration->configuration.scalesToFit;
    }

    auto complete = completePreparation(run, plan, std::move(prepared));
    co_return co_await complete;
}

QCoro::Task<std::expected<WindowProxyPreparedCapture, WindowProxyAnimationOutcome>>
WindowProxyAnimationController::completePreparation(std::shared_ptr<Run> run,
                                                    std::shared_ptr<const WindowProxyCapturePlan> plan,
                                                    WindowProxyPreparedCapture prepared)
{
    const Lifetime::Token alive = m_alive;
    // Reached only once a usable image exists, after a retry if there was one. The hook can
    // suspend, so both the controller's life and the run's validity are tested again.
    if (run->callbacks.prepareToPresent) {
        auto hook = run->callbacks.prepareToPresent();
        co_await hook;
        if (alive.expired())
            co_return std::unexpected(Outcome::cancelled());
    }
    if (!isCurrent(*run))
        co_return std::unexpected(Outcome::cancelled());

    QList<std::uint32_t> stageDisplays;
    for (const auto &display : plan->backdropDisplays)
        stageDisplays << display.displayID;
    const auto colorSpaces = WindowProxyColorMatching::colorSpaces(prepared.image, stageDisplays, m_displays.screens());
    // A separate copy for the callback below; QImage shares its pixels, so this is cheap, and
    // prepared can be changed independently of it.
    const QImage image = prepared.image;
    using Target = std::optional<WindowProxyPreparedTarget>;
    // Ties together the colour matching, the validity check and the request for a newer target. An
    // empty completion ends the run as cancelled, with no failure reported.
    auto completion = WindowProxyPreparationCompletion::prepare<QMap<std::uint32_t, QImage>, Target>(
        [image, colorSpaces] { return matchColors(image, colorSpaces); }, [this, run] { return isCurrent(*run); },
        [run]() -> Target {
            // No resolver means no newer target, so the request's own target stays in force.
            if (!run->callbacks.resolvePreparedTarget)
                return std::nullopt;
            return run->callbacks.resolvePreparedTarget();
        });
    auto completed = co_await completion;
    if (alive.expired() || !completed)
        co_return std::unexpected(Outcome::cancelled());
    prepared.matchedImages = std::move(completed->resources);
    prepared.target = std::move(completed->target);
    co_return prepared;
}

// The deadline written is the initial one even after an extension, so elapsed_ms can be larger
// than initial_deadline_ms.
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

// For a request that cannot be captured as planned. A run that is no longer current reports
// nothing and ends cancelled, so a newer run is not blamed for its failure.
WindowProxyAnimationOutcome WindowProxyAnimationController::rejectPreparation(const Run &run,
                                                                              WindowAnimationFailureReason reason,
                                                                              std::optional<QString> detail)
{
    if (!isCurrent(run))
        return Outcome::cancelled();
    reportPreparation(run, QStringLiteral("proxy_preparation_failed"), reason, std::move(detail), std::nullopt);
    return Outcome::unavailable(reason);
}

// Works like rejectPreparation but carries the platform's error and ends as captureFailed.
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
    m_runHistory.recordPreparation(observed);
}

// The capture handed to the warm-up

void WindowProxyAnimationController::promoteCaptureToWarmup(std::uint32_t windowID, std::optional<std::int32_t> owner)
{
    // Taking the task empties the slot, so ownership moves in one step. With nothing in flight
    // there is nothing to promote.
    const auto taken = m_captureSlot.take();
    if (!taken)
        return;
    const CaptureTask task = *taken;
    // The warm-up owns the capture now: cancelling the warm-up cancels it.
    const auto succeeded =
        SharedTask<bool>::start([task](std::stop_token stop) { return captureSucceeded(task, std::move(stop)); });
    m_warmup.promoteCaptureToWarmup(windowID, succeeded, owner);
}

// Deferred backdrops

void WindowProxyAnimationController::startDeferredBackdropCapture(const QList<BackdropCapture> &requests,
                                                                  const std::shared_ptr<AnimationSession> &session)
{
    // The requests are kept as well as the task, because awaitDeferredBackdrops may have to start
    // the same captures again.
    session->deferredBackdropRequests = requests;
    const auto task = captureDeferredBackdrops(requests);
    session->deferredBackdrops = task;
    // The returned task is not awaited; the installation goes on by itself. The session is passed
    // as a weak pointer, so a pending capture does not keep a finished session alive.
    installWhenCaptured(m_alive, session, task);
}

WindowProxyAnimationController::DeferredBackdropTask
WindowProxyAnimationController::captureDeferredBackdrops(const QList<BackdropCapture> &requests)
{
    // The task captures these two pointers and a copy of the requests instead of the controller
    // itself.
    Platform::ScreenCapture *capture = &m_capture;
    ScreenCaptureActivityCoordinator *coordinator = &m_coordinator;
    return DeferredBackdropTask::start([capture, coordinator, requests](std::stop_token stop) {
        return WindowProxyImageCapture::captureBackdrops(*capture, *coordinator, requests, std::move(stop));
    });
}

QCoro::Task<> WindowProxyAnimationController::installWhenCaptured(Lifetime::Token alive,
                                                                  std::weak_ptr<AnimationSession> session,
                                                                  DeferredBackdropTask task)
{
    const auto result = co_await task;
    const auto target = session.lock();
    // The lifetime token is tested before any member is used. A closed or vanished session and a
    // failed capture are dropped silently, and the requests stay with the session for another
    // attempt.
    if (alive.expired() || !target || target->isClosed || !result)
        co_return;
    // Before presentation the backdrops are only parked in the session;
    // releaseHeldDeferredBackdrops installs them later.
    if (target->awaitsPresentation) {
        target->heldDeferredBackdrops = *result;
        co_return;
    }
    installDeferredBackdrops(*result, *target);
}

void WindowProxyAnimationController::releaseHeldDeferredBackdrops(AnimationSession &session)
{
    // Cleared first, so a capture that arrives after this point is installed directly. The
    // exchange empties the held list, so a second call does not install it again.
    session.awaitsPresentation = false;
    const auto held = std::exchange(session.heldDeferredBackdrops, std::nullopt);
    if (!held || session.isClosed)
        return;
    installDeferredBackdrops(*held, session);
    for (AnimationSession *surface : session.surfaces()) {
        if (surface->host)
            surface->host->flush();
    }
}

// One surface is enough: it must still await its backdrop, and the policy must find its frame not
// covered by what has been captured.
bool WindowProxyAnimationController::exposesMissingBackdrop(AnimationSession &session)
{
    for (AnimationSession *surface : session.surfaces()) {
        if (surface->awaitsDeferredBackdrop
            && WindowProxyDeferredBackdropPolicy::exposesMissingBackdrop(surface->backdropCoverage,
                                                                         surface->backdropFrame))
            return true;
    }
    return false;
}

// Returns true when no surface shows a gap, without waiting if that already holds. Otherwise it
// waits for the running capture, starts a fresh one if that brings nothing, installs the result
// and checks the coverage again.
QCoro::Task<bool> WindowProxyAnimationController::awaitDeferredBackdrops(std::shared_ptr<AnimationSession> session,
                                                                         std::function<bool()> isCurrent,
                                                                         std::stop_token cancellation)
{
    const Lifetime::Token alive = m_alive;
    // The lifetime test stands first, so the caller's isCurrent is not called once the controller
    // is gone.
    const auto current = [&] { return !alive.expired() && !cancellation.stop_requested() && isCurrent(); };
    if (!current())
        co_return false;
    if (!exposesMissingBackdrop(*session))
        co_return true;

    std::optional<QList<CapturedBackdrop>> loaded;
    Scheduler *scheduler = &m_scheduler;
    // A given preparation deadline bounds these captures too.
    const std::uint64_t limit =
        m_preparationDeadline ? std::uint64_t(*m_preparationDeadline * 1e9) : deferredBackdropWaitNanoseconds;
    // Must stay a named local: a coroutine lambda reads its captures from the lambda object, which
    // has to outlive the awaits below. Every call gets the full limit, so a deadline of 0.25 s
    // gives 250,000,000 ns per wait.
    const auto wait = [scheduler, cancellation,
                       limit](DeferredBackdropTask task) -> QCoro::Task<std::optional<QList<CapturedBackdrop>>> {
        auto race = Deadline::runNanoseconds(*scheduler, limit, cancellation, [task](std::stop_token stop) {
            return awaitCapture(task, std::move(stop));
        });
        auto outcome = co_await race;
        auto result = std::move(outcome).result();
        // A timeout, a stop and a capture error all become an empty result, so the caller treats
        // them alike.
        if (!result || !*result)
            co_return std::nullopt;
        co_return std::move(**result);
    };
    if (session->deferredBackdrops) {
        auto first = wait(*session->deferredBackdrops);
        loaded = co_await first;
    }
    // The second attempt is made only while the run is current, the session is open and there are
    // requests to repeat.
    if (!loaded && current() && !session->isClosed && !session->deferredBackdropRequests.isEmpty()) {
        // The earlier capture may still be running after its wait ended, so it is cancelled before
        // the same backdrops are captured again.
        if (session->deferredBackdrops)
            session->deferredBackdrops->cancel();
        // Unlike the first capture, this one is not handed to installWhenCaptured, so its
        // backdrops depend on the installation below.
        const auto fresh = captureDeferredBackdrops(session->deferredBackdropRequests);
        session->deferredBackdrops = fresh;
        auto second = wait(fresh);
        loaded = co_await second;
    }
    if (!loaded || !current())
        co_return false;
    installDeferredBackdrops(*loaded, *session);
    for (AnimationSession *surface : session->surfaces()) {
        if (surface->host)
            surface->host->flush();
    }
    // Installing and flushing call into other objects, so the run's validity is tested once more
    // before the answer.
    if (!current())
        co_return false;
    // Loaded backdrops do not prove full coverage, so the answer comes from a new check and can
    // still be false.
    co_return !exposesMissingBackdrop(*session);
}

} // namespace Vorazar
