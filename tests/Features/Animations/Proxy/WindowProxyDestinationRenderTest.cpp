/*
 * Checks how a window's own render, captured at its destination, takes over from the still image
 * that the proxy is moving, and how the stage then fades to reveal the real window. Most tests
 * build a live session by hand and call the capture's onFrame and onFailure directly, which fixes
 * the moment a render arrives. A frame passes through a place check, then the presentation and
 * freshness state, and the handoff reads that freshness to choose its fade. These steps act for
 * the current operation, so several tests replace it midway and expect no further effect. The last
 * two tests drive whole runs through the controller instead.
 */
#include "Features/Animations/Proxy/ProxyControllerFixture.h"

#include "Core/Overlays/Layer.h"

#include <QColorSpace>

using namespace Vorazar;
using namespace Vorazar::Testing;

namespace {

using Outcome = WindowProxyAnimationOutcome;
using Session = WindowProxyAnimationController::AnimationSession;
using Frame = WindowProxyRenderCapture::Frame;

// Sessions of the front window (100, 100, 800, 600) made live by hand: installed as the
// controller's operation, heading for a target, with the capture's callbacks installed.
class DestinationRenderTest : public ProxySessionTest {
public:
    void SetUp() override
    {
        ProxySessionTest::SetUp();
        recordsHandoffEvents = true;
    }

    // The session becomes the live one; its motion to the request's target ends `left` s from now.
    std::shared_ptr<Session> live(std::shared_ptr<Session> session, const WindowProxyAnimationRequest &request,
                                  double left)
    {
        // The session is installed and its generation made the operation's own before the
        // callbacks are set up. A session whose generation does not match the operation counts as
        // replaced, and its fades and frames are refused.
        Probe::installSession(*controller, session);
        Probe::setOperationGeneration(*controller, session->generation);
        session->liveTargetFrame = request.targetFrameAccessibility;
        session->liveRequest = request;
        // A negative value for left describes a motion that has already ended, which is how the
        // late and settled cases are set up.
        session->liveAnimationEndsAt = scheduler.now() + left;
        Probe::configureRenderCapture(*controller, session, request);
        return session;
    }

    std::shared_ptr<Session> liveSession(const WindowProxyAnimationRequest &request, double left = 0.2)
    {
        return live(Probe::makeSession(*controller, content(mainScreen, displayID())), request, left);
    }

    // A render of the window observed at the frame, at scale 2.
    static Frame render(const Rect &observed, std::optional<QColorSpace> space = std::nullopt)
    {
        QImage image = solid(int(observed.width() * 2), int(observed.height() * 2));
        if (space)
            image.setColorSpace(*space);
        // Sizes are in points and pixels: a 600 x 400 frame gives a 1200 x 800 image, whose
        // content rectangle covers all of it at scale 2.
        return {image, observed, {0, 0, observed.width() * 2, observed.height() * 2}, 2};
    }

