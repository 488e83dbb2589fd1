/*
 * Replaces the capture-driven part of a proxy run with scripts, so a test decides when a run
 * presents, what it commits and how it ends. The service built by proxyService gets the driver and
 * the gate as collaborators; the driver logs each request and hands it to the current script,
 * which steers the run through the callbacks it receives. The ready-made scripts call
 * prepareToPresent before anything else, and the committing ones then resolve the target, commit
 * it and announce it. The gate answers from plain fields, and the permission flags are read
 * through lambdas, so a test can change either after the service is built.
 */
#pragma once

#include "Core/Windows/WindowTransitionFixture.h"

#include "Core/Capture/ScreenCaptureActivityCoordinator.h"
#include "Core/Capture/ScreenRecordingAccess.h"
#include "Features/Animations/Proxy/WindowProxyAnimationController.h"
#include "Features/Animations/Proxy/WindowProxyAnimationDriving.h"
#include "Features/Animations/Proxy/WindowProxyCommitGating.h"
#include "Platform/CaptureExclusions.h"
#include "Platform/Sim/SimOverlayWindows.h"
#include "Platform/Sim/SimScreenCapture.h"
#include "Shared/Completion.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

namespace Vorazar::Testing {

// Runs proxy animations by a script instead of capturing anything.
class ScriptedProxyDriver final : public WindowProxyAnimationDriving {
public:
    using Script = std::function<QCoro::Task<WindowProxyAnimationOutcome>(
        WindowProxyAnimationRequest, WindowProxyAnimationCallbacks, std::stop_token)>;

    QCoro::Task<WindowProxyAnimationOutcome> animate(WindowProxyAnimationRequest request,
                                                     WindowProxyAnimationCallbacks callbacks,
                                                     std::stop_token cancellation) override
    {
        // Copied before the request is moved into the script; the other way round the log would
        // hold a moved-from request.
        requests << request;
        return script(std::move(request), std::move(callbacks), std::move(cancellation));
    }

    // Must be set before the first run, since calling an empty std::function throws. A coroutine
    // lambda keeps its captures in the closure stored here, so don't replace the script while a
    // run of it is suspended.
    Script script;
    QList<WindowProxyAnimationRequest> requests;
};

// A stage that covers what the test says, publishing more coverage when asked.
class ScriptedCommitGate final : public WindowProxyCommitGating {
public:
    QList<Rect> uncoveredDisplayFrames() const override { return uncovered; }
    double commitBackdropPadding() const override { return padding; }
    bool canCommitFrame(const Rect &, const Rect &, WindowFrameWriteOrder order, const std::stop_token &) const override
    {
        // The order is logged even when the answer is no, so a refused attempt counts too;
        // `orders` is mutable because this query is const.
        orders << order;
        return covered;
    }
    QCoro::Task<bool> publishCommitCoverage(Rect from, Rect to, WindowFrameWriteOrder, std::stop_token) override
    {
        // With `covered` false and the other defaults, canCommitFrame first answers false, one
        // publication returns true, and the next canCommitFrame answers true.
        ++publications;
        // Runs before the fields below are read, so the hook can still change
        // `coveredAfterPublication` and `publishes` for this very call, while a value it gives
        // `covered` is overwritten.
        if (onPublish)
            onPublish(from, to);
        // Happens whatever `publishes` says: a publication that fails and leaves the stage
        // uncovered needs both `publishes` and `coveredAfterPublication` set to false.
        covered = coveredAfterPublication;
        co_return publishes;
    }
    bool hasPreparationCommitSourceProof(const std::stop_token &) const override { return false; }
    bool acceptsPreparationCommitSource(const std::optional<Rect> &, const Rect &, const Rect &, const QUuid &,
                                        std::uint32_t, std::int32_t) const override
    {
        return false;
    }
    bool refreshPreparationCommitInput(const std::optional<Rect> &, const Rect &, const Rect &, const QList<Rect> &,
                                       const QUuid &, std::uint32_t, std::optional<std::int32_t>) override
    {
        return true;
    }

    QList<Rect> uncovered;
    double padding = 64;
    bool covered = true;
    bool publishes = true;
    bool coveredAfterPublication = true;
    int publications = 0;
    std::function<void(Rect, Rect)> onPublish;
    mutable QList<WindowFrameWriteOrder> orders;
};

// A window service with capture on the Sim: a real proxy controller for warm-up, catalog and
// timings, and a scripted driver and stage for the runs.
class WindowProxyTransitionFixture : public WindowTransitionFixture {
protected:
    // The service's controller refers to the capture and the overlays below.
    void TearDown() override { destroyService(); }

