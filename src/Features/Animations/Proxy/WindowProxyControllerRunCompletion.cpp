// The end of a run over the controller: the completion's host, reconciliation of a missed
// commit and the redirect to a frame the application insists on.
#include "Features/Animations/Proxy/WindowProxyAnimationController.h"

#include "Core/Overlays/Layer.h"
#include "Features/Animations/Proxy/WindowProxyRunCompletion.h"
#include "Features/Animations/Proxy/WindowProxySessionTransaction.h"
#include "Features/Animations/WindowProxyConstrainedRedirectPolicy.h"
#include "Shared/Scheduler.h"

namespace Vorazar {

namespace {

using Outcome = WindowProxyAnimationOutcome;
using Session = WindowProxyAnimationController::AnimationSession;

// Reduces a sleep to yes or no: only a completed sleep is true, a cancelled one is false. The task
// is taken by value, so this coroutine owns it across the wait.
QCoro::Task<bool> framesPassed(QCoro::Task<SleepResult> sleep)
{
    co_return co_await std::move(sleep) == SleepResult::completed;
}

// The answer once the controller is gone. It reads like a cancelled wait, which callers have to
// handle anyway.
QCoro::Task<bool> noFramesPassed() { co_return false; }

// None means that there is no active session, which differs from false, a stage that was not
// confirmed.
QCoro::Task<std::optional<bool>> noStage() { co_return std::nullopt; }

// Wraps a value known at once in a finished task, so that a method which is not a coroutine can
// return early with the same type.
template <typename T>
QCoro::Task<T> ended(T value)
{
    co_return value;
}

} // namespace

// One run's side of the completion. Every call first makes sure the controller still exists;
// the host lives as long as the completion it serves.
class WindowProxyAnimationController::RunCompletionHost final : public WindowProxyRunCompletionHost {
public:
    // Takes a copy of the controller's lifetime token along with the plain reference. The token
    // does not keep the controller alive; it only tells whether the reference may still be used.
    RunCompletionHost(WindowProxyAnimationController &controller, std::shared_ptr<Run> run,
                      std::shared_ptr<AnimationSession> session)
        : m_controller(controller)
        , m_scheduler(controller.m_scheduler)
        , m_alive(controller.m_alive)
        , m_run(std::move(run))
        , m_session(std::move(session))
    {
    }

    // The token has to be tested first: the second operand goes through a reference that dangles
    // once the controller is gone.
    bool isCurrent() const override { return !m_alive.expired() && m_controller.isCurrent(*m_run); }

    void consumeCommitSourceProof() override
    {
        if (!m_alive.expired())
            m_controller.consumeCommitSourceProof(m_run->owner);
    }

    void scheduleShareableContentRefresh(std::uint64_t delayNanoseconds) override
    {
        // A retarget scheduled its refresh when it launched.
        if (!m_alive.expired() && !m_run->continuesReservation)
            m_controller.m_catalog.scheduleShareableContentRefresh(delayNanoseconds);
    }

    QCoro::Task<bool> sleepForDisplayFrames(int count) override
    {
        if (m_alive.expired())
            return noFramesPassed();
        // The wait is tied to the session's screen and to the run's cancellation, so cancelling
        // the run ends it with false.
        return framesPassed(m_controller.sleepForDisplayFrames(count, m_session->screen, m_run->cancellation));
    }

    std::optional<Rect> currentWindowFrame(std::uint32_t windowID) const override
    {
        if (m_alive.expired())
            return std::nullopt;
        return m_controller.currentWindowFrame(windowID);
    }

    QCoro::Task<std::optional<Outcome>> reconcileCommittedTarget(WindowProxyRunMotion &motion, Rect source,
                                                                 Rect observed) override
    {
        // Cancelled rather than none, because none would tell the completion that the window
        // stands at its target and the run goes on.
        if (m_alive.expired())
            return ended(std::optional<Outcome>(Outcome::cancelled()));
        WindowProxyCommitReconciliationEnvironment environment =
            m_controller.reconciliationEnvironment(m_run, m_session);
        WindowProxyAnimationController *controller = &m_controller;
        // The redirect may be called after a wait, so it carries the lifetime token and tests it
        // before using the raw controller pointer. It holds the session strongly, and a null
        // completion means that no redirect started.
        WindowProxyConstrainedRedirect redirect{
            .redirect = [controller, alive = m_alive, session = m_session, owner = m_run->owner](
                            Rect target, Rect seen, double duration) -> std::shared_ptr<WindowAnimationCompletion> {
                if (alive.expired())
                    return nullptr;
                return controller->redirectConstrainedAnimation(*session, target, seen, owner, duration);
            },
            .now = [scheduler = &m_scheduler] { return scheduler->now(); },
            .targetDidChange = m_run->callbacks.targetDidChange,
            .reportEvent = environment.reportEvent,
        };
        // The event reporter was copied into the redirect above; moving the environment any
        // earlier would leave that copy empty or unspecified.
        return WindowProxyCommitReconciliation::reconcileRunMotion(motion, source, observed, std::move(environment),
                                                                   std::move(redirect));
    }

