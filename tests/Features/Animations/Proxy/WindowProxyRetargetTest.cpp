// A running proxy frozen for the window's next transition and carried on toward a new target.
#include "ProxyControllerFixture.h"

#include "Core/Overlays/Layer.h"
#include "Core/Overlays/WindowAnimationMotion.h"

#include <cmath>
#include <limits>

namespace Vorazar::Testing {

namespace {

using Outcome = WindowProxyAnimationOutcome;
using Reason = WindowAnimationFailureReason;

// Drives the retarget steps in the order the controller needs: a first run moves,
// reserveForRetarget freezes it, the reservation is consumed, launchRetarget puts the new motion
// on the proxy, and retarget runs it to an outcome. The helpers split these steps so that a test
// can leave one out, swap two or act between them.
class ProxyRetargetTest : public ProxyControllerTest {
public:
    // Both targets have the same size and height on screen and lie 700 points apart, so a retarget
    // between them moves the proxy sideways.
    const Rect firstTarget{20, 60, 700, 500};
    const Rect secondTarget{720, 60, 700, 500};

    // A first run of the front window at 0.45 s, advanced until its motion was submitted and a
    // little further.
    std::shared_ptr<std::optional<Outcome>> moving(double into = 0.1)
    {
        // Tests call this several times and count events by name, so each first run has to start
        // from an empty list.
        events.clear();
        auto first = request(front, firstTarget);
        first.duration = 0.45;
        const auto slot = start(first);
        // Steps of 1 ms stop within a millisecond of the submission, which makes the later advance
        // a known time into the motion. The limit of 2000 steps, or 2 s, turns a run that never
        // submits into a failed expectation instead of an endless loop.
        for (int step = 0; step < 2000 && named(QStringLiteral("proxy_animation_submitted")).isEmpty(); ++step)
            scheduler.advance(0.001);
        EXPECT_EQ(named(QStringLiteral("proxy_animation_submitted")).size(), 1);
        scheduler.advance(into);
        return slot;
    }

    // The next transition of the window, from the reservation's frame.
    WindowProxyAnimationRequest next(const WindowProxyRetargetReservation &reservation, Rect target,
                                     double duration = 0.25)
    {
        // The start is the frozen frame, because a start elsewhere makes the retarget unavailable.
        // The new id makes each call a separate transition, even when the target is the same.
        auto made = WindowProxyAnimationRequest::make(front.windowNumber(), displayID(), reservation.frame, target,
                                                      desktop.primaryHeight(), duration, std::nullopt, 64, {},
                                                      {QUuid::createUuid()}, scheduler.now());
        // Restoring the window after a refused launch depends on this owner: without it the run
        // ends as cancelled.
        made.ownerProcessIdentifier = app.processIdentifier();
        return made;
    }

    // Runs the retarget alone. The caller decides whether and when the reservation was consumed
    // and the motion launched before it.
    std::shared_ptr<std::optional<Outcome>> retarget(const WindowProxyAnimationRequest &request,
                                                     const WindowProxyRetargetReservation &reservation,
                                                     std::stop_token stop = {})
    {
        auto slot = std::make_shared<std::optional<Outcome>>();
        into(controller->retarget(request, reservation, committing(request.windowID), std::move(stop)), slot);
        return slot;
    }

    // Reserved, consumed and launched: the retarget run's outcome lands in the slot.
    std::shared_ptr<std::optional<Outcome>> continued(const WindowProxyAnimationRequest &request,
                                                      const WindowProxyRetargetReservation &reservation,
                                                      WindowProxyAnimationCallbacks callbacks = {})
    {
        // Consuming comes first: a launch on a reservation that is not yet consumed is reported as
        // unavailable and is left for the run to retry.
        EXPECT_TRUE(controller->consumeRetargetReservation(reservation));
        controller->launchRetarget(request, reservation);
        auto slot = std::make_shared<std::optional<Outcome>>();
        // A test's own commit is kept. Without one, the usual commit is added to whatever other
        // callbacks were passed.
        if (!callbacks.commitTarget)
            callbacks = committing(request.windowID, callbacks);
        into(controller->retarget(request, reservation, std::move(callbacks)), slot);
        return slot;
    }

    // The stage held at an opacity, in place of the fade over the real window.
    void setStageOpacity(double opacity)
    {
        const auto session = controller->activeSession();
        // The handoff animation goes first; as long as it is on the layer, it and not the model
        // value sets the opacity that is shown.
        session->rootLayer->removeAnimation(Controller::handoffAnimationKey);
        session->host->begin();
        session->host->setDisableActions(true);
        session->rootLayer->update([&](LayerProperties &p) { p.opacity = opacity; });
        session->host->commit();
        session->host->flush();
    }

