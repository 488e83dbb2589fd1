/*
 * Drives the stage of a window animation piece by piece through the fixture's Probe, without
 * running a whole animation. A session owns a visual panel and a shield panel for its display,
 * with one replica session per further display, and surfaces() walks over all of them. The tests
 * follow a stage from its layout over backdrop coverage, commit gate, shields and late backdrops
 * to its close, which must release everything once even when called twice. Time passes only when a
 * test advances the simulated scheduler, so sessions, generations and gates must be set up before
 * the clock moves.
 */
#include "Features/Animations/Proxy/ProxyControllerFixture.h"

#include "Core/Overlays/Layer.h"
#include "Core/Overlays/LayerAnimation.h"
#include "Core/Overlays/WindowAnimationMotion.h"
#include "Features/Animations/Proxy/WindowProxyBackdropLayout.h"

using namespace Vorazar;
using namespace Vorazar::Testing;

namespace {

using Session = WindowProxyAnimationController::AnimationSession;
using Role = WindowProxyStageRole;

class ProxyStageTest : public ProxySessionTest {};

TEST_F(ProxyStageTest, CommitGateLetsThroughOnlyConfirmedCoverage)
{
    const Rect target{200, 150, 600, 400};
    const auto order = WindowFrameWriteOrder::positionFirst;
    EXPECT_EQ(controller->currentWindowFrame(front.windowNumber()), front.frame());
    EXPECT_FALSE(controller->currentWindowFrame(999999));
    // No session: every display is uncovered and nothing may be written.
    EXPECT_EQ(controller->uncoveredDisplayFrames(), QList<Rect>{Rect(0, 0, 1440, 900)});
    // The padding is 0 while there is no session; with a session and its operation in place it is
    // 64, as checked below.
    EXPECT_EQ(controller->commitBackdropPadding(), 0);
    EXPECT_FALSE(controller->canCommitFrame(front.frame(), target, order));

    const auto session = Probe::makeSession(*controller, content(mainScreen, displayID()));
    Probe::installSession(*controller, session);
    EXPECT_FALSE(controller->canCommitFrame(front.frame(), target, order)) << "no operation owns the stage";
    // The gate needs an operation generation equal to the controller's own. Clearing it or moving
    // it ahead, as at the end of this test, closes the gate again.
    Probe::setOperationGeneration(*controller, controller->generation());
    EXPECT_TRUE(controller->uncoveredDisplayFrames().isEmpty());
    EXPECT_EQ(controller->commitBackdropPadding(), 64);

    // Shown but not yet confirmed: refused.
    const auto required = session->geometry->requiredCommitCoverage(front.frame(), target, order);
    ASSERT_TRUE(required);
    // showBackdrop changes backdropCoverage, but the gate goes by publishedBackdropCoverage. The
    // test copies one to the other by hand, which plays the confirmation that the change has
    // reached the screen.
    Probe::showBackdrop(*session, *required);
    EXPECT_FALSE(controller->canCommitFrame(front.frame(), target, order));
    // Confirmed: through at once, and so is a write inside it.
    session->publishedBackdropCoverage = session->backdropCoverage;
    EXPECT_TRUE(controller->canCommitFrame(front.frame(), target, order));
    EXPECT_TRUE(controller->canCommitFrame(target, target, order));
    // A write reaching outside the confirmed area, or without area, is refused.
    EXPECT_FALSE(controller->canCommitFrame(target, {900, 500, 400, 300}, order));
    EXPECT_FALSE(controller->canCommitFrame(front.frame(), {200, 150, 0, 400}, order));
    // Frames that miss the display, padding included, need no coverage.
    const Rect away{3000, 100, 300, 200};
    EXPECT_TRUE(controller->canCommitFrame(away, away, order));
    // A cancelled caller or a newer operation gets nothing.
    std::stop_source stopped;
    stopped.request_stop();
    // The session, coverage and generation are still those that passed above, so the stopped token
    // alone causes the refusal.
    EXPECT_FALSE(controller->canCommitFrame(front.frame(), target, order, stopped.get_token()));
    Probe::setOperationGeneration(*controller, controller->generation() + 1);
    EXPECT_FALSE(controller->canCommitFrame(front.frame(), target, order));
    Probe::setOperationGeneration(*controller, std::nullopt);
    // The controller lets go of the session before it is closed, so it never holds a closed one.
    Probe::installSession(*controller, nullptr);
    Probe::closeSession(*controller, *session);
}

TEST(ProxySubmission, DurationIsClampedAndReportedInMilliseconds)
{
    using C = WindowProxyAnimationController;
    // 0.02 s is raised to 0.06 s and 1.2 s is cut to 0.45 s, while 0.3 s lies in between and
    // passes unchanged. Display numbers are joined by commas in the order given.
    EXPECT_EQ(C::submissionDetails(C::submittedMotionDuration(0.02), {1, 77}),
              (QMap<QString, QString>{{"duration_ms", "60.0"}, {"stage_display_ids", "1,77"}}));
    EXPECT_EQ(C::submissionDetails(C::submittedMotionDuration(1.2), {5})["duration_ms"], "450.0");
    EXPECT_EQ(C::submittedMotionDuration(0.3), 0.3);
}

TEST_F(ProxyStageTest, DisplayFrameSleepIsOneFrameAtLeastAndSixtyHertzWithoutARate)
{
    for (const double rate : {60.0, 0.0}) {
        Platform::Screen screen;
        screen.maximumFramesPerSecond = rate;
        std::optional<SleepResult> result;
        // Zero frames are asked for and one is still slept. 1 / 60 s is about 0.0166667 s, so the
        // sleep is pending at 0.016666 and over at 0.016667. A rate of 0 must give the same times.
        into(Probe::sleepForDisplayFrames(*controller, 0, screen), &result);
        scheduler.advance(0.016666);
        EXPECT_FALSE(result) << rate;
        scheduler.advance(0.000001);
        EXPECT_EQ(result, SleepResult::completed) << rate;
    }
    Platform::Screen screen;
    std::stop_source stop;
    std::optional<SleepResult> result;
    into(Probe::sleepForDisplayFrames(*controller, 3, screen, stop.get_token()), &result);
    // The stop arrives before the clock has moved, so none of the three frames has passed and the
    // sleep cannot end as completed.
    stop.request_stop();
    scheduler.runUntilIdle();
    EXPECT_EQ(result, SleepResult::cancelled);
}

TEST_F(ProxyStageTest, SessionStagesTheProxyOverItsBackdropOnItsScreen)
{
    auto made = content(mainScreen, displayID(), WindowProxyShadowInsets::make(10, 20, 10, 0));
    // One backdrop of this display, one of a display to the right (accessibility space).
    made.backdrops = {{solid(2880, 1800), {0, 0, 1440, 900}, 2}, {solid(2560, 1600), {1440, 0, 1280, 800}, 2}};
    const auto geometry = made.geometry;
    const auto session = Probe::makeSession(*controller, made);

    EXPECT_EQ(session->panel->frame(), mainScreen);
    EXPECT_EQ(session->shieldPanel->frame(), mainScreen);
    EXPECT_FALSE(session->panel->isVisible()); // shown by staging, not here
    EXPECT_EQ(session->rootLayer->model().frame(), geometry.stageFrameCocoa());
    ASSERT_EQ(session->backdropLayer->sublayers().size(), 1u); // the other display's backdrop adds nothing
    EXPECT_EQ(session->backdropLayer->sublayers()[0]->model().contentsScale, 2);
    // A new session starts out with the handoff mask frames as its coverage. The mask path is
    // built from the same frames, relative to the frame of the backdrop layer.
    EXPECT_EQ(session->backdropCoverage, geometry.handoffBackdropMaskFramesInStage());
    EXPECT_EQ(session->backdropMaskLayer->model().path,
              WindowProxyBackdropLayout::path(geometry.handoffBackdropMaskFramesInStage(),
                                              session->backdropLayer->model().frame()));
    // The proxy layer holds the content frame grown by the shadow insets.
    const Rect start = geometry.startFrameInStage();
    // The left inset of 10 moves the origin and both sides widen the frame by 20. The bottom inset
    // is 0, so y stays, and the 20 on top only add height because y runs upwards here.
    // contentFrame takes the insets off again.
    EXPECT_EQ(session->proxyLayer()->model().frame(),
              (Rect{start.minX() - 10, start.minY(), start.width() + 20, start.height() + 20}));
    EXPECT_EQ(session->contentFrame(session->proxyLayer()->model().frame()), start);
    // The 1600-pixel image at scale 2 exactly covers the 820-point proxy layer.
    const Layer *source = session->renderPresentation->source();
    const auto &model = source->model();
    // The drawn size is the bounds times the scale on the transform's diagonal. It has to reach
    // 800 + 10 + 10 = 820 by 600 + 20 + 0 = 620, the content with its shadow.
    EXPECT_NEAR(model.bounds.width() * model.transform.m11(), 820, 1e-9);
    EXPECT_NEAR(model.bounds.height() * model.transform.m22(), 620, 1e-9);
    Probe::closeSession(*controller, *session);
}

TEST_F(ProxyStageTest, ClosingTwiceRecyclesThePanelsOnce)
{
    for (const bool pooled : {true, false}) {
        SCOPED_TRACE(pooled);
        // Builds the controller anew, with or without a panel pool. With one, each display and
        // role ends up with one idle panel; without one, nothing is kept.
        make(pooled);
        const auto session = twoDisplays();
        // Kept as a bare address to recognise the panel later. Closing empties session->panel, and
        // only the pooled round compares the address.
        auto *panel = session->panel.get();
        Probe::shieldInput(*session, {{100, 100, 300, 300}});
        EXPECT_TRUE(session->shieldPanel->isVisible());
        Probe::closeSession(*controller, *session);
        // The second close must find nothing left to hand back; a panel recycled twice would show
        // as an idle count of 2 below.
        Probe::closeSession(*controller, *session);
        EXPECT_TRUE(session->isClosed);
        EXPECT_TRUE(session->replicas[0]->isClosed);
        EXPECT_FALSE(session->panel);
        const auto &pool = controller->stagePanels().pool();
        const std::size_t expected = pooled ? 1 : 0;
        for (const Role role : allWindowProxyStageRoles) {
            EXPECT_EQ(pool.idleCount({displayID(), role}), expected);
            EXPECT_EQ(pool.idleCount({rightDisplayID, role}), expected);
        }
        EXPECT_FALSE(controller->stagePanels().hasOpenStage());
        if (pooled) {
            // The next session takes the recycled panel, ordered out.
            const auto next = Probe::makeSession(*controller, content(mainScreen, displayID()));
            EXPECT_EQ(next->panel.get(), panel);
            EXPECT_FALSE(next->shieldPanel->isVisible());
            Probe::closeSession(*controller, *next);
        }
    }
}

TEST_F(ProxyStageTest, ClosingCancelsTheMotionCompletionAndStopsLiveCaptures)
{
    const auto session = twoDisplays();
    // These fields describe a motion under way. Closing has to reset each of them, and the checks
    // after the close go through them one by one.
    session->animationCompletion = std::make_shared<WindowAnimationCompletion>(scheduler);
    session->animationCompletionGeneration = session->generation;
    session->previousDestinationFrame = Rect{200, 350, 600, 400};
    session->usesDeferredHandoff = true;
    session->renderHandoff.endsAt = 12.5;
    // The session drops its own pointer when it closes, so this copy keeps the completion alive
    // for the waiter.
    const auto completion = session->animationCompletion;
    std::optional<bool> waited;
    // The lambda must be a named local: a coroutine lambda reads its captures from the closure
    // object, which has to live until the coroutine has finished.
    auto waiter = [&]() -> QCoro::Task<> { waited = co_await completion->value(); };
    auto task = waiter();
    // An empty optional means the waiter is still suspended. After the close it holds the value
    // false, the answer for a motion that was cut short, so the later check compares with false
    // instead of testing for emptiness.
    EXPECT_FALSE(waited);
    Probe::closeSession(*controller, *session);
    scheduler.advance(0.1);
    EXPECT_EQ(waited, false);
    EXPECT_FALSE(session->animationCompletion);
    EXPECT_FALSE(session->animationCompletionGeneration);
    EXPECT_FALSE(session->previousDestinationFrame);
    EXPECT_FALSE(session->usesDeferredHandoff);
    EXPECT_FALSE(session->renderHandoff.endsAt);
    for (const Session *surface : session->surfaces()) {
        ASSERT_TRUE(surface->renderCapture);
        EXPECT_TRUE(surface->renderCapture->isStopped());
    }
}

TEST_F(ProxyStageTest, ImageLayersFollowTheMotionBetweenBounds)
{
    auto made = content(mainScreen, displayID());
    made.windowImage = solid(800, 600); // 800 x 600 points at scale 2: the source is drawn twice as large
    const auto session = Probe::makeSession(*controller, made);
    auto &presentation = *session->renderPresentation;
    const auto motion = WindowAnimationMotion::group({0, 0, 800, 600}, {50, 50, 400, 300}, 0.3, 12.5,
                                                     WindowProxyMotionPose::Curve{0.2, 0.8, 0.2, 1});
    // The source layer is drawn at twice its size, so its bounds are half of what is asked for:
    // 800 x 600 becomes 400 x 300, and 400 x 300 becomes 200 x 150.
    presentation.animateBounds({0, 0, 800, 600}, {0, 0, 400, 300}, motion);

    const Layer *source = presentation.source();
    const LayerAnimation *bounds = source->animation(WindowProxyRenderPresentation::boundsAnimationKey);
    ASSERT_TRUE(bounds);
    EXPECT_EQ(bounds->keyPath, QStringLiteral("bounds"));
    EXPECT_EQ(bounds->fromValue, LayerValue(Rect(0, 0, 400, 300)));
    EXPECT_EQ(bounds->toValue, LayerValue(Rect(0, 0, 200, 150)));
    EXPECT_EQ(bounds->timing, motion.timing);
    EXPECT_EQ(bounds->timingFunction, motion.timingFunction);
    // Without a delegate the end of the bounds animation is reported to nobody; it only shares the
    // timing and curve of the motion.
    EXPECT_FALSE(bounds->delegate);
    EXPECT_EQ(source->model().bounds, Rect(0, 0, 200, 150)); // the model stands at the target

    // Freezing removes the animation and sets the model directly, halved in the same way: 600 x
    // 450 gives 300 x 225. If the animation stayed, it would go on hiding the model value.
    presentation.freezeBounds({0, 0, 600, 450});
    EXPECT_FALSE(source->animation(WindowProxyRenderPresentation::boundsAnimationKey));
    EXPECT_EQ(source->model().bounds, Rect(0, 0, 300, 225));
    Probe::closeSession(*controller, *session);
}

TEST_F(ProxyStageTest, MotionDelegateFiresOnceWhenItsPanelClosesMidMotion)
{
    const auto session = Probe::makeSession(*controller, content(mainScreen, displayID()));
    session->panel->orderFrontRegardless();
    QList<bool> stops;
    auto motion = LayerAnimation::basic(QStringLiteral("position"), Point{100, 100}, Point{400, 300}, 0.3);
    motion.delegate = [&stops](bool finished) { stops << finished; };
    session->proxyLayer()->addAnimation(std::move(motion), QStringLiteral("VorazarWindowProxy"));
    session->host->flush();
    scheduler.advance(0.1); // mid-motion
    EXPECT_TRUE(stops.isEmpty());
    Probe::closeSession(*controller, *session);
    Probe::closeSession(*controller, *session);
    scheduler.advance(0.5);
    // Exactly one entry is allowed. Closing at 0.1 s ends the 0.3 s motion with finished = false,
    // and neither the second close nor the time at which it would have ended may add another call.
    EXPECT_EQ(stops, QList<bool>{false});
}

TEST_F(ProxyStageTest, BackdropCoverageKeepsTheRetainedFramesOnEverySurface)
{
    const auto session = twoDisplays();
    session->retainedCommitCoverage = {{10, 10, 50, 50}};
    session->retainedInterpolationCoverage = {{300, 300, 20, 20}};
    session->publishedBackdropCoverage = {{10, 10, 50, 50}};
    // An empty request still leaves the retained frames uncovered by the mask: the commit coverage
    // first, then the interpolation coverage. Both are set on the main session only and must reach
    // the replica as well.
    Probe::showBackdrop(*session, {});
    const QList<Rect> retained{{10, 10, 50, 50}, {300, 300, 20, 20}};
    for (Session *surface : session->surfaces()) {
        EXPECT_EQ(surface->backdropCoverage, retained);
        // The mask has changed, so the earlier confirmation no longer counts and the published
        // list is emptied until the new state is confirmed.
        EXPECT_TRUE(surface->publishedBackdropCoverage.isEmpty());
        EXPECT_EQ(surface->backdropMaskLayer->model().path,
                  WindowProxyBackdropLayout::path(retained, surface->backdropLayer->model().frame()));
    }
    Probe::closeSession(*controller, *session);
}

TEST_F(ProxyStageTest, ShieldsCoverTheirDisplaysPartOnly)
{
    const auto session = twoDisplays();
    Session &right = *session->replicas[0];
    // Stage space is the main display's Cocoa space here.
    Probe::shieldInput(*session, {{1300, 200, 200, 100}, {1350, 250, 200, 100}});
    EXPECT_TRUE(session->shieldPanel->isVisible());
    // Together the rectangles span x 1300 to 1550 and y 200 to 350. The border between the
    // displays at x = 1440 splits that into 140 points here and 110 on the right display.
    EXPECT_EQ(session->shieldPanel->frame(), (Rect{1300, 200, 140, 150}));
    EXPECT_TRUE(right.shieldPanel->isVisible());
    EXPECT_EQ(right.shieldPanel->frame(), (Rect{1440, 200, 110, 150}));

    Probe::shieldInput(*session, {{100, 100, 200, 200}});
    EXPECT_TRUE(session->shieldPanel->isVisible());
    EXPECT_FALSE(right.shieldPanel->isVisible()); // its part is empty

    // An empty list and a rectangle containing NaN both take the shields down; the shield from the
    // previous call must not stay up.
    for (const QList<Rect> &covering : {QList<Rect>{}, QList<Rect>{{NAN, 100, 200, 200}}}) {
        Probe::shieldInput(*session, covering);
        EXPECT_FALSE(session->shieldPanel->isVisible());
        EXPECT_FALSE(right.shieldPanel->isVisible());
    }
    Probe::closeSession(*controller, *session);
}

TEST_F(ProxyStageTest, DeferredBackdropsGoOnlyToOpenSurfacesThatWait)
{
    const CapturedBackdrop late{solid(2560, 1600), {1440, -100, 1280, 800}, 2};
    const auto session = twoDisplays();
    Session &right = *session->replicas[0];
    const auto layers = [](const Session &surface) { return surface.backdropLayer->sublayers().size(); };

    // The flag on the surface decides, not the delivery: without awaitsDeferredBackdrop even a
    // matching backdrop is ignored.
    Probe::installDeferredBackdrops({late}, *session); // nobody waits
    EXPECT_EQ(layers(right), 0u);

    right.awaitsDeferredBackdrop = true;
    Probe::installDeferredBackdrops({late}, *session);
    EXPECT_EQ(layers(right), 1u);
    // Installing clears the flag, and that is what makes the second delivery below a no-op instead
    // of a second layer.
    EXPECT_FALSE(right.awaitsDeferredBackdrop);
    Probe::installDeferredBackdrops({late}, *session); // a second delivery changes nothing
    EXPECT_EQ(layers(right), 1u);
    EXPECT_EQ(layers(*session), 0u);

    Probe::closeSession(*controller, *session);
    // The flag is raised again so that only the closed state can turn the delivery away. The flag
    // staying set shows that nothing was installed.
    right.awaitsDeferredBackdrop = true;
    Probe::installDeferredBackdrops({late}, *session);
    EXPECT_TRUE(right.awaitsDeferredBackdrop); // a closed surface takes nothing
}

// A stage over the main display and the right one, whose backdrop is put off.
class ProxyDeferredBackdropTest : public ProxyStageTest {
public:
    std::shared_ptr<Session> session;
    QList<BackdropCapture> requests;
    // The answer of the predicate given to awaitDeferredBackdrops. Setting it to false plays a
    // newer run taking over.
    bool current = true;