    void retirePublishedCommitCoverage(Rect verifiedFrame) override
    {
        if (!m_alive.expired())
            m_controller.retirePublishedCommitCoverage(*m_session, verifiedFrame, m_run->callbacks.commitDidPublish);
    }

    void showBackdropOverTarget(Rect verifiedFrame) override
    {
        // Without geometry there is no coverage to compute, so the backdrop stays as it is.
        if (m_alive.expired() || !m_session->geometry)
            return;
        showBackdrop(*m_session, WindowProxyRunCompletion::handoffCoverage(*m_session->geometry, verifiedFrame));
    }

    void startRenderHandoff(const WindowProxyRunMotion &motion, Rect verifiedFrame, double elapsed) override
    {
        if (m_alive.expired())
            return;
        Session &session = *m_session;
        // These three fields must be set before the calls below. A render that arrives without a
        // live target is dropped, the capture request passes on the end time, and the fade reports
        // its start only with a live request. A motion started at 10.0 that lasts 0.25 ends at
        // 10.25.
        session.liveTargetFrame = verifiedFrame;
        session.liveRequest = motion.request;
        session.liveAnimationEndsAt = motion.startedAt + motion.duration;
        m_controller.configureRenderCapture(m_session, motion.request);
        m_controller.requestDestinationRender(m_session, motion.request);
        m_controller.startOverlappingHandoffFade(session, motion.request, m_run->owner, motion.duration, elapsed);
    }

    QCoro::Task<bool> waitForAnimation(std::shared_ptr<WindowAnimationCompletion> completion) override
    {
        // Called on the class and not through the controller reference, so it needs no lifetime
        // check here.
        return WindowProxyAnimationController::waitForAnimation(std::move(completion), m_session, m_run->owner);
    }

    QCoro::Task<bool> finishSettledRenderHandoff(const WindowProxyAnimationRequest &request,
                                                 double animationDuration) override
    {
        // Stricter than isCurrent: a run that is still current must not fade a stage that was
        // closed or replaced.
        if (!ownsSession())
            return ended(false);
        return m_controller.finishSettledRenderHandoff(m_session, request, m_run->owner, animationDuration,
                                                       m_run->cancellation);
    }

    void finishOperation() override
    {
        if (m_alive.expired())
            return;
        // A run that continues a reservation finishes with true and records no preparation. Any
        // other run records its preparation first and then finishes with false.
        if (m_run->continuesReservation) {
            m_controller.finishOperation(m_run->owner, true);
            return;
        }
        m_controller.recordPreparation(*m_run);
        m_controller.finishOperation(m_run->owner, false);
    }

    double now() const override { return m_scheduler.now(); }

private:
    // The run is current and its session still the open stage of its generation.
    bool ownsSession() const
    {
        // isCurrent comes first because it also proves that the controller exists, which the last
        // operand needs. Comparing the pointers rejects another session even if it has the same
        // generation.
        return isCurrent() && m_session->generation == m_run->owner && !m_session->isClosed
            && m_controller.m_activeSession == m_session;
    }