    // A key that is not there reads as an empty string, so checking that a detail is absent takes
    // contains() instead.
    static QString detail(const IssueDemoEvent &event, const char *key)
    {
        return event.details.value(QString::fromLatin1(key));
    }
};

TEST_F(ProxyRetargetTest, SecondPlacementContinuesTheMovingImageWithoutANewCapture)
{
    recordsHandoffEvents = true;
    const auto first = moving();
    // Counts taken before the reservation. At the end both must have grown by the same number,
    // which shows that each further image belongs to a live render and none to a new preparation.
    const int images = calls(SimCaptureCall::Kind::image);
    const qsizetype renders = named(QStringLiteral("proxy_render_capture")).size();
    const auto session = controller->activeSession();
    ASSERT_TRUE(session);

    const auto reservation = controller->reserveForRetarget();
    ASSERT_TRUE(reservation);
    EXPECT_EQ(reservation->generation, controller->generation());
    EXPECT_EQ(reservation->underlyingFrame, front.frame());
    // Frozen where it stood: between the start and the first target.
    EXPECT_GT(reservation->frame.minX(), firstTarget.minX());
    EXPECT_LT(reservation->frame.minX(), 100);
    // The first run learns of its lost generation only when it resumes, so the scheduler has to
    // run before its outcome can be read. With nothing launched yet, the frozen stage must outlive
    // that run's cleanup.
    scheduler.runUntilIdle();
    ASSERT_TRUE(first->has_value());
    EXPECT_EQ(first->value().kind, Outcome::Kind::cancelled); // the first run lost its generation
    EXPECT_EQ(controller->activeSession(), session); // and left the stage to the reservation

    ASSERT_TRUE(controller->consumeRetargetReservation(*reservation));
    EXPECT_FALSE(controller->consumeRetargetReservation(*reservation));
    // 2 s is more than a retarget may take; the submitted event below shows it held to 450 ms.
    const auto second = next(*reservation, secondTarget, 2);
    controller->launchRetarget(second, *reservation);
    // The motion is on the proxy in the same turn.
    EXPECT_TRUE(session->proxyLayer()->animation(WindowAnimationMotion::proxyMotionKey));
    const auto submitted = named(QStringLiteral("proxy_animation_submitted"));
    ASSERT_EQ(submitted.size(), 2);
    EXPECT_EQ(submitted.last().details.value(QStringLiteral("detail")), QStringLiteral("retarget"));
    EXPECT_EQ(submitted.last().details.value(QStringLiteral("duration_ms")), QStringLiteral("450.0"));

    const auto outcome = retarget(second, *reservation);
    scheduler.runUntilIdle();
    ASSERT_TRUE(outcome->has_value());
    EXPECT_EQ(outcome->value().kind, Outcome::Kind::completed) << toString(outcome->value()).toStdString();
    EXPECT_EQ(front.frame(), secondTarget);
    // The only new images are live renders of the window at its destination.
    EXPECT_EQ(calls(SimCaptureCall::Kind::image) - images,
              named(QStringLiteral("proxy_render_capture")).size() - renders);
    // The one event is the first run's: the retarget reuses the prepared stage and has no
    // preparation of its own.
    EXPECT_EQ(named(QStringLiteral("proxy_preparation_ready")).size(), 1);
    EXPECT_FALSE(controller->isActive());
    EXPECT_TRUE(session->isClosed);
}

// The stage paints at refreshes; between two of them the media time runs ahead of the frame on
// screen. The proxy is frozen where the last painted frame shows it.
TEST_F(ProxyRetargetTest, FrozenWhereTheLastPaintedFrameShowsTheProxy)
{
    moving(0.1);
    const auto session = controller->activeSession();
    ASSERT_TRUE(session);
    // A further 4 ms puts the media time between two paints, more than 3 ms away from the last
    // painted frame.
    scheduler.advance(0.004);
    const auto painted = session->host->lastFrameTime();
    ASSERT_TRUE(painted);
    ASSERT_GT(std::abs(*painted - scheduler.mediaTime()), 0.003);
    // The pose answers for one owner, made of window and generation. The reservation raises the
    // generation, so the frozen frame is asked for with the new number further down.
    const WindowProxyMotionPose::Owner owner{session->windowID, session->generation};
    ASSERT_TRUE(session->motionPose.motion);
    const auto shown = session->motionPose.motion->frame(*painted, owner);
    const auto atMediaTime = session->motionPose.motion->frame(scheduler.mediaTime(), owner);
    ASSERT_TRUE(shown && atMediaTime);
    // Guards the test itself: if the two frames were less than a point apart, freezing at the
    // media time could pass for freezing at the painted frame.
    ASSERT_GT(std::abs(shown->minX() - atMediaTime->minX()), 1);

    const auto reservation = controller->reserveForRetarget();
    ASSERT_TRUE(reservation);
    // The model must equal the painted frame exactly, so that removing the motion leaves the proxy
    // where the user last saw it.
    EXPECT_EQ(session->proxyLayer()->model().frame(), *shown);
    EXPECT_EQ(session->motionPose.frozenFrame({session->windowID, reservation->generation}, false), *shown);
    controller->cancelRetargetReservation(*reservation);
}

TEST_F(ProxyRetargetTest, ReservationNeedsAStageThatStillShowsTheWindow)
{
    const double notANumber = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double opacity;
        bool freshRender;
        bool reserved;
        double opacityAfter;
    };
    // An opacity that is not a number, or is above 1, is refused. At 0 the stage shows nothing and
    // can come back only with a current render, hence the two cases at 0. With 0.5 or 1 the stage
    // still shows the window and needs no fresh render. Each accepted case ends at full opacity.
    for (const Case &c : {Case{notANumber, false, false, 0}, Case{2, false, false, 0}, Case{0, false, false, 0},
                          Case{0, true, true, 1}, Case{0.5, false, true, 1}, Case{1, false, true, 1}}) {
        SCOPED_TRACE(testing::Message() << c.opacity << " fresh " << c.freshRender);
        moving();
        const auto session = controller->activeSession();
        ASSERT_TRUE(session);
        setStageOpacity(c.opacity);
        // Set directly, after the opacity, so that freshness depends on the case and not on which
        // captures the first run happened to finish.
        session->renderFreshness.hasFrame = c.freshRender;
        const auto generation = controller->generation();
        const auto reservation = controller->reserveForRetarget();
        EXPECT_EQ(reservation.has_value(), c.reserved);
        if (reservation) {
            // Accepting moves the session to a new generation, which is what makes the first run
            // give up. The refused cases below must leave that number alone.
            EXPECT_EQ(session->generation, generation + 1);
            EXPECT_NEAR(session->rootLayer->model().opacity, c.opacityAfter, 0.001);
            EXPECT_FALSE(session->proxyLayer()->animation(WindowAnimationMotion::proxyMotionKey));
            EXPECT_FALSE(session->pendingCommitCoverage.isEmpty());
        } else {
            // Nothing changed: the first run goes on.
            EXPECT_EQ(controller->generation(), generation);
            EXPECT_TRUE(session->proxyLayer()->animation(WindowAnimationMotion::proxyMotionKey));
        }
        // Ends whichever run is left and lets its tasks finish, so the next case starts without a
        // session.
        controller->cancel(std::nullopt);
        scheduler.runUntilIdle();
    }
}

TEST_F(ProxyRetargetTest, ReservationOfAnUnlistedWindowOrWithoutARunningOperation)
{
    EXPECT_FALSE(controller->reserveForRetarget()); // no session
    moving();
    // A closed window has no frame to reserve from. The refusal leaves the running session active;
    // ending it is not the reservation's task.
    front.close();
    EXPECT_FALSE(controller->reserveForRetarget());
    EXPECT_TRUE(controller->isActive());
}

// A reservation goes from reserved to consumed to finished. Cancelling acts only on the newest one
// while it is unconsumed, finishing only on a consumed one, and calls out of turn change nothing.
// The test makes each wrong call before the right one.
TEST_F(ProxyRetargetTest, ReservationsAreConsumedOnceAndOnlyTheNewest)
{
    moving();
    const auto older = controller->reserveForRetarget();
    ASSERT_TRUE(older);
    const auto kept = controller->activeSession();
    // Copied after the first reservation, because the second one is expected to leave both lists
    // as they are.
    const QList<Rect> pendingOnce = kept->pendingCommitCoverage;
    const QList<Rect> retainedOnce = kept->retainedCommitCoverage;
    const auto newer = controller->reserveForRetarget();
    ASSERT_TRUE(newer);
    EXPECT_EQ(newer->generation, older->generation + 1);
    // A chain of reservations where the proxy stands merges its coverage instead of growing it.
    EXPECT_EQ(kept->pendingCommitCoverage, pendingOnce);
    EXPECT_EQ(kept->retainedCommitCoverage, retainedOnce);
    // The second reservation raised the generation, so the older one no longer matches and cannot
    // take over the stage.
    EXPECT_FALSE(controller->consumeRetargetReservation(*older));
    // Releasing an unconsumed one does nothing, nor does cancelling a stale one.
    controller->finishImmediateRetargetReservation(*newer);
    controller->cancelRetargetReservation(*older);
    EXPECT_TRUE(controller->isActive());
    EXPECT_TRUE(controller->consumeRetargetReservation(*newer));
    EXPECT_FALSE(controller->consumeRetargetReservation(*newer));
    // A consumed one stays with its transition.
    controller->cancelRetargetReservation(*newer);
    EXPECT_TRUE(controller->isActive());
    const auto session = controller->activeSession();
    // The same call did nothing while the reservation was unconsumed; now it closes the session.
    controller->finishImmediateRetargetReservation(*newer);
    EXPECT_FALSE(controller->isActive());
    EXPECT_TRUE(session->isClosed);
}

TEST_F(ProxyRetargetTest, CancellingAnUnconsumedReservationEndsTheFrozenProxy)
{
    moving();
    const auto reservation = controller->reserveForRetarget();
    ASSERT_TRUE(reservation);
    const auto session = controller->activeSession();
    // No transition has taken the stage over yet, so nothing else would end it: cancelling has to
    // close the session itself, or the frozen image would stay over the window.
    controller->cancelRetargetReservation(*reservation);
    EXPECT_FALSE(controller->isActive());
    EXPECT_TRUE(session->isClosed);
}

TEST_F(ProxyRetargetTest, CompletedHandoffOnlyOnceFadedOutWithNothingPending)
{
    EXPECT_FALSE(controller->completedHandoffFrame());
    moving();
    const auto session = controller->activeSession();
    // Emptied so that the opacity alone decides in the loop; the pending coverage is tested
    // separately at the end.
    session->pendingCommitCoverage.clear();
    // Even 0.001 does not count as faded out. The frame is given at 0, where the window itself is
    // what the user sees.
    for (const double opacity : {1.0, 0.3, 0.001}) {
        setStageOpacity(opacity);
        EXPECT_FALSE(controller->completedHandoffFrame()) << opacity;
    }
    setStageOpacity(0);
    EXPECT_EQ(controller->completedHandoffFrame(), front.frame());
    // One pending rectangle is enough to withhold the frame, although the stage is still fully
    // transparent.
    session->pendingCommitCoverage << Rect{0, 0, 10, 10};
    EXPECT_FALSE(controller->completedHandoffFrame());
}

TEST_F(ProxyRetargetTest, LaunchDurationIsClampedAndReported)
{
    const double notANumber = std::numeric_limits<double>::quiet_NaN();
    // The launch holds the duration between 60 and 450 ms: 0.01 s rises to 60, 2 s falls to 450,
    // and a value that is not a number takes the lower limit.
    for (const auto &[requested, reported] : {std::pair{0.01, "60.0"}, {2.0, "450.0"}, {notANumber, "60.0"}}) {
        SCOPED_TRACE(requested);
        moving();
        const auto reservation = controller->reserveForRetarget();
        ASSERT_TRUE(reservation);
        ASSERT_TRUE(controller->consumeRetargetReservation(*reservation));
        auto second = next(*reservation, secondTarget, requested);
        controller->launchRetarget(second, *reservation);
        const auto submitted = named(QStringLiteral("proxy_animation_submitted"));
        // One submission from the first run and one from the launch; the first run cleared the
        // events of the previous pass.
        ASSERT_EQ(submitted.size(), 2);
        EXPECT_EQ(detail(submitted.last(), "duration_ms"), QString::fromLatin1(reported));
        EXPECT_EQ(detail(submitted.last(), "stage_display_ids"), QString::number(displayID()));
        EXPECT_TRUE(controller->timings(second.transition)->animationSubmission);
        // The stage was taken over ready-made, so preparation counts as 0 while the submission
        // time is still recorded.
        EXPECT_EQ(controller->timings(second.transition)->preparation, 0);
        controller->cancel(std::nullopt);
        scheduler.runUntilIdle();
    }
}

TEST_F(ProxyRetargetTest, StartOffTheFrozenFrameFallsBackWhereTheProxyStands)
{
    moving();
    const auto reservation = controller->reserveForRetarget();
    ASSERT_TRUE(reservation);
    const auto session = controller->activeSession();
    auto second = next(*reservation, secondTarget);
    // The proxy stands at the reservation's frame, so a motion starting 5 points to the right
    // would make the image jump. The launch refuses it instead.
    second.startFrameAccessibility = reservation->frame.offsetBy(5, 0);
    const auto outcome = continued(second, *reservation);
    // The parked launch, then its one retry by the run.
    const auto unavailable = named(QStringLiteral("proxy_retarget_unavailable"));
    // Both attempts happen before the scheduler runs: one in the launch itself, one as soon as the
    // run starts.
    ASSERT_EQ(unavailable.size(), 2);
    for (const auto &event : unavailable) {
        EXPECT_EQ(detail(event, "reason"), QStringLiteral("retarget_unavailable"));
        EXPECT_FALSE(event.details.contains(QStringLiteral("detail")));
    }
    // Not moving: the launch changed nothing.
    EXPECT_FALSE(session->proxyLayer()->animation(WindowAnimationMotion::proxyMotionKey));
    scheduler.runUntilIdle();
    ASSERT_TRUE(outcome->has_value());
    // The window goes where the proxy stood; the stage stays for the next transition.
    EXPECT_EQ(outcome->value(), Outcome::committedFrame(reservation->frame, Reason::retargetUnavailable));
    EXPECT_EQ(front.frame(), reservation->frame);
    for (const char *name : {"proxy_retarget_restoration_prepared", "proxy_retarget_restoration_settled"}) {
        const auto found = named(QString::fromLatin1(name));
        ASSERT_EQ(found.size(), 1) << name;
        // The frozen frame could be used unchanged, so both the prepared and the settled event
        // report it as not normalized.
        EXPECT_EQ(detail(found.first(), "normalized"), QStringLiteral("false"));
        EXPECT_EQ(detail(found.first(), "restoration_frame"), IssueDemoEvent::describe(reservation->frame));
    }
    EXPECT_FALSE(session->isClosed);
    // The bridge marks the stage as kept: the run is over, but the session stays open and can be
    // reserved again.
    EXPECT_TRUE(Probe::preparationBridge(*controller));
}

TEST_F(ProxyRetargetTest, ParkedLaunchesAreRetriedOnceOrDroppedWhenNotTheRunsOwn)
{
    // Launched before the reservation was consumed: unavailable, then launched by the run.
    {
        moving();
        const auto reservation = controller->reserveForRetarget();
        ASSERT_TRUE(reservation);
        const auto second = next(*reservation, secondTarget);
        // Launched too early on purpose: the reservation is not consumed yet, so the launch is
        // parked and one unavailable event is recorded.
        controller->launchRetarget(second, *reservation);
        EXPECT_EQ(named(QStringLiteral("proxy_retarget_unavailable")).size(), 1);
        ASSERT_TRUE(controller->consumeRetargetReservation(*reservation));
        const auto outcome = retarget(second, *reservation);
        scheduler.runUntilIdle();
        EXPECT_EQ(*outcome, Outcome::completed());
        // The first run's submission and the one made when the run retried the parked launch. A
        // third would mean the motion had started twice.
        EXPECT_EQ(named(QStringLiteral("proxy_animation_submitted")).size(), 2);
        EXPECT_EQ(front.frame(), secondTarget);
    }
    // Parked for another transition: dropped, and the run launches its own once.
    {
        moving();
        const auto reservation = controller->reserveForRetarget();
        ASSERT_TRUE(reservation);
        ASSERT_TRUE(controller->consumeRetargetReservation(*reservation));
        // Each call of next makes a new transition id, so this launch and the run below do not
        // belong together, even though both use the same reservation.
        controller->launchRetarget(next(*reservation, secondTarget), *reservation);
        const auto outcome = retarget(next(*reservation, firstTarget), *reservation);
        scheduler.runUntilIdle();
        EXPECT_EQ(*outcome, Outcome::completed());
        // Three submissions: the first run's, the parked launch's and the run's own. The window
        // must end at the run's target, not at the parked one.
        EXPECT_EQ(named(QStringLiteral("proxy_animation_submitted")).size(), 3);
        EXPECT_EQ(front.frame(), firstTarget);
    }
}

TEST_F(ProxyRetargetTest, TargetOnADisplayWithoutAStageIsATrajectoryFault)
{
    desktop.addDisplay({.frame = {0, 0, 1440, 900}});
    desktop.addDisplay({.frame = {1440, 0, 1280, 800}});
    desktop.addDisplay({.frame = {2720, 0, 1280, 800}});
    moving();
    const auto reservation = controller->reserveForRetarget();
    ASSERT_TRUE(reservation);
    ASSERT_TRUE(controller->consumeRetargetReservation(*reservation));
    // From x = 3000 to 3700 the target lies within the third display, which spans 2720 to 4000.
    // The reason differs from that of a wrong start frame, and the detail names the part of the
    // geometry that failed.
    controller->launchRetarget(next(*reservation, {3000, 100, 700, 500}), *reservation);
    const auto unavailable = named(QStringLiteral("proxy_retarget_unavailable"));
    ASSERT_EQ(unavailable.size(), 1);
    EXPECT_EQ(detail(unavailable.first(), "reason"), QStringLiteral("retarget_geometry_unavailable"));
    EXPECT_EQ(detail(unavailable.first(), "detail"), QStringLiteral("trajectory"));
}

TEST_F(ProxyRetargetTest, RunCommitsFromWhereTheWindowMovedAfterTheLaunch)
{
    moving();
    const auto reservation = controller->reserveForRetarget();
    ASSERT_TRUE(reservation);
    const auto session = controller->activeSession();
    // The window moves 20 points while the launch waits for the run.
    const Rect moved = front.frame().offsetBy(20, 0);
    std::optional<Rect> source;
    std::optional<QList<Rect>> pendingAtCommit;
    const auto second = next(*reservation, secondTarget);
    ASSERT_TRUE(controller->consumeRetargetReservation(*reservation));
    controller->launchRetarget(second, *reservation);
    // A copy of the launch's coverage, to compare with what is published at the moment of the
    // commit.
    const QList<Rect> launched = session->pendingCommitCoverage;
    writeFrame(desktop, front.windowNumber(), moved);
    WindowProxyAnimationCallbacks callbacks;
    // The captured locals have to live until the scheduler is idle, because the commit is called
    // from the run and not from this statement.
    callbacks.commitTarget = [&](Rect from, Rect to) {
        source = from;
        pendingAtCommit = session->pendingCommitCoverage;
        return commitFrame(&desktop, front.windowNumber(), to);
    };
    std::optional<Outcome> outcome;
    into(controller->retarget(second, *reservation, callbacks), &outcome);
    scheduler.runUntilIdle();
    // The commit is told where the window is now, not the underlying frame noted by the
    // reservation 20 points to the left.
    EXPECT_EQ(source, moved);
    ASSERT_TRUE(pendingAtCommit);
    EXPECT_NE(*pendingAtCommit, launched); // the larger coverage, published first
    EXPECT_EQ(outcome, Outcome::completed());
}

// Four endings of one run: cancelled before its commit, cancelled after it, interrupted motion and
// refused commit. Each block starts a first run of its own.
TEST_F(ProxyRetargetTest, RunEndsAsItsWaitsAndItsMotionEnd)
{
    // Cancelled during the stage presentation wait.
    {
        moving();
        const auto reservation = controller->reserveForRetarget();
        ASSERT_TRUE(reservation);
        const auto outcome = continued(next(*reservation, secondTarget), *reservation);
        // Cancelled before the scheduler has advanced at all, so the run is still in its first
        // wait.
        controller->cancel(std::nullopt);
        scheduler.runUntilIdle();
        EXPECT_EQ(*outcome, Outcome::cancelled());
    }
    // Cancelled once the window was written, while the motion still runs.
    {
        moving();
        const auto reservation = controller->reserveForRetarget();
        ASSERT_TRUE(reservation);
        bool written = false;
        WindowProxyAnimationCallbacks callbacks;
        callbacks.commitTarget = [&](Rect, Rect to) {
            written = true;
            return commitFrame(&desktop, front.windowNumber(), to);
        };
        // The longest allowed duration leaves plenty of motion after the write, so the cancel 0.05
        // s later still falls within it.
        const auto outcome = continued(next(*reservation, secondTarget, 0.45), *reservation, callbacks);
        for (int step = 0; step < 1000 && !written; ++step)
            scheduler.advance(0.001);
        ASSERT_TRUE(written);
        scheduler.advance(0.05);
        // The window is already at its target, but the run has no outcome until its motion ends as
        // well. Cancelling in this gap gives cancelled, not completed.
        ASSERT_FALSE(outcome->has_value());
        controller->cancel(std::nullopt);
        scheduler.runUntilIdle();
        EXPECT_EQ(*outcome, Outcome::cancelled());
    }
    // The motion stopped early although the window reached its target.
    {
        moving();
        const auto reservation = controller->reserveForRetarget();
        ASSERT_TRUE(reservation);
        const auto session = controller->activeSession();
        WindowProxyAnimationCallbacks callbacks;
        callbacks.commitTarget = [&](Rect, Rect to) {
            // Stopped from inside the commit, so the write succeeds while the motion does not. The
            // outcome reports the interruption even though the window is at its target.
            session->animationCompletion->cancel();
            return commitFrame(&desktop, front.windowNumber(), to);
        };
        const auto outcome = continued(next(*reservation, secondTarget), *reservation, callbacks);
        scheduler.runUntilIdle();
        EXPECT_EQ(*outcome, Outcome::commitFailed(Reason::animationInterrupted));
        EXPECT_EQ(front.frame(), secondTarget);
        EXPECT_FALSE(controller->isActive());
    }
    // A commit whose source changed.
    {
        moving();
        const auto reservation = controller->reserveForRetarget();
        ASSERT_TRUE(reservation);
        WindowProxyAnimationCallbacks callbacks;
        // This lambda is itself a coroutine. It captures nothing, so its body does not depend on
        // the lambda object still existing when it resumes.
        callbacks.commitTarget = [](Rect, Rect) -> QCoro::Task<WindowProxyAnimationCommitResult> {
            co_return WindowProxyAnimationCommitResult::sourceChanged;
        };
        const auto outcome = continued(next(*reservation, secondTarget), *reservation, callbacks);
        scheduler.runUntilIdle();
        EXPECT_EQ(*outcome, Outcome::commitFailed(Reason::commitSourceChanged));
    }
}

// The fallback's restorations, each from a start 5 points off the frozen frame.
class ProxyRetargetRecoveryTest : public ProxyRetargetTest {
public:
    // Takes the request by value and replaces its start, so a test can adjust the other fields
    // first. The 5 point offset makes the launch unavailable and leads the run into the
    // restoration.
    std::shared_ptr<std::optional<Outcome>> fallBack(const WindowProxyRetargetReservation &reservation,
                                                     WindowProxyAnimationRequest second,
                                                     WindowProxyAnimationCallbacks callbacks = {})
    {
        second.startFrameAccessibility = reservation.frame.offsetBy(5, 0);
        return continued(second, reservation, std::move(callbacks));
    }