    // Without the driver, the driver and the gate are both left unset; the controller factory and
    // the permission answers are installed either way.
    WindowManagerService &proxyService(bool withDriver = true)
    {
        WindowManagerService::Collaborators collaborators;
        collaborators.interactionBackend = WindowInteractionBackend{};
        collaborators.interactionBackend->accessibilityGranted = [] { return true; };
        collaborators.interactionBackend->screenRecordingGranted = [this] { return granted; };
        collaborators.interactionBackend->reduceMotion = [] { return false; };
        // Notes what the service asked for before building the controller, so tests can check the
        // prewarm choice and call the journal entry themselves.
        collaborators.proxyAnimation = [this](WindowProxyAnimationSetup setup) {
            automaticallyPrewarmed = setup.automaticallyPrewarm;
            recordAdoptedApplicationSize = setup.recordAdoptedApplicationSize;
            return std::make_shared<WindowProxyAnimationController>(
                WindowProxyAnimationController::System{capture, access, coordinator, desktop.windowServer(),
                                                       desktop.workspace(), desktop.displays(), overlays, scheduler,
                                                       [] { return false; }},
                setup.automaticallyPrewarm);
        };
        if (withDriver) {
            // Shared, not handed over: the test keeps its own pointer and can change the script or
            // read the requests during a run.
            collaborators.proxyDriver = driver;
            collaborators.proxyCommitGate = gate;
        }
        collaborators.screenCaptureAvailable = [this] { return captureAvailable; };
        return service(std::move(collaborators));
    }

    // Dereferenced unchecked, so the service must have a controller, as one from proxyService does
    // once its factory has run.
    WindowProxyAnimationController &controller() { return *service().windowProxyAnimation(); }

    // The run as the controller would make it: presented, then one commit to the target.
    static QCoro::Task<WindowProxyAnimationOutcome> commitOnce(WindowProxyAnimationRequest request,
                                                               WindowProxyAnimationCallbacks callbacks)
    {
        auto presenting = callbacks.prepareToPresent();
        co_await presenting;
        Rect target = request.targetFrameAccessibility;
        // Both the callback and its answer may be empty, and then the requested target stands. If
        // a 700 by 500 target is requested and the prepared frame is 680 by 500, the 680 by 500
        // frame is both committed and published.
        if (callbacks.resolvePreparedTarget) {
            if (const auto prepared = callbacks.resolvePreparedTarget())
                target = prepared->frame;
        }
        auto committing = callbacks.commitTarget(request.startFrameAccessibility, target);
        switch (co_await committing) {
        case WindowProxyAnimationCommitResult::committed:
            // Announced only after a successful commit, with the frame that was committed, which
            // may differ from the requested one.
            callbacks.commitDidPublish(target);
            co_return WindowProxyAnimationOutcome::completed();
        case WindowProxyAnimationCommitResult::sourceChanged:
            co_return WindowProxyAnimationOutcome::commitFailed(WindowAnimationFailureReason::commitSourceChanged);
        // Leaves the switch for the return below, which also catches a result that none of the
        // cases names.
        case WindowProxyAnimationCommitResult::failed:
            break;
        }
        co_return WindowProxyAnimationOutcome::commitFailed(WindowAnimationFailureReason::commitWriteFailed);
    }

    // Presented once `prepared` resolves (it outlives the run), then one commit to the target.
    static ScriptedProxyDriver::Script commitOnceAfter(Completion<> &prepared)
    {
        return [&prepared](WindowProxyAnimationRequest request, WindowProxyAnimationCallbacks callbacks,
                           std::stop_token) -> QCoro::Task<WindowProxyAnimationOutcome> {
            // The run isn't presented before this resolves, so a test can change the desktop in
            // between. The stop token is ignored here: a cancelled run still waits until
            // `prepared` resolves.
            co_await prepared;
            auto running = commitOnce(request, callbacks);
            co_return co_await running;
        };
    }

    // Answers the outcome once presented, without committing.
    static ScriptedProxyDriver::Script answering(WindowProxyAnimationOutcome outcome)
    {
        // Captured by value, so the script stays valid after this function returns and gives the
        // same outcome on every run.
        return [outcome](WindowProxyAnimationRequest, WindowProxyAnimationCallbacks callbacks,
                         std::stop_token) -> QCoro::Task<WindowProxyAnimationOutcome> {
            auto presenting = callbacks.prepareToPresent();
            co_await presenting;
            co_return outcome;
        };
    }

    // Declared before the overlays, which keep its address; members are destroyed in reverse
    // order, so it outlives them.
    Platform::CaptureExclusions exclusions;
    SimOverlayWindows overlays{desktop, scheduler, &exclusions};
    SimScreenCapture capture{desktop, &scheduler};
    bool granted = true;
    // Separate from `granted`, so a test can have permission without capture, or the reverse.
    bool captureAvailable = true;
    // The last lambda reads and answers within the same call, so a permission check needs no other
    // thread and no turn of the scheduler.
    ScreenRecordingAccess access{
        [this] { return granted; }, [this] { return scheduler.now(); },
        [](ScreenRecordingAccess::Read read, std::function<void(bool)> answer) { answer(read()); }};
    ScreenCaptureActivityCoordinator coordinator{scheduler};
    std::shared_ptr<ScriptedProxyDriver> driver = std::make_shared<ScriptedProxyDriver>();
    std::shared_ptr<ScriptedCommitGate> gate = std::make_shared<ScriptedCommitGate>();
    // Empty until the service has called the controller factory, which tells "never asked" from
    // "asked without prewarming".
    std::optional<bool> automaticallyPrewarmed;
    // The journal entry the service handed the controller.
    decltype(WindowProxyAnimationSetup::recordAdoptedApplicationSize) recordAdoptedApplicationSize;
};

} // namespace Vorazar::Testing