    // To be used only after m_alive was found unexpired in the same call; after a wait the token
    // has to be tested again.
    WindowProxyAnimationController &m_controller;
    Scheduler &m_scheduler;
    Lifetime::Token m_alive;
    std::shared_ptr<Run> m_run;
    std::shared_ptr<AnimationSession> m_session;
};

QCoro::Task<WindowProxyAnimationOutcome>
WindowProxyAnimationController::completeRun(std::shared_ptr<Run> run, std::shared_ptr<AnimationSession> session,
                                            WindowProxyAnimationCommitResult commitResult, Rect presentSource,
                                            WindowProxyRunMotion motion)
{
    // The host lives in this coroutine's frame and is handed on by reference. The completion
    // therefore has to be awaited here; returning its task directly would destroy the host while
    // it is still in use.
    RunCompletionHost host(*this, std::move(run), std::move(session));
    auto completed = WindowProxyRunCompletion::complete(host, commitResult, presentSource, std::move(motion));
    co_return co_await completed;
}

// Builds closures that can outlive the controller. Those that capture this test the lifetime token
// first, and values of the run such as its generation and cancellation are copied in.
WindowProxyCommitReconciliationEnvironment
WindowProxyAnimationController::reconciliationEnvironment(std::shared_ptr<Run> run,
                                                          std::shared_ptr<AnimationSession> session)
{
    const Lifetime::Token alive = m_alive;
    const std::uint64_t owner = run->owner;
    const std::stop_token cancellation = run->cancellation;
    // The screen of the requested display, or the session's own when that display is not found.
    // The waits and both frames below use this one screen.
    const Platform::Screen target = screen(run->request.displayID).value_or(session->screen);
    WindowProxyCommitReconciliationEnvironment e;
    // Reconciliation requires a commit, and calling an empty function would throw. A run without
    // the callback therefore gets a commit that reports failure.
    if (run->callbacks.commitTarget)
        e.commit = run->callbacks.commitTarget;
    else
        e.commit = [](Rect, Rect) -> QCoro::Task<WindowProxyAnimationCommitResult> {
            co_return WindowProxyAnimationCommitResult::failed;
        };
    e.sleepForDisplayFrames = [this, alive, target, cancellation](int count) {
        if (alive.expired())
            return noFramesPassed();
        return framesPassed(sleepForDisplayFrames(count, target, cancellation));
    };
    e.currentWindowFrame = [this, alive](std::uint32_t windowID) -> std::optional<Rect> {
        if (alive.expired())
            return std::nullopt;
        return currentWindowFrame(windowID);
    };
    // Holds the run strongly, so the run exists for as long as the environment can ask about it.
    e.isCurrent = [this, alive, run] { return !alive.expired() && isCurrent(*run); };
    e.reportEvent = [this, alive, owner, cancellation](const QString &name, const WindowProxyAnimationRequest &request,
                                                       QMap<QString, QString> extras) {
        if (!alive.expired())
            reportEvent(name, request, owner, std::nullopt, std::nullopt, std::move(extras), std::nullopt,
                        cancellation);
    };
    e.recordAdoptedApplicationSize = m_recordAdoptedApplicationSize;
    e.bundleIdentifier = [this, alive](std::int32_t process) -> std::optional<QString> {
        if (alive.expired())
            return std::nullopt;
        return WindowProxyCommitReconciliation::bundleIdentifier(m_workspace, process);
    };
    e.roundedSize = run->callbacks.roundedSize;
    e.presentRedirect = [this, alive, owner, cancellation] {
        return alive.expired() ? noStage() : presentRedirect(owner, cancellation);
    };
    const double height = primaryDisplayHeight();
    // Without a placement closure the visible frame stands in, and the two frames given to
    // reconciliation are then equal.
    const Rect placement = m_placementFrame ? m_placementFrame(target) : target.visibleFrame;
    e.placementFrame = WindowProxyAnimationGeometry::accessibilityRect(placement, height);
    e.visibleFrame = WindowProxyAnimationGeometry::accessibilityRect(target.visibleFrame, height);
    return e;
}

// The session is the active one at the time of the call and is held strongly through the wait,
// even if another session becomes active meanwhile.
QCoro::Task<std::optional<bool>> WindowProxyAnimationController::presentRedirect(std::uint64_t ownerGeneration,
                                                                                 std::stop_token cancellation)
{
    const auto session = m_activeSession;
    if (!session)
        co_return std::nullopt;
    // Flushed before the wait, so that what is waited for includes the redirected motion.
    WindowProxySessionTransaction::flush(session->surfaces());
    auto presented = waitForStagePresentation(session, ownerGeneration, std::move(cancellation));
    co_return co_await presented;
}

// Replaces the motion of a session by one toward the adopted frame. A null result, for missing
// geometry or no plan, leaves the session and its current motion untouched.
std::shared_ptr<WindowAnimationCompletion> WindowProxyAnimationController::redirectConstrainedAnimation(
    AnimationSession &session, const Rect &target, const Rect &observed, std::uint64_t ownerGeneration, double duration)
{
    if (!session.geometry)
        return nullptr;
    const double height = primaryDisplayHeight();
    // Panels and displays are converted to accessibility space because the plan compares them with
    // the observed and target frames. Surfaces without a panel add nothing.
    QList<Rect> panelFrames;
    for (const Session *surface : session.surfaces()) {
        if (surface->panel)
            panelFrames << WindowProxyAnimationGeometry::accessibilityRect(surface->panel->frame(), height);
    }
    QList<Rect> displayFrames;
    for (const auto &screen : m_displays.screens())
        displayFrames << WindowProxyAnimationGeometry::accessibilityRect(screen.frame, height);
    const auto plan = WindowProxyConstrainedRedirectPolicy::plan(
        *session.geometry, panelFrames, displayFrames, observed, target, accessibilityPresentationFrame(session),
        session.pendingCommitCoverage);
    if (!plan)
        return nullptr;
    // Stored before the input shield is set, since the shield is given the session's new coverage.
    session.pendingCommitCoverage = plan->pendingCommitCoverage;
    shieldInput(session, session.pendingCommitCoverage);
    // The field is emptied before the old completion is cancelled, so whatever the cancel sets off
    // does not find the old completion there. The new motion begins only after that.
    if (auto replaced = std::exchange(session.animationCompletion, nullptr))
        replaced->cancel();
    return beginAnimation(session, ownerGeneration, plan->geometry.startFrameInStage, plan->geometry.targetFrameInStage,
                          duration, std::nullopt, std::nullopt, plan->pendingCommitCoverage);
}

} // namespace Vorazar