    // A first run from under the menu bar, frozen soon after it set off. A short way down, so
    // that its first step (painted at once for the coming refresh) still shows it under the bar.
    void fromUnderTheMenuBar()
    {
        events.clear();
        // Written before the request is made, so the run sets off from y = 0, above the 25 points
        // where the restored window has to begin.
        writeFrame(desktop, front.windowNumber(), {100, 0, 800, 600});
        auto first = request(front, {20, 60, 700, 500});
        first.duration = 0.45;
        start(first);
        for (int step = 0; step < 2000 && named(QStringLiteral("proxy_animation_submitted")).isEmpty(); ++step)
            scheduler.advance(0.001);
        // Just 4 ms instead of the usual 0.1 s: any longer and the proxy could have left the menu
        // bar before it is frozen.
        scheduler.advance(0.004);
    }
};

TEST_F(ProxyRetargetRecoveryTest, UnderTheMenuBarTheWindowGoesBelowItAndTheProxyFollows)
{
    fromUnderTheMenuBar();
    const auto reservation = controller->reserveForRetarget();
    ASSERT_TRUE(reservation);
    // The case is worthless unless the proxy was frozen above y = 25, so this stops the test if
    // the timing no longer gives that.
    ASSERT_LT(reservation->frame.minY(), 25);
    const auto session = controller->activeSession();
    // Only the top edge changes. With a frozen y of 3, for example, the window would go to 25 and
    // keep its x, width and height.
    const Rect restored{reservation->frame.minX(), 25, reservation->frame.width(), reservation->frame.height()};

    // Empty until the commit runs, so a commit that never happened cannot be taken for one that
    // found the proxy standing still.
    std::optional<bool> movingAtCommit;
    WindowProxyAnimationCallbacks callbacks;
    callbacks.commitTarget = [&](Rect, Rect to) {
        movingAtCommit = session->proxyLayer()->animation(WindowAnimationMotion::proxyMotionKey) != nullptr;
        return commitFrame(&desktop, front.windowNumber(), to);
    };
    const auto outcome = fallBack(*reservation, next(*reservation, secondTarget), callbacks);
    scheduler.runUntilIdle();
    EXPECT_EQ(*outcome, Outcome::committedFrame(restored, Reason::retargetUnavailable));
    EXPECT_EQ(front.frame(), restored);
    EXPECT_EQ(movingAtCommit, false); // the proxy moves only once the window is confirmed
    for (const char *name : {"proxy_retarget_restoration_prepared", "proxy_retarget_restoration_settled"}) {
        const auto found = named(QString::fromLatin1(name));
        ASSERT_EQ(found.size(), 1) << name;
        EXPECT_EQ(detail(found.first(), "normalized"), QStringLiteral("true"));
    }
    // The proxy stands on the restoration and the stage stays for the next transition.
    const auto shown =
        session->geometry->accessibilityFrame(session->contentFrame(Probe::visibleProxyLayerFrame(*session)));
    ASSERT_TRUE(shown);
    EXPECT_TRUE(WindowProxyAnimationGeometry::framesApproximatelyMatch(*shown, restored, 0.001));
    EXPECT_TRUE(Probe::preparationBridge(*controller));
    EXPECT_FALSE(session->isClosed);
}

TEST_F(ProxyRetargetRecoveryTest, OutcomesOfARestorationThatCannotBeDone)
{
    // Without an owner process: cancelled before anything is frozen.
    {
        moving();
        const auto reservation = controller->reserveForRetarget();
        ASSERT_TRUE(reservation);
        auto second = next(*reservation, secondTarget);
        // The owner is needed before the restoration is prepared, so the run ends as cancelled and
        // not even the prepared event appears.
        second.ownerProcessIdentifier.reset();
        const auto outcome = fallBack(*reservation, second);
        scheduler.runUntilIdle();
        EXPECT_EQ(*outcome, Outcome::cancelled());
        EXPECT_TRUE(named(QStringLiteral("proxy_retarget_restoration_prepared")).isEmpty());
    }
    // A window listed 5 points off the restoration after every read.
    {
        moving();
        const auto reservation = controller->reserveForRetarget();
        ASSERT_TRUE(reservation);
        WindowProxyAnimationCallbacks callbacks;
        callbacks.commitTarget = [&](Rect, Rect to) {
            // The commit itself succeeds, but the window lands 5 points to the right of the
            // restoration. The check that follows has to notice this, and the stage is then closed
            // instead of kept, because it would no longer match the window.
            return commitFrame(&desktop, front.windowNumber(), to.offsetBy(5, 0));
        };
        const auto outcome = fallBack(*reservation, next(*reservation, secondTarget), callbacks);
        scheduler.runUntilIdle();
        EXPECT_EQ(*outcome, Outcome::commitFailed(Reason::commitNotVerified));
        EXPECT_FALSE(controller->isActive());
    }
}

TEST_F(ProxyRetargetRecoveryTest, AKeptStageIsReservedOnlyWhereItsContractStillHolds)
{
    // Both passes keep a stage in the same way; they differ only in whether the window moves by 10
    // points before the next reservation.
    for (const bool windowMoved : {true, false}) {
        SCOPED_TRACE(windowMoved);
        moving();
        const auto reservation = controller->reserveForRetarget();
        ASSERT_TRUE(reservation);
        const auto outcome = fallBack(*reservation, next(*reservation, secondTarget));
        scheduler.runUntilIdle();
        ASSERT_EQ(outcome->value().kind, Outcome::Kind::committedFrame);
        ASSERT_TRUE(Probe::preparationBridge(*controller));
        const auto session = controller->activeSession();
        if (windowMoved)
            writeFrame(desktop, front.windowNumber(), front.frame().offsetBy(10, 0));
        // A kept stage shows the window where it was restored. Once the window has moved away,
        // carrying on from that image would start at a place the window has left, so the
        // reservation is refused and the bridge stays as it was.
        const auto again = controller->reserveForRetarget();
        EXPECT_EQ(again.has_value(), !windowMoved);
        // The kept stage is the reserved one now, no longer kept.
        EXPECT_EQ(Probe::preparationBridge(*controller).has_value(), windowMoved);
        if (again) {
            EXPECT_EQ(session->generation, again->generation);
        }
        controller->cancel(std::nullopt);
        scheduler.runUntilIdle();
    }
}

TEST_F(ProxyRetargetRecoveryTest, AReplicasDisplayRemovedDuringTheRestorationCancelsIt)
{
    // The two displays meet at x = 1440, and the stage has a surface on each of them, although the
    // first run's frames lie on the left one.
    desktop.addDisplay({.frame = {0, 0, 1440, 900}});
    const auto right = desktop.addDisplay({.frame = {1440, 0, 1280, 800}}).displayID();
    ASSERT_TRUE(right);
    moving();
    const auto reservation = controller->reserveForRetarget();
    ASSERT_TRUE(reservation);
    ASSERT_EQ(controller->activeSession()->surfaces().size(), 2);
    bool written = false;
    WindowProxyAnimationCallbacks callbacks;
    callbacks.commitTarget = [&](Rect, Rect to) {
        written = true;
        return commitFrame(&desktop, front.windowNumber(), to);
    };
    const auto outcome = fallBack(*reservation, next(*reservation, secondTarget), callbacks);
    // The restoration waits for the stage to show its coverage.
    EXPECT_FALSE(outcome->has_value());
    // Removed while the run is still waiting, so one of the surfaces it waits for loses its
    // display. The restoration must then stop before it writes the window.
    desktop.removeDisplay(*right);
    scheduler.runUntilIdle();
    EXPECT_EQ(*outcome, Outcome::cancelled());
    EXPECT_FALSE(written);
}

TEST_F(ProxyRetargetRecoveryTest, RestorationMotionNeedsAUsableBaseDuration)
{
    const double notANumber = std::numeric_limits<double>::quiet_NaN();
    {
        // Started from under the menu bar because only there does the proxy have to move to the
        // restored frame, which makes the duration matter.
        fromUnderTheMenuBar();
        const auto reservation = controller->reserveForRetarget();
        ASSERT_TRUE(reservation);
        auto second = next(*reservation, secondTarget);
        second.baseDuration = notANumber;
        bool written = false;
        WindowProxyAnimationCallbacks callbacks;
        callbacks.commitTarget = [&](Rect, Rect to) {
            written = true;
            return commitFrame(&desktop, front.windowNumber(), to);
        };
        const auto outcome = fallBack(*reservation, second, callbacks);
        scheduler.runUntilIdle();
        // Unavailable, not a failed commit: the duration is checked before the window is touched,
        // so the commit is never called and the window stays where it was.
        EXPECT_EQ(*outcome, Outcome::unavailable(Reason::retargetUnavailable));
        EXPECT_FALSE(written);
    }
}

} // namespace

} // namespace Vorazar::Testing