    // Blend deadlines are on the media clock, while the session's motion end is set from
    // scheduler.now(). Compare a deadline with the clock it was made from.
    double now() const { return scheduler.mediaTime(); }
};

TEST_F(DestinationRenderTest, OnlyASizeChangeAsksForARenderAndLetsTheFadeSettle)
{
    struct Case {
        const char *name;
        Rect target;
        bool renders;
        const char *duration;
        const char *settle;
    };
    // 0.25 s motion, 0.1 s in: a 0.0575 s fade, plus 0.12 s while a resized window redraws.
    const Case cases[] = {
        {"moved, half a point wider", {900, 100, 800.5, 600}, false, "57.5", "0.0"},
        {"resized", {200, 150, 600, 400}, true, "177.5", "120.0"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        const auto session = liveSession(request(front, c.target));
        Probe::requestDestinationRender(*controller, session, *session->liveRequest);
        // The request is merely pending at this point. No frame has been delivered, which is why
        // the fade below reports fresh_render as false even for the resized window.
        EXPECT_EQ(session->renderCapture->hasPending(), c.renders);

        ASSERT_TRUE(Probe::startOverlappingHandoffFade(*controller, *session, *session->liveRequest, 0.25, 0.1));
        EXPECT_TRUE(session->rootLayer->animation(Controller::handoffAnimationKey));
        const auto started = named(QStringLiteral("proxy_render_handoff_started"));
        ASSERT_EQ(started.size(), 1);
        const auto &details = started[0].details;
        EXPECT_EQ(details.value(QStringLiteral("stage")), QStringLiteral("during_motion"));
        EXPECT_EQ(details.value(QStringLiteral("fresh_render")), QStringLiteral("false"));
        EXPECT_EQ(details.value(QStringLiteral("duration_ms")), QLatin1String(c.duration));
        EXPECT_EQ(details.value(QStringLiteral("settle_ms")), QLatin1String(c.settle));
        EXPECT_EQ(details.value(QStringLiteral("elapsed_ms")), QStringLiteral("100.0"));
        EXPECT_EQ(details.value(QStringLiteral("window_id")), QString::number(front.windowNumber()));
        // Closing the session here keeps its stage and pending render from reaching into the next
        // case.
        Probe::closeSession(*controller, *session);
    }
}

TEST_F(DestinationRenderTest, TheOverlappingFadeBelongsToTheCurrentOperationAlone)
{
    const auto session = liveSession(request(front));
    session->usesDeferredHandoff = true;
    EXPECT_FALSE(Probe::startOverlappingHandoffFade(*controller, *session, *session->liveRequest, 0.25, 0.1));
    session->usesDeferredHandoff = false;
    EXPECT_FALSE(Probe::startOverlappingHandoffFade(*controller, *session, *session->liveRequest, 0.25, 0.245))
        << "no time left";
    Probe::setOperationGeneration(*controller, std::nullopt);
    EXPECT_FALSE(Probe::startOverlappingHandoffFade(*controller, *session, *session->liveRequest, 0.25, 0.1));
    EXPECT_FALSE(session->renderHandoff.endsAt);
    EXPECT_FALSE(session->rootLayer->animation(Controller::handoffAnimationKey));
    EXPECT_TRUE(named(QStringLiteral("proxy_render_handoff_started")).isEmpty());
}

TEST_F(DestinationRenderTest, ARenderAtAnotherPlaceIsDroppedAndReportedOnce)
{
    const auto session = liveSession(request(front));
    const Rect target = *session->liveTargetFrame;
    // The same misplaced frame arrives twice, 5 points to the right of the target. Both are
    // dropped, but one event is expected, so a stream of bad frames does not flood the log.
    for (int i = 0; i < 2; ++i)
        session->renderCapture->onFrame(render(target.offsetBy(5, 0)));
    EXPECT_FALSE(session->renderPresentation->destination());
    // A dropped frame must not count towards freshness, or the handoff would skip its fade while
    // the proxy still showed the old still.
    EXPECT_FALSE(session->renderFreshness.hasFrame);
    const auto missed = named(QStringLiteral("proxy_live_render_missed"));
    ASSERT_EQ(missed.size(), 1);
    EXPECT_EQ(missed[0].details.value(QStringLiteral("stage")), QStringLiteral("metadata"));
    EXPECT_EQ(missed[0].details.value(QStringLiteral("result")), QStringLiteral("destination_mismatch"));
    EXPECT_EQ(missed[0].details.value(QStringLiteral("observed_frame")),
              QStringLiteral("x=205.0,y=150.0,w=600.0,h=400.0"));

    // Within 4 points it is shown; a failed capture then takes the freshness back.
    session->renderCapture->onFrame(render(target.offsetBy(3, 0)));
    // This session has a single surface and the frame is shown on it directly, so it is fresh
    // without running the scheduler.
    EXPECT_TRUE(session->renderFreshness.isFresh());
    EXPECT_EQ(named(QStringLiteral("proxy_live_render_started")).size(), 1);
    session->renderCapture->onFailure();
    EXPECT_FALSE(session->renderFreshness.hasFrame);
    const auto failed = named(QStringLiteral("proxy_live_render_missed"));
    // The count includes the earlier mismatch. The new event comes from the capture failing and
    // not from a frame's metadata, so it carries no stage.
    ASSERT_EQ(failed.size(), 2);
    EXPECT_FALSE(failed[1].details.contains(QStringLiteral("stage")));

    // A session no longer current takes nothing.
    Probe::advanceGeneration(*controller);
    // Clearing the events after the generation has moved on means that anything recorded from here
    // would come from the stale session.
    events.clear();
    session->renderCapture->onFrame(render(target));
    session->renderCapture->onFailure();
    EXPECT_FALSE(session->renderFreshness.hasFrame);
    EXPECT_TRUE(events.isEmpty());
}

TEST_F(DestinationRenderTest, ALateRenderBlendsForWhatIsLeftOfTheMotionOrFade)
{
    struct Case {
        const char *name;
        double motionLeft;
        std::optional<double> fadeLeft;
        std::optional<double> blend;
    };
    // The blend has to end by the time the stage stops being visible, taking the later of motion
    // and fade. With 0.2 s left it lasts 0.08 s and not the whole remainder; with the motion over
    // and 0.03 s of fade left it lasts those 0.03 s; with both over there is nothing to blend
    // into.
    const Case cases[] = {
        {"0.2 s before the end", 0.2, std::nullopt, 0.08},
        {"0.03 s before the end of the fade", -0.1, 0.03, 0.03},
        {"after the motion and the fade", -0.5, -0.1, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        const auto session = liveSession(request(front), c.motionLeft);
        if (c.fadeLeft)
            session->renderHandoff.begin(scheduler.now(), 0, *c.fadeLeft);
        session->renderCapture->onFrame(render(*session->liveTargetFrame));
        const auto &presentation = *session->renderPresentation;
        if (c.blend) {
            ASSERT_TRUE(presentation.blendEndsAt());
            EXPECT_NEAR(*presentation.blendEndsAt() - now(), *c.blend, 1e-9);
            EXPECT_TRUE(presentation.destination());
        } else {
            EXPECT_FALSE(presentation.blendEndsAt());
            EXPECT_FALSE(presentation.destination()) << "shown at once in place of the still";
            // The render replaces the source image itself: 1200 x 800 pixels is the 600 x 400
            // target at scale 2.
            EXPECT_EQ(presentation.source()->model().contents.size(), QSize(1200, 800));
        }
        const auto started = named(QStringLiteral("proxy_live_render_started"));
        ASSERT_EQ(started.size(), 1);
        // The reported time is held at zero once the motion is over, so -0.1 s reads as 0.0, while
        // 0.2 s reads as 200.0.
        EXPECT_EQ(started[0].details.value(QStringLiteral("remaining_motion_ms")),
                  QStringLiteral("%1").arg(std::max(0.0, c.motionLeft) * 1000, 0, 'f', 1));
        Probe::closeSession(*controller, *session);
    }
}

TEST_F(DestinationRenderTest, ASurfaceOnAnotherColourSpaceIsFreshOnlyOnceItsCopyArrived)
{
    auto main = twoDisplays();
    const auto replica = main->replicas[0];
    // The replica's colour space has to differ before the frame is delivered, because delivery
    // decides whether a surface can take the image as it is or must wait for a converted copy.
    replica->screen.colorSpace =
        Platform::ColorSpace{Platform::ColorSpace::Model::rgb, QColorSpace(QColorSpace::DisplayP3)};
    const auto session = live(main, request(front), 0.5);
    session->renderCapture->onFrame(render(*session->liveTargetFrame, QColorSpace(QColorSpace::SRgb)));

    EXPECT_TRUE(session->renderPresentation->destination()) << "the image's own colour space: at once";
    EXPECT_FALSE(replica->renderPresentation->destination());
    EXPECT_TRUE(session->renderFreshness.hasFrame);
    // hasFrame says that a render was accepted, while isFresh also needs the surfaces to be
    // showing it. Treating the first as the second would reveal the window while the replica still
    // showed the old still.
    EXPECT_FALSE(session->renderFreshness.isFresh());

    // The converted copy for the replica is made by scheduled work, so it appears, and the session
    // becomes fresh, once the scheduler has run.
    scheduler.runUntilIdle();
    ASSERT_TRUE(replica->renderPresentation->destination());
    EXPECT_EQ(replica->renderPresentation->destination()->model().contents.colorSpace(),
              QColorSpace(QColorSpace::DisplayP3));
    EXPECT_TRUE(session->renderFreshness.isFresh());
}

TEST_F(DestinationRenderTest, ADeferredRevealFadesUnlessAFreshRenderIsShown)
{
    struct Case {
        const char *name;
        bool rendered;
        const char *fresh;
        const char *duration;
    };
    // 0.25 s motion: with the window still to redraw at its new size, the reveal fades 0.12 s.
    const Case cases[] = {
        {"fresh render", true, "true", "0.0"},
        {"no render", false, "false", "120.0"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        // The motion ended 0.1 s ago, so this is the settled path, where the reveal waits for the
        // motion to finish instead of overlapping it.
        const auto session = liveSession(request(front), -0.1);
        session->usesDeferredHandoff = true;
        if (c.rendered)
            session->renderCapture->onFrame(render(*session->liveTargetFrame));
        // An empty optional means the reveal is still pending, which differs from an answer of
        // false. EXPECT_FALSE(revealed) therefore tests that no answer has come yet, and EXPECT_EQ
        // tests the answer itself.
        std::optional<bool> revealed;
        into(Probe::finishSettledRenderHandoff(*controller, session, *session->liveRequest, 0.25), &revealed);
        const auto started = named(QStringLiteral("proxy_render_handoff_started"));
        ASSERT_EQ(started.size(), 1);
        EXPECT_EQ(started[0].details.value(QStringLiteral("fresh_render")), QLatin1String(c.fresh));
        EXPECT_EQ(started[0].details.value(QStringLiteral("duration_ms")), QLatin1String(c.duration));
        EXPECT_FALSE(started[0].details.contains(QStringLiteral("stage")));
        if (c.rendered) {
            // The answer is there without the scheduler having moved: the proxy already shows what
            // the window looks like, so a zero-length fade closes the stage directly.
            EXPECT_EQ(revealed, true) << "closed at once";
            EXPECT_FALSE(session->rootLayer->animation(Controller::handoffAnimationKey));
        } else {
            EXPECT_FALSE(revealed);
            EXPECT_TRUE(session->rootLayer->animation(Controller::handoffAnimationKey));
            // The two steps sit on either side of the 0.12 s fade: at 0.1199 s it is still
            // running, and at 0.1201 s it has ended.
            scheduler.advance(0.1199);
            EXPECT_FALSE(revealed);
            scheduler.advance(0.0002);
            EXPECT_EQ(revealed, true);
        }
        Probe::closeSession(*controller, *session);
    }
}

TEST_F(DestinationRenderTest, ASettledRevealOfAReplacedOperationAnswersFalse)
{
    const auto session = liveSession(request(front), -0.1);
    session->usesDeferredHandoff = true;
    std::optional<bool> revealed;
    into(Probe::finishSettledRenderHandoff(*controller, session, *session->liveRequest, 0.25), &revealed);
    // The generation moves on while the reveal is waiting for its fade. The waiting task has to
    // notice this when it resumes and still answer, since a caller left without an answer would
    // wait forever.
    Probe::advanceGeneration(*controller);
    scheduler.runUntilIdle();
    EXPECT_EQ(revealed, false);
}

TEST_F(DestinationRenderTest, AResizingRunShowsTheWindowsOwnRenderBeforeItsFadeEnds)
{
    // Nothing is fed by hand here: the run requests, captures and shows the render itself, so the
    // events below prove that the separate steps are joined up.
    EXPECT_EQ(run(request(front)), Outcome::completed());
    const auto captured = named(QStringLiteral("proxy_render_capture"));
    ASSERT_EQ(captured.size(), 1);
    EXPECT_EQ(captured[0].details.value(QStringLiteral("stage")), QStringLiteral("destination_still"));
    EXPECT_EQ(captured[0].details.value(QStringLiteral("result")), QStringLiteral("delivered"));
    const auto started = named(QStringLiteral("proxy_live_render_started"));
    ASSERT_EQ(started.size(), 1);
    // A positive value means that the render arrived while the proxy was still moving, early
    // enough to be seen before the handoff finished.
    EXPECT_GT(started[0].details.value(QStringLiteral("remaining_motion_ms")).toDouble(), 0);
    EXPECT_EQ(named(QStringLiteral("proxy_render_handoff_started")).size(), 1);
    EXPECT_TRUE(named(QStringLiteral("proxy_live_render_missed")).isEmpty());
    // Both counts must return to zero after the run. A capture that stayed active or kept its
    // place in the budget would hold back later renders.
    EXPECT_EQ(renderCaptureMonitor.activeCaptures, 0);
    EXPECT_EQ(renderCaptureBudget.activeCount(), 0);
}

TEST_F(DestinationRenderTest, WithoutABudgetNoRenderIsCapturedAndTheStageStillFades)
{
    // The empty last member of System leaves the controller without a render budget. The new
    // controller is built before the assignment destroys the fixture's old one, and it starts with
    // no event handler, so the handler has to be set again before start or the checks below would
    // see no events.
    controller = std::make_unique<Controller>(Controller::System{capture,
                                                                 access,
                                                                 coordinator,
                                                                 desktop.windowServer(),
                                                                 desktop.workspace(),
                                                                 desktop.displays(),
                                                                 overlays,
                                                                 scheduler,
                                                                 {}},
                                              false);
    controller->setDiagnosticEventHandler([this](const IssueDemoEvent &event) { events << event; });
    controller->start();
    // A missing render is not a failure: the run completes with the still image and one handoff
    // fade.
    EXPECT_EQ(run(request(front)), Outcome::completed());
    EXPECT_TRUE(named(QStringLiteral("proxy_render_capture")).isEmpty());
    EXPECT_TRUE(named(QStringLiteral("proxy_live_render_started")).isEmpty());
    EXPECT_EQ(named(QStringLiteral("proxy_render_handoff_started")).size(), 1);
    // Counting image captures shows that the render was never attempted, not just left unreported.
    EXPECT_EQ(calls(SimCaptureCall::Kind::image), 2) << "the window and its backdrop only";
}

} // namespace