    void SetUp() override
    {
        ProxyStageTest::SetUp();
        session = twoDisplays();
        replica().awaitsDeferredBackdrop = true;
        Platform::StreamConfiguration configuration;
        // 64 x 40 keeps the 1280 x 800 proportions of the backdrop's frame, 1.6 to 1.
        configuration.width = 64;
        configuration.height = 40;
        requests = {{Platform::ContentFilter::displayExcludingWindows({displayID(), {0, 0, 1440, 900}, 2}, {}),
                     configuration,
                     {1440, -100, 1280, 800},
                     0.05}};
        // The tests count image captures, so the count has to start after the stage has been
        // built.
        capture.clearCalls();
    }

    // A test may have closed the session already; a second close is allowed.
    void TearDown() override { Probe::closeSession(*controller, *session); }

    Session &replica() { return *session->replicas[0]; }
    // A new stage in place of the current one.
    void restage()
    {
        Probe::closeSession(*controller, *session);
        // Work left over from the closed stage runs out here, before the new stage exists and
        // before the calls are cleared, so it cannot be counted with the new one.
        scheduler.runUntilIdle();
        session = twoDisplays();
        replica().awaitsDeferredBackdrop = true;
        capture.clearCalls();
    }
    // The right display shows backdrop over part of itself.
    void expose() { replica().backdropCoverage = {{1500, 200, 100, 100}}; }
    // Each installed backdrop image is one sublayer, so this tells whether the replica got its
    // backdrop and whether it got it twice.
    std::size_t images() { return replica().backdropLayer->sublayers().size(); }

