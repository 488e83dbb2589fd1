/*
 * Checks the state a proxy controller carries between and around runs: its generations, the warmup
 * slot, the installed session, the recorded timings and the diagnostic reports. The tests reach
 * inside through Probe, installing a hand-made session or starting a capture directly, then call
 * the public methods and look at what changed. Captures advance when the simulated scheduler runs,
 * so state seen before runUntilIdle is what a call did at once, and state after it is what the
 * pending work added. Generations tie the tests together: ending an operation moves the number on,
 * and reports made under the old number are dropped.
 */
#include "Features/Animations/Proxy/ProxyControllerFixture.h"

#include "Features/Animations/WindowProxyAnimationGeometry.h"

using namespace Vorazar;
using namespace Vorazar::Testing;

namespace {

using Reason = WindowAnimationFailureReason;
class ProxyControllerStateTest : public ProxyControllerTest {
public:
    // A session showing the proxy's layer at a stage-local frame on the 1440 x 900 display.
    std::shared_ptr<Controller::AnimationSession> session(Rect visibleLayerFrame)
    {
        // The session carries the controller's current generation, so build it after any call that
        // moves the generation on, as the interrupt test does by making a new one in each pass.
        auto made = std::make_shared<Controller::AnimationSession>();
        made->generation = controller->generation();
        made->geometry =
            WindowProxyAnimationGeometry::make(front.frame(), {200, 150, 600, 400}, {0, 0, 1440, 900}, 900, 64);
        made->windowID = front.windowNumber();
        made->motionPose.freeze(visibleLayerFrame, {made->windowID, made->generation}); // pinned there
        // The layer frame includes 10 points of shadow on each side. A layer at (90, 190, 820,
        // 620) therefore shows window content at (100, 200, 800, 600).
        made->shadowInsets = WindowProxyShadowInsets::make(10, 10, 10, 10);
        return made;
    }
};

TEST_F(ProxyControllerStateTest, PromotedCaptureGoesOnAsAWarmup)
{
    controller->promoteCaptureToWarmup(front.windowNumber()); // nothing in flight: nothing happens
    EXPECT_FALSE(controller->warmup().hasWarmup());

    const auto started = Probe::startCapture(*controller, windowFilter(front), {});
    ASSERT_TRUE(started);
    const auto generation = controller->captureGeneration();
    // Promotion hands the running capture over instead of stopping it: the in-flight slot empties
    // and the capture generation moves on by one, yet the token stays uncancelled.
    controller->promoteCaptureToWarmup(front.windowNumber());
    EXPECT_FALSE(controller->hasInFlightCapture());
    EXPECT_EQ(controller->captureGeneration(), generation + 1);
    EXPECT_FALSE(started->second.isCancelled());
    EXPECT_TRUE(controller->warmup().warmupIsPromotedCapture());
    EXPECT_EQ(controller->warmup().warmupWindowID(), front.windowNumber());

    // A cancellation for the same window keeps it; for another window it ends it.
    controller->cancel(front.windowNumber());
    EXPECT_TRUE(controller->warmup().hasWarmup());
    // The window counts as warmed once the capture has finished, and the warmup slot is free again
    // at that point.
    scheduler.runUntilIdle();
    EXPECT_TRUE(controller->warmup().isWarmed(front.windowNumber()));
    EXPECT_FALSE(controller->warmup().hasWarmup());

    const auto again = Probe::startCapture(*controller, windowFilter(back), {});
    controller->promoteCaptureToWarmup(back.windowNumber());
    controller->cancel(front.windowNumber());
    EXPECT_FALSE(controller->warmup().hasWarmup());
    // The slot was emptied as soon as cancel ran. Running the scheduler afterwards shows that the
    // cancelled capture does not mark its window as warmed later.
    scheduler.runUntilIdle();
    EXPECT_TRUE(again->second.isCancelled());
    EXPECT_FALSE(controller->warmup().isWarmed(back.windowNumber()));
}

TEST_F(ProxyControllerStateTest, CancelAnswersWhereTheProxyShowedTheWindow)
{
    const auto shown = session({90, 190, 820, 620}); // content (100, 200, 800, 600) in stage space
    Probe::installSession(*controller, shown);
    const auto generation = controller->generation();
    // The answer is in screen space with y measured from the other edge of the 900-point display:
    // 900 - 200 - 600 = 100, so stage content (100, 200, 800, 600) becomes (100, 100, 800, 600).
    EXPECT_EQ(controller->cancel(std::nullopt), Rect(100, 100, 800, 600));
    EXPECT_TRUE(shown->isClosed);
    EXPECT_EQ(controller->generation(), generation + 1);
    EXPECT_FALSE(controller->activeSession());

    EXPECT_EQ(controller->cancel(std::nullopt), std::nullopt); // without a session
}

TEST_F(ProxyControllerStateTest, InterruptFreezesTheProxyAndCommitsWhereItShowed)
{
    // Both answers of the callback are tried, since the session has to close whether or not the
    // frame could be written. Just the returned frame differs.
    for (const bool committed : {true, false}) {
        SCOPED_TRACE(committed);
        const auto shown = session({90, 190, 820, 620});
        Probe::installSession(*controller, shown);
        std::optional<Rect> asked;
        // The order matters: the pose is read, the callback writes the real window's frame, and
        // the session closes after that. Closing first would take the proxy away while the window
        // was still at its old place.
        const auto answer = controller->interrupt([&](Rect frame) {
            asked = frame;
            EXPECT_FALSE(shown->isClosed); // still on screen while the frame is written
            return committed;
        });
        EXPECT_EQ(asked, Rect(100, 100, 800, 600));
        EXPECT_EQ(answer, committed ? asked : std::nullopt);
        ASSERT_TRUE(shown->motionPose.frozen);
        EXPECT_EQ(shown->motionPose.frozen->frame, Rect(90, 190, 820, 620));
        EXPECT_TRUE(shown->isClosed);
    }
    bool called = false;
    // The callback would answer true here, so the empty result comes from there being no session
    // and not from a refused write.
    EXPECT_EQ(controller->interrupt([&](Rect) { return called = true; }), std::nullopt);
    EXPECT_FALSE(called);
}

TEST_F(ProxyControllerStateTest, InterruptLeavesTheWarmupAlone)
{
    make(true);
    scheduler.runUntilIdle();
    controller->startWindowCaptureWarmupIfNeeded(back.windowNumber(), false);
    ASSERT_TRUE(controller->warmup().hasWarmup());
    // No session is installed and the callback is empty, so this interrupt has nothing to freeze
    // or call. Interrupting ends a session, whereas cancel without a window also ends the warmup,
    // as the last two lines show.
    controller->interrupt({});
    EXPECT_TRUE(controller->warmup().hasWarmup());
    controller->cancel(std::nullopt);
    EXPECT_FALSE(controller->warmup().hasWarmup());
}

TEST_F(ProxyControllerStateTest, DestructionClosesTheStageAndCancelsTheCapture)
{
    const auto shown = session({90, 190, 820, 620});
    Probe::installSession(*controller, shown);
    // The closed gate holds the capture back, so it is still unfinished when the controller is
    // destroyed.
    capture.closeGate();
    const auto started = Probe::startCapture(*controller, windowFilter(front), {});
    controller.reset();
    EXPECT_TRUE(shown->isClosed);
    EXPECT_TRUE(started->second.isCancelled());
    // What remains of the capture runs here, after the controller is gone, and it must still come
    // to an end without it.
    scheduler.runUntilIdle();
    EXPECT_TRUE(started->second.isFinished());
}

TEST_F(ProxyControllerStateTest, TimingsKeepTheEightNewestTransitions)
{
    QList<WindowProxyAnimationRequest> requests;
    // Nine transitions go into a history of eight, so recording the ninth pushes out requests[0]
    // and leaves requests[1] as the oldest.
    for (int i = 0; i < 9; ++i) {
        requests << request(front);
        Probe::recordCapture(*controller, requests.last(), 0.01 * (i + 1));
    }
    EXPECT_FALSE(controller->timings(requests[0].transition));
    ASSERT_TRUE(controller->timings(requests[1].transition));

    // A second record keeps the other fields and moves the transition to the newest place.
    auto run = request(front);
    run.requestedAt = scheduler.now();
    // The local request hides the fixture's run method, hence the explicit this. Admission at the
    // same simulated time as requestedAt gives the preflight of 0.0 expected below.
    this->run(run); // preflight recorded at admission
    Probe::recordCapture(*controller, run, 0.5);
    Probe::recordCapture(*controller, run, 0.25);
    // This transition is already in the history, so recording it again takes no extra place. The
    // run was the one new entry, which is why requests[1] alone has gone since the check above.
    Probe::recordCapture(*controller, requests[8], 0.09);
    const auto timings = controller->timings(run.transition);
    ASSERT_TRUE(timings);
    EXPECT_EQ(timings->capture, 0.25);
    EXPECT_EQ(timings->preflight, 0.0);
    EXPECT_FALSE(controller->timings(requests[1].transition)); // pushed out by the run
}

TEST_F(ProxyControllerStateTest, EventReportAddsTheStandardKeysAfterTheExtras)
{
    auto reported = request(front);
    reported.requestedAt = scheduler.now() - 0.0125;
    const auto owner = controller->generation();
    // Two of the extras clash with standard keys and one does not. The request's own window_id and
    // the bundle identifier of its running owner win, while elapsed_ms passes through untouched.
    Probe::reportEvent(*controller, QStringLiteral("proxy_preparation_failed"), reported, owner,
                       Reason::captureContention,
                       {{QStringLiteral("window_id"), QStringLiteral("extra")},
                        {QStringLiteral("application_bundle_id"), QStringLiteral("com.example.extra")},
                        {QStringLiteral("elapsed_ms"), QStringLiteral("1.0")}},
                       Platform::CaptureError::failed);
    ASSERT_EQ(events.size(), 1);
    const auto &details = events[0].details;
    EXPECT_EQ(events[0].category, QStringLiteral("windowing"));
    EXPECT_EQ(details.value(QStringLiteral("window_id")), QString::number(front.windowNumber()));
    EXPECT_EQ(details.value(QStringLiteral("application_bundle_id")), QStringLiteral("com.example.editor"));
    EXPECT_EQ(details.value(QStringLiteral("elapsed_ms")), QStringLiteral("1.0"));
    EXPECT_EQ(details.value(QStringLiteral("transition_id")), uuidText(reported.transition.id));
    EXPECT_EQ(details.value(QStringLiteral("start_frame")), QStringLiteral("x=100.0,y=100.0,w=800.0,h=600.0"));
    EXPECT_EQ(details.value(QStringLiteral("target_frame")), QStringLiteral("x=200.0,y=150.0,w=600.0,h=400.0"));
    // The request was dated 0.0125 s before the simulated now, which is 12.5 ms.
    EXPECT_EQ(details.value(QStringLiteral("since_request_ms")), QStringLiteral("12.5"));
    EXPECT_EQ(details.value(QStringLiteral("reason")), QStringLiteral("capture_contention"));
    EXPECT_EQ(details.value(QStringLiteral("reason_phase")), QStringLiteral("preparation"));
    EXPECT_TRUE(details.contains(QStringLiteral("error_domain")));
    EXPECT_TRUE(details.contains(QStringLiteral("error_code")));

    struct Case {
        const char *name;
        std::optional<std::int32_t> owner;
        std::optional<QString> expected;
    };
    // A missing owner and a dead owner differ: with no process identifier there is nothing to look
    // up and the extra stands, but an identifier that finds no running application removes the key
    // altogether.
    const Case cases[] = {
        {"no owner keeps the extra", std::nullopt, QStringLiteral("com.example.extra")},
        {"an owner that no longer runs drops it", 99999, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        auto other = request(front);
        other.ownerProcessIdentifier = c.owner;
        Probe::reportEvent(*controller, QStringLiteral("proxy_preparation_ready"), other, owner, std::nullopt,
                           {{QStringLiteral("application_bundle_id"), QStringLiteral("com.example.extra")}});
        ASSERT_EQ(events.size(), 1);
        const auto &plain = events[0].details;
        EXPECT_EQ(plain.contains(QStringLiteral("application_bundle_id")), c.expected.has_value());
        if (c.expected) {
            EXPECT_EQ(plain.value(QStringLiteral("application_bundle_id")), *c.expected);
        }
        // Optional inputs that are absent leave their keys out instead of reporting empty values.
        EXPECT_FALSE(plain.contains(QStringLiteral("error_domain")));
        EXPECT_FALSE(plain.contains(QStringLiteral("reason")));
        EXPECT_FALSE(plain.contains(QStringLiteral("since_request_ms")));
    }

    events.clear();
    controller->cancel(std::nullopt); // a newer generation: the old owner's reports are dropped
    // The owner value was read before the cancel, so it is now one generation behind and the
    // report stops before reaching the handler.
    Probe::reportEvent(*controller, QStringLiteral("proxy_preparation_failed"), reported, owner, std::nullopt, {});
    EXPECT_TRUE(events.isEmpty());
}

} // namespace
