/*
 * Follows a proxy stage from being ordered in, through the confirmation that it is shown, to its
 * motion and to a freeze in the middle of it. A test makes a session the controller's current
 * operation and starts a wait, whose answer reaches a slot as the simulated clock advances.
 * Coverage passes through two states on the way: it is pending once asked for and published once
 * the frame that draws it is on screen, and writes of the window's frame are let through only
 * then. Each test ends by detaching its session from the controller and closing it.
 */
#include "Features/Animations/Proxy/ProxyControllerFixture.h"

#include "Core/Overlays/Layer.h"
#include "Core/Overlays/WindowAnimationMotion.h"
#include "Features/Animations/WindowDragMomentumPolicy.h"
#include "Features/Animations/WindowProxyBackdropCoverage.h"

using namespace Vorazar;
using namespace Vorazar::Testing;

namespace {

using Session = WindowProxyAnimationController::AnimationSession;

// A stage owned by the current operation, its panels ordered in.
class ProxyPresentationTest : public ProxySessionTest {
public:
    // Without showReplicas the main panel is ordered in and the others stay out, which gives a
    // stage whose presentation cannot complete.
    std::shared_ptr<Session> owned(std::shared_ptr<Session> session, bool showReplicas = true)
    {
        Probe::installSession(*controller, session);
        // The same number that the wait passes on, so the wait starts as part of the current run.
        // Advancing the generation afterwards is what makes it outdated.
        Probe::setOperationGeneration(*controller, controller->generation());
        for (Session *surface : session->surfaces()) {
            if (surface == session.get() || showReplicas)
                surface->panel->orderFrontRegardless();
            surface->host->flush();
        }
        return session;
    }

    // The slot stays empty until the wait has its answer. It is shared, so a wait still pending
    // can fill it after the caller has moved on.
    std::shared_ptr<std::optional<bool>> wait(const std::shared_ptr<Session> &session)
    {
        auto slot = std::make_shared<std::optional<bool>>();
        into(Probe::waitForStagePresentation(*controller, session, controller->generation()), slot);
        return slot;
    }

    // Advances in steps of 1 ms until the slot is filled; answers the time it took.
    double settle(const std::shared_ptr<std::optional<bool>> &slot, double limit = 1)
    {
        const double began = scheduler.now();
        while (!slot->has_value() && scheduler.now() - began < limit)
            scheduler.advance(0.001);
        // Read after the step that filled the slot, so it can be up to 1 ms too long. If the limit
        // was reached, the slot is still empty, and callers have to check that.
        return scheduler.now() - began;
    }