    std::optional<bool> wait()
    {
        // The answer is read before the clock moves, so this helper suits waits that finish
        // without suspending. Tests whose wait takes time start the coroutine with an optional of
        // their own that outlives it.
        std::optional<bool> answer;
        into(Probe::awaitDeferredBackdrops(*controller, session, [this] { return current; }), &answer);
        return answer;
    }
};

TEST_F(ProxyDeferredBackdropTest, NothingExposedIsNotWaitedFor)
{
    // The closed gate holds the capture back, so an answer that comes now cannot stem from a
    // finished capture.
    capture.closeGate();
    Probe::startDeferredBackdropCapture(*controller, requests, session);
    // With no coverage the replica shows no part of its backdrop, so its absence cannot be seen
    // and there is no reason to wait.
    replica().backdropCoverage = {};
    EXPECT_EQ(wait(), true); // at once, while the capture still runs
    capture.openGate();
    scheduler.runUntilIdle();
    EXPECT_EQ(images(), 1u); // the background task installed it
    EXPECT_FALSE(replica().awaitsDeferredBackdrop);
}

TEST_F(ProxyDeferredBackdropTest, LateCaptureIsReplacedOnce)
{
    for (const double freshLatency : {0.1, 0.5}) {
        SCOPED_TRACE(freshLatency);
        restage();
        expose();
        capture.setLatency(0.5);
        Probe::startDeferredBackdropCapture(*controller, requests, session);
        // A copy of the task handle, because the session may replace or drop its own while the
        // test still asks whether the first task was cancelled.
        const auto first = *session->deferredBackdrops;
        // The first capture has to start while the latency is still 0.5 s; the latency set next
        // then applies to the fresh capture only.
        scheduler.advance(0.001); // the first still has started
        capture.setLatency(freshLatency);
        std::optional<bool> answer;
        into(Probe::awaitDeferredBackdrops(*controller, session, [this] { return current; }), &answer);
        // At 0.451 s the first capture, which takes 0.5 s, cannot have finished, yet it must
        // already have been given up.
        scheduler.advance(0.45);
        EXPECT_TRUE(first.isCancelled());
        scheduler.advance(0.4);
        ASSERT_TRUE(answer);
        // A fresh capture of 0.1 s arrives in time and the wait succeeds. One of 0.5 s is too late
        // as well, and the wait then fails instead of trying a third capture.
        EXPECT_EQ(*answer, freshLatency < 0.4);
        if (freshLatency < 0.4) {
            EXPECT_EQ(images(), 1u);
        }
        EXPECT_EQ(calls(SimCaptureCall::Kind::image), 2); // the first and one fresh capture
    }
}

TEST_F(ProxyDeferredBackdropTest, ArrivingWhileThePresentationIsAwaitedTheyWaitForIt)
{
    // Installed during the wait they would change the replica, whose presentation would then
    // wait for that change to show as well: a run's first press took a frame or two longer.
    capture.closeGate();
    // The capture is started but held at the gate, so the test decides that its result arrives in
    // the middle of the presentation wait.
    Probe::startDeferredBackdropCapture(*controller, requests, session);
    Probe::installSession(*controller, session);
    Probe::setOperationGeneration(*controller, controller->generation());
    for (Session *surface : session->surfaces()) {
        surface->panel->orderFrontRegardless();
        surface->host->flush();
    }
    // The sequence number of the replica's content before the wait; any change to it while the
    // wait is pending means that the backdrop went in too early.
    const std::uint64_t replicaContent = replica().panel->contentSequence();
    std::optional<bool> presented;
    into(Probe::waitForStagePresentation(*controller, session, controller->generation()), &presented);
    scheduler.advance(0.001);
    capture.openGate();
    const double began = scheduler.now();
    bool changedWhileWaiting = false;
    // Steps of 1 ms are finer than a 60 Hz frame, so a change between two frames is noticed. The
    // limit of 1 s ends the loop if the stage is never presented.
    while (!presented && scheduler.now() - began < 1) {
        scheduler.advance(0.001);
        changedWhileWaiting =
            changedWhileWaiting || (!presented && replica().panel->contentSequence() != replicaContent);
    }
    ASSERT_EQ(presented, true);
    EXPECT_FALSE(changedWhileWaiting);
    // Three frames at 60 Hz, 50 ms, is all the wait may take although the capture finishes during
    // it.
    EXPECT_LE(scheduler.now() - began, 3.0 / 60);
    EXPECT_EQ(images(), 1u); // installed once the stage showed
    EXPECT_FALSE(replica().awaitsDeferredBackdrop);
    Probe::installSession(*controller, nullptr);
    Probe::setOperationGeneration(*controller, std::nullopt);
}

TEST_F(ProxyDeferredBackdropTest, ClosedOrSupersededSessionTakesNothing)
{
    expose();
    capture.setLatency(0.1);
    Probe::startDeferredBackdropCapture(*controller, requests, session);
    // Copied before the close, which cancels the task and empties session->deferredBackdrops.
    const auto task = *session->deferredBackdrops;
    Probe::closeSession(*controller, *session);
    EXPECT_TRUE(task.isCancelled());
    EXPECT_FALSE(session->deferredBackdrops);
    scheduler.runUntilIdle();
    EXPECT_TRUE(replica().awaitsDeferredBackdrop);
    // The surface is exposed and still waiting, so only the closed session explains the immediate
    // false. The capture count of 1 below confirms that no second one was started.
    EXPECT_EQ(wait(), false); // no fresh capture for a closed session
    scheduler.runUntilIdle();
    EXPECT_EQ(calls(SimCaptureCall::Kind::image), 1);

    restage();
    expose();
    Probe::startDeferredBackdropCapture(*controller, requests, session);
    std::optional<bool> answer;
    into(Probe::awaitDeferredBackdrops(*controller, session, [this] { return current; }), &answer);
    // The wait began while the run was current, so the predicate has to be asked again during the
    // wait and not just at its start.
    current = false; // a newer run took over while waiting
    scheduler.runUntilIdle();
    EXPECT_EQ(answer, false);
}

} // namespace