    // The session is detached and the operation cleared before the close, so that the controller
    // is not left with a closed stage as its active one.
    void close(const std::shared_ptr<Session> &session)
    {
        Probe::installSession(*controller, nullptr);
        Probe::setOperationGeneration(*controller, std::nullopt);
        Probe::closeSession(*controller, *session);
    }
};

TEST_F(ProxyPresentationTest, StageIsConfirmedAboutAFrameAfterItsPanelsPresentAndPublishesItsCoverage)
{
    const auto session = owned(twoDisplays());
    // Shown before the wait begins, since coverage that changes during the wait makes it fail.
    Probe::showBackdrop(*session, {{100, 100, 300, 200}});
    const auto done = wait(session);
    const double took = settle(done);
    ASSERT_TRUE(done->has_value());
    EXPECT_TRUE(**done);
    // Three frames at 60 per second, 50 ms, well below the 0.4 s after which an unconfirmed stage
    // fails.
    EXPECT_LE(took, 3.0 / 60);
    for (const Session *surface : session->surfaces()) {
        EXPECT_FALSE(surface->publishedBackdropCoverage.isEmpty());
        EXPECT_EQ(surface->publishedBackdropCoverage, surface->backdropCoverage);
    }
    close(session);
}

// One surface that is not shown holds up the whole stage: even the main one, whose panel is on
// screen, publishes nothing.
TEST_F(ProxyPresentationTest, ReplicaThatNeverPresentsFailsAtTheTimeout)
{
    const auto session = owned(twoDisplays(), false);
    const auto done = wait(session);
    const double took = settle(done);
    ASSERT_TRUE(done->has_value());
    EXPECT_FALSE(**done);
    // The tolerance of 2 ms takes in the 1 ms steps in which the clock is advanced.
    EXPECT_NEAR(took, 0.4, 0.002);
    for (const Session *surface : session->surfaces())
        EXPECT_TRUE(surface->publishedBackdropCoverage.isEmpty());
    close(session);
}

TEST_F(ProxyPresentationTest, NewerRunOrChangedCoverageFailsTheWaitWithoutPublishing)
{
    // A newer run ends the wait at the next frame; changed coverage once the frame that draws it
    // (the next refresh) is shown, a frame later. Either long before the time-out.
    struct Case {
        const char *name;
        std::function<void(ProxyPresentationTest &, Session &)> during;
        // The longest time allowed from the change to the answer, in frames at 60 per second: 2
        // are about 33 ms, 3 are 50 ms.
        double frames;
    };
    const Case cases[] = {
        {"a newer run", [](ProxyPresentationTest &t, Session &) { Probe::advanceGeneration(*t.controller); }, 2},
        {"the coverage changed",
         [](ProxyPresentationTest &, Session &s) {
             Probe::showBackdrop(s, {{500, 500, 100, 100}});
         },
         3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto session = owned(Probe::makeSession(*controller, content(mainScreen, displayID())));
        const auto done = wait(session);
        // One step lets the wait get under way, so that the change falls into it and is not part
        // of the state it starts from.
        scheduler.advance(0.001);
        c.during(*this, *session);
        const double took = settle(done);
        ASSERT_TRUE(done->has_value());
        EXPECT_FALSE(**done);
        EXPECT_LE(took, c.frames / 60);
        EXPECT_TRUE(session->publishedBackdropCoverage.isEmpty());
        close(session);
    }
}

// Takes one frame write through its stages: refused as invalid, pending, published and finally
// retired once the window is verified at the target.
TEST_F(ProxyPresentationTest, PublishedCoverageLetsWritesThroughOnceShownAndOutlivesTheRetirement)
{
    const Rect target{200, 150, 600, 400};
    const auto order = WindowFrameWriteOrder::positionFirst;
    const auto session = owned(Probe::makeSession(*controller, content(mainScreen, displayID())));
    // Worked out directly from the geometry, as the reference for what the controller has to ask
    // for.
    const auto required = session->geometry->requiredCommitCoverage(front.frame(), target, order);
    ASSERT_TRUE(required);

    std::optional<bool> refused;
    // A target of zero width is refused at once, without the clock moving, and leaves nothing
    // pending.
    into(controller->publishCommitCoverage(front.frame(), {200, 150, 0, 400}, order), &refused);
    EXPECT_EQ(refused, false);
    EXPECT_TRUE(session->pendingCommitCoverage.isEmpty());

    auto published = std::make_shared<std::optional<bool>>();
    into(controller->publishCommitCoverage(front.frame(), target, order), published);
    // Asked for but not yet on screen: still refused.
    EXPECT_FALSE(published->has_value());
    EXPECT_TRUE(session->publishedBackdropCoverage.isEmpty());
    // Retaining from an empty list brings the required coverage into the form in which the
    // controller stores it, so that the two lists can be compared as they are.
    EXPECT_EQ(session->pendingCommitCoverage, WindowProxyBackdropCoverage::retaining({}, *required));
    EXPECT_TRUE(session->shieldPanel->isVisible());
    EXPECT_FALSE(controller->canCommitFrame(front.frame(), target, order));
    settle(published);
    EXPECT_EQ(*published, true);
    EXPECT_TRUE(controller->canCommitFrame(front.frame(), target, order));

    // Verified at the target: the pending list empties, the frame is reported, and the next write
    // through the same area needs no new publish.
    std::optional<Rect> reported;
    controller->retirePublishedCommitCoverage(*session, target, [&](Rect frame) { reported = frame; });
    EXPECT_EQ(reported, target);
    EXPECT_TRUE(session->pendingCommitCoverage.isEmpty());
    EXPECT_TRUE(controller->canCommitFrame(target, front.frame(), order));

    // A verified frame the stage cannot cover changes nothing.
    session->pendingCommitCoverage = *required;
    reported.reset();
    controller->retirePublishedCommitCoverage(*session, {5000, 5000, 100, 100}, [&](Rect frame) { reported = frame; });
    EXPECT_FALSE(reported);
    EXPECT_EQ(session->pendingCommitCoverage, *required);
    close(session);
}

TEST_F(ProxyPresentationTest, MotionIsOneReadableGroupPerSurfaceResolvedByTheMainOne)
{
    const auto session = owned(twoDisplays());
    const Rect from = session->geometry->startFrameInStage();
    const Rect to = session->geometry->targetFrameInStage();
    const auto completion = Probe::beginAnimation(*controller, *session, from, to, 0.25);
    EXPECT_EQ(session->animationCompletion, completion);
    EXPECT_EQ(session->animationCompletionGeneration, session->generation);
    // Window and generation together name the run whose motion is read.
    const WindowProxyMotionPose::Owner owner{session->windowID, session->generation};
    for (Session *surface : session->surfaces()) {
        const Layer *proxy = surface->proxyLayer();
        const LayerAnimation *motion = proxy->animation(WindowAnimationMotion::proxyMotionKey);
        ASSERT_TRUE(motion);
        // Only the main surface's animation has a delegate, so the stage has one completion
        // however many surfaces move with it.
        EXPECT_EQ(bool(motion->delegate), surface == session.get());
        EXPECT_EQ(WindowAnimationMotion::pose(*motion, owner), session->motionPose.motion);
        EXPECT_EQ(proxy->model().frame(), to); // the model waits at the target
        EXPECT_EQ(surface->animationStartLayerFrame, from);
        EXPECT_TRUE(WindowAnimationMotion::supportsClock(*proxy, WindowAnimationMotion::proxyMotionKey));
    }
    ASSERT_TRUE(session->motionPose.motion);
    EXPECT_EQ(session->previousDestinationFrame, session->geometry->globalCocoaFrame(to));
    EXPECT_FALSE(session->usesDeferredHandoff); // both ends on the main display

    // Halfway the proxy is where the last painted frame put it on the screen, not where the
    // media time (up to a refresh ahead) would.
    scheduler.advance(0.125);
    const Rect halfway = Probe::visibleProxyLayerFrame(*session);
    EXPECT_NE(halfway, from);
    EXPECT_NE(halfway, to);
    ASSERT_TRUE(session->host->lastFrameTime());
    const double shownAt = session->host->shownFrameTime();
    // A frame is painted before it is shown, so the shown time may equal the last painted one or
    // lie before it, but not after it.
    EXPECT_LE(shownAt, session->host->mediaTime());
    EXPECT_LE(shownAt, *session->host->lastFrameTime());
    // Evaluates the motion at the shown time and expects the x that the layer shows, which ties
    // the visible frame to the clock of the painted frames.
    const auto clocked = session->motionPose.motion->frame(shownAt, owner);
    ASSERT_TRUE(clocked);
    EXPECT_NEAR(halfway.minX(), clocked->minX(), 1e-6);

    std::optional<bool> finished;
    into(Probe::waitForAnimation(completion, session, session->generation), &finished);
    // 0.125 + 0.2 = 0.325 s, which is past the motion's 0.25 s and leaves 75 ms for its completion
    // to arrive.
    scheduler.advance(0.2);
    EXPECT_EQ(finished, true);
    EXPECT_FALSE(session->animationCompletion);
    EXPECT_EQ(Probe::visibleProxyLayerFrame(*session), to);
    close(session);
}

TEST_F(ProxyPresentationTest, MotionBackFromAnotherDisplayTakesTheReversalCurveAndASettledHandoff)
{
    const auto session = owned(twoDisplays());
    const Rect from = session->geometry->startFrameInStage();
    const Rect to = session->geometry->targetFrameInStage();
    // Set by hand in place of a first motion to that display. With the new target on the main
    // display, this is what makes the motion count as a return.
    session->previousDestinationFrame = Rect{2000, 300, 400, 300}; // on the right display
    Probe::beginAnimation(*controller, *session, from, to, 0.25);
    ASSERT_TRUE(session->motionPose.motion);
    EXPECT_EQ(session->motionPose.motion->curve, WindowDragMomentumPolicy::displayReversalCurve());
    EXPECT_TRUE(session->usesDeferredHandoff);
    // The next motion on the same display takes the standard curve again.
    Probe::beginAnimation(*controller, *session, to, from, 0.25);
    // The first motion has left its own target, on the main display, as the previous destination,
    // so this one changes no display.
    EXPECT_EQ(session->motionPose.motion->curve, WindowDragMomentumPolicy::standardCurve());
    EXPECT_FALSE(session->usesDeferredHandoff);
    close(session);
}

// Replay takes the proxy's place from its own motion. Something that moves or scales the stage
// around it would put the result in the wrong spot, whereas a change of opacity does not affect
// positions.
TEST_F(ProxyPresentationTest, LayersThatCannotFollowTheClock)
{
    const auto session = owned(Probe::makeSession(*controller, content(mainScreen, displayID())));
    Probe::beginAnimation(*controller, *session, session->geometry->startFrameInStage(),
                          session->geometry->targetFrameInStage(), 0.25);
    Layer &proxy = *session->proxyLayer();
    const QString key = WindowAnimationMotion::proxyMotionKey;
    // A fade of the stage does not prevent replay.
    session->rootLayer->addAnimation(LayerAnimation::basic(QStringLiteral("opacity"), 1.0, 0.0, 0.2),
                                     QStringLiteral("fade"));
    EXPECT_TRUE(WindowAnimationMotion::supportsClock(proxy, key));
    session->rootLayer->addAnimation(LayerAnimation::basic(QStringLiteral("position"), Point{0, 0}, Point{5, 5}),
                                     QStringLiteral("shift"));
    EXPECT_FALSE(WindowAnimationMotion::supportsClock(proxy, key));
    // Removed first, so that the next refusal is due to the scale alone.
    session->rootLayer->removeAnimation(QStringLiteral("shift"));
    session->rootLayer->update([](LayerProperties &p) { p.transform = QTransform::fromScale(2, 2); });
    EXPECT_FALSE(WindowAnimationMotion::supportsClock(proxy, key));
    close(session);
}

// Freezes the proxy while a motion and a fade are both under way. Without restoring, the opacity
// reached so far becomes the layer's own value, so that removing the fade does not make the stage
// jump; with it, the stage returns to full opacity.
TEST_F(ProxyPresentationTest, FreezeMidFadeKeepsTheFadedOpacityUnlessRestoring)
{
    for (const bool restoring : {false, true}) {
        SCOPED_TRACE(restoring);
        const auto session = owned(Probe::makeSession(*controller, content(mainScreen, displayID())));
        const auto completion = Probe::beginAnimation(*controller, *session, session->geometry->startFrameInStage(),
                                                      session->geometry->targetFrameInStage(), 0.25);
        session->rootLayer->addAnimation(LayerAnimation::basic(QStringLiteral("opacity"), 1.0, 0.0, 0.2),
                                         QStringLiteral("VorazarWindowProxyHandoff"));
        // The fade was added straight to the layer, so its end has to be entered by hand. The
        // freeze must clear both.
        session->renderHandoff.endsAt = scheduler.mediaTime() + 0.2;
        session->host->flush();
        scheduler.advance(0.1);
        const auto faded = Probe::stageOpacity(*session);
        ASSERT_TRUE(faded);
        // After 0.1 s of a 0.2 s fade from 1 to 0 the opacity stands at about one half.
        EXPECT_NEAR(*faded, 0.5, 0.02);
        std::optional<bool> finished;
        // Started before the freeze, which has to answer it: false for a motion cut short, where
        // one that ran out answers true.
        into(Probe::waitForAnimation(completion, session, session->generation), &finished);

        // A frame within the stage, while the certification below is asked with the same place in
        // accessibility coordinates.
        const Rect pinned{300, 300, 400, 300};
        Probe::freezeProxy(*controller, *session, pinned, restoring);
        EXPECT_NEAR(session->rootLayer->model().opacity, restoring ? 1.0 : *faded, 0.001);
        EXPECT_FALSE(session->rootLayer->animation(QStringLiteral("VorazarWindowProxyHandoff")));
        EXPECT_FALSE(session->renderHandoff.endsAt);
        // Frozen at once, before the next refresh.
        EXPECT_EQ(Probe::visibleProxyLayerFrame(*session), pinned);
        EXPECT_FALSE(session->animationStartLayerFrame);
        scheduler.advance(0.05);
        // Only 0.1 + 0.05 = 0.15 s of the 0.25 s have passed, so the answer cannot come from the
        // motion's natural end.
        EXPECT_EQ(finished, false);
        EXPECT_FALSE(session->animationCompletion);

        // The frozen pose is certified only at its exact presentation frame.
        const WindowProxyMotionPose::Owner owner{session->windowID, session->generation};
        const auto shown = session->geometry->accessibilityFrame(pinned);
        ASSERT_TRUE(shown);
        EXPECT_EQ(Probe::certifiedFrozenPreparationPose(*session, owner, *shown), pinned);
        // A quarter of a point is already too far off, and the exact frame does not help under the
        // next generation.
        EXPECT_FALSE(Probe::certifiedFrozenPreparationPose(*session, owner, shown->offsetBy(0.25, 0)));
        EXPECT_FALSE(Probe::certifiedFrozenPreparationPose(*session, {owner.windowID, owner.generation + 1}, *shown));
        close(session);
    }
}

} // namespace
