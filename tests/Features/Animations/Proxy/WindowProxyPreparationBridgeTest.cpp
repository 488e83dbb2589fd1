/*
 * Checks how the proxy animation controller keeps a settled stage under a contract, hands it to a
 * later run and retires it once that run's own stage shows the same picture. The fixture builds a
 * stage on simulated displays, presents it by advancing the simulated scheduler until the wait
 * answers, and then asks the controller to keep it. From there the tests either drive the bridge
 * step by step through the probe or run a whole animation and read the reported events.
 * Generations tell the keeping run from the taking one, so their order matters throughout. The
 * last tests turn to the proof and the published coverage by which a commit's source frame is
 * accepted, first on the controller and then through the gate.
 */
#include "Features/Animations/Proxy/ProxyControllerFixture.h"

#include "Features/Animations/Proxy/WindowProxyControllerCommitGate.h"

#include "Core/Overlays/Layer.h"
#include "Core/Overlays/WindowAnimationMotion.h"
#include "Features/Animations/WindowProxyBackdropCoverage.h"

using namespace Vorazar;
using namespace Vorazar::Testing;

namespace {

using Outcome = WindowProxyAnimationOutcome;
using Session = WindowProxyAnimationController::AnimationSession;
using Request = WindowProxyAnimationRequest;
using Proof = WindowProxyPreparationCommitSourceProof;

// The tests count these two events, because a refused keep or a failed retirement must report
// nothing, while a success reports exactly one.
const QString retainedEvent = QStringLiteral("proxy_preparation_handoff_retained");
const QString retiredEvent = QStringLiteral("proxy_preparation_handoff_retired");

// Two displays side by side, 1 (1440 x 900) and 2 (1280 x 800) to its right; stages of the
// front window, settled with their coverage published, kept by the controller.
class ProxyBridgeTest : public ProxySessionTest {
public:
    // Points at the display inside the simulated desktop. Tests change its config in place, which
    // alters the world after a contract was made for it, and must restore it before the next
    // stage.
    SimDisplay *right = nullptr;
    // Passed as the restoration frame whenever a stage is kept. A test that moves the front window
    // has to put it back here, or the next stage is refused.
    const Rect standing{100, 100, 800, 600};
    const Rect target{200, 150, 600, 400};

    void SetUp() override
    {
        ProxySessionTest::SetUp();
        desktop.addDisplay({.frame = {0, 0, 1440, 900}, .id = 1});
        // The second display begins at x = 1440, the right edge of the first, so the two together
        // span 1440 + 1280 = 2720 points.
        right = &desktop.addDisplay({.frame = {1440, 0, 1280, 800}, .id = 2});
        make(false);
        // Drops whatever the setup reported, so that a test counts its own events alone.
        events.clear();
    }

    // Answers with a reference to the controller's own optional, so it reflects the state at the
    // time of reading. A step that can close the bridge has to be followed by a new check before
    // it is dereferenced.
    const std::optional<Controller::PreparationBridge> &bridge() const { return Probe::preparationBridge(*controller); }

    // A stage of the front window on display 1, with a replica on display 2 when asked.
    std::shared_ptr<Session> stage(bool withReplica, double primaryHeight = 900)
    {
        // With a replica the stage spans both displays and takes the height of the taller one,
        // 900. Without one it is display 1 alone.
        const Rect bounds = withReplica ? Rect{0, 0, 2720, 900} : Rect{0, 0, 1440, 900};
        auto made = content(mainScreen, 1, std::nullopt, bounds);
        // The primary height goes into the geometry and nowhere else. A case can thus pass 1000
        // while the simulated display stays 900 high, and gets a stage that disagrees with the
        // desktop. The dereference presumes that the geometry can be made from these frames.
        made.geometry = *WindowProxyAnimationGeometry::make(front.frame(), target, bounds, primaryHeight, 64);
        auto session = Probe::makeSession(*controller, made);
        // The main session is made before the content is altered for display 2. The replica then
        // shares geometry and content with it and differs in display ID and screen frame.
        if (withReplica) {
            made.displayID = 2;
            made.screen.displayID = 2;
            made.screen.frame = rightScreen;
            session->replicas << Probe::makeSession(*controller, made);
        }
        return session;
    }

    // Steps the simulated clock by 1 ms, so that work falling due on the way runs in its order. It
    // gives up after one simulated second without saying so, and callers have to check for
    // themselves whether the condition was met.
    void until(const std::function<bool()> &condition)
    {
        const double began = scheduler.now();
        while (!condition() && scheduler.now() - began < 1)
            scheduler.advance(0.001);
    }

    // Ordered in and confirmed on screen as the active stage of its generation.
    std::optional<bool> present(const std::shared_ptr<Session> &session)
    {
        Probe::installSession(*controller, session);
        Probe::setOperationGeneration(*controller, session->generation);
        for (Session *surface : session->surfaces()) {
            surface->panel->orderFrontRegardless();
            surface->host->flush();
        }
        // The slot is shared instead of local: if the time limit passes first, the pending wait
        // may still write its answer after this function has returned.
        auto shown = std::make_shared<std::optional<bool>>();
        into(Probe::waitForStagePresentation(*controller, session, session->generation), shown);
        until([&] { return shown->has_value(); });
        // Empty means that no answer came within the simulated second, which is not the same as
        // false, the answer of a wait that ended in failure.
        return *shown;
    }

    // The stage is returned even if the expectation fails, as EXPECT does not stop a test. Call it
    // while no other stage is kept, since the wait then also has to retire that one and can answer
    // false for a stage that is on screen.
    std::shared_ptr<Session> settled(std::shared_ptr<Session> session)
    {
        EXPECT_EQ(present(session), true);
        return session;
    }

    // Generation and restoration frame are the right ones here, so a case provokes a refusal by
    // changing the stage, the request or the desktop.
    void keep(const std::shared_ptr<Session> &session, const Request &request)
    {
        controller->retainPreparationBridge(session, request, session->generation, standing);
    }

    // A kept stage of the current generation.
    std::shared_ptr<Session> kept(const Request &request)
    {
        const auto session = settled(stage(false));
        keep(session, request);
        EXPECT_TRUE(bridge());
        return session;
    }
};

// Spoils one condition per case after the stage has settled and before it is kept, so it is the
// keeping that has to notice. Afterwards the operation is finished: a kept stage survives that, a
// refused one is closed by it.
TEST_F(ProxyBridgeTest, KeepsASettledStageOnlyWhereItShowsTheWindowAsItStands)
{
    using Change = std::function<void(ProxyBridgeTest &, Session &, Request &)>;
    struct Case {
        const char *name;
        double primaryHeight;
        Change change;
        bool kept;
        // Separate from kept because the proxy is frozen before the last check is made. A stage
        // refused early is left unfrozen, while one refused by that last check stays frozen.
        bool frozen;
    };
    const Case cases[] = {
        {"accepted", 900, {}, true, true},
        {"window 5 points off the restoration frame", 900,
         [](ProxyBridgeTest &t, Session &, Request &) {
             // x goes from 100 to 105, while the restoration frame passed to the keeping still
             // says 100.
             t.front.setFrame({105, 100, 800, 600});
         },
         false, false},
        {"a replica's panel hidden", 900,
         [](ProxyBridgeTest &, Session &s, Request &) { s.replicas[0]->panel->orderOut(); }, false, false},
        {"a replica without published coverage", 900,
         [](ProxyBridgeTest &, Session &s, Request &) { s.replicas[0]->publishedBackdropCoverage.clear(); }, false,
         false},
        {"no owner process", 900, [](ProxyBridgeTest &, Session &, Request &r) { r.ownerProcessIdentifier.reset(); },
         false, false},
        // The contract is made, but the world it describes is not this one.
        {"primary height changed", 1000, {}, false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        // Undoes the case that moved the window. The stage's geometry starts from the front
        // window's frame, so this has to come before the stage is built.
        front.setFrame(standing);
        const auto session = settled(stage(true, c.primaryHeight));
        // The local variable hides the fixture's method of the same name from its own initializer
        // on, which is why the call needs this->.
        auto request = this->request(front, target);
        // The accepted case has no change, and calling an empty std::function would throw.
        if (c.change)
            c.change(*this, *session, request);
        keep(session, request);
        EXPECT_EQ(bridge().has_value(), c.kept);
        EXPECT_EQ(session->motionPose.frozen.has_value(), c.frozen);
        if (c.frozen) {
            // Holds for the last case too: although the stage was refused, its shield is still up
            // at this point.
            EXPECT_TRUE(session->shieldPanel->isVisible());
        }
        const auto reported = named(retainedEvent);
        // An assertion that stops the test, because the first element is read next and would not
        // exist if the event were missing.
        ASSERT_EQ(reported.size(), c.kept ? 1 : 0);
        if (c.kept) {
            const auto &details = reported[0].details;
            // The source is the window's frame, the presentation is where the proxy shows it. They
            // agree here because nothing has set the proxy off; in the test of the full run they
            // are 3 points apart.
            EXPECT_EQ(details.value(QStringLiteral("source_frame")), QStringLiteral("x=100.0,y=100.0,w=800.0,h=600.0"));
            EXPECT_EQ(details.value(QStringLiteral("presentation_frame")),
                      QStringLiteral("x=100.0,y=100.0,w=800.0,h=600.0"));
            EXPECT_EQ(details.value(QStringLiteral("stage_display_ids")), QStringLiteral("1,2"));
            EXPECT_EQ(details.value(QStringLiteral("transition_id")), uuidText(request.transition.id));
            // The extra parentheses keep the preprocessor from taking the commas between the
            // braces for separators of macro arguments.
            EXPECT_EQ(bridge()->contract.displayFrames(),
                      (WindowProxyPreparationHandoff::DisplayFrames{{1, mainScreen}, {2, rightScreen}}));
        }
        // The operation's own end keeps only a kept stage.
        Probe::finishOperation(*controller, session->generation, true);
        EXPECT_EQ(session->isClosed, !c.kept);
        EXPECT_EQ(controller->isActive(), c.kept);
        // Ends what the finished operation spared, so that no stage or bridge reaches the next
        // case. For a refused stage there is nothing left to cancel.
        controller->cancel(std::nullopt);
        EXPECT_TRUE(session->isClosed);
        EXPECT_FALSE(bridge());
    }
}

// The bridge holds one stage at a time. Keeping a second one replaces the contract and closes the
// first session, and both keepings are reported.
TEST_F(ProxyBridgeTest, KeepingAnotherStageClosesTheOlderOne)
{
    const auto first = kept(request(front, target));
    // Moves on before the second stage is built, so that the two belong to different runs.
    Probe::advanceGeneration(*controller);
    // Shown and published; the wait itself answers false, for the older stage is still kept.
    const auto second = stage(false);
    EXPECT_EQ(present(second), false);
    EXPECT_FALSE(second->publishedBackdropCoverage.isEmpty());
    keep(second, request(front, target));
    EXPECT_TRUE(first->isClosed);
    EXPECT_FALSE(second->isClosed);
    EXPECT_EQ(bridge()->session, second);
    EXPECT_EQ(named(retainedEvent).size(), 2);
}

// Each case keeps a valid stage and then changes one condition before the transfer. A success
// moves the contract, the session's generation and the request to the new run together; a refusal
// has to leave all three as they were.
TEST_F(ProxyBridgeTest, TakeOverNeedsTheSameOwnerWindowAndWorld)
{
    const std::int32_t owner = app.processIdentifier();
    using Change = std::function<void(ProxyBridgeTest &, Request &, Session &)>;
    struct Case {
        const char *name;
        // The case of the added display needs both hooks: the display has to be missing while the
        // contract is made, so that its return afterwards is a change.
        Change before; // before the stage is kept
        Change change;
        // Asks the transfer for the generation the contract already carries. That is refused,
        // since a stage cannot be handed over to the run that kept it.
        bool sameGeneration;
        bool taken;
    };
    const Case cases[] = {
        {"accepted", {}, {}, false, true},
        {"no owner process",
         {},
         [](ProxyBridgeTest &, Request &r, Session &) { r.ownerProcessIdentifier.reset(); },
         false,
         false},
        {"another owner process",
         {},
         [owner](ProxyBridgeTest &, Request &r, Session &) { r.ownerProcessIdentifier = owner + 1; },
         false,
         false},
        {"starts 5 points off the published frame",
         {},
         [](ProxyBridgeTest &t, Request &r, Session &) { r.startFrameAccessibility = t.standing.offsetBy(5, 0); },
         false,
         false},
        {"a display added", [](ProxyBridgeTest &t, Request &, Session &) { t.right->config().hasDisplayID = false; },
         [](ProxyBridgeTest &t, Request &, Session &) { t.right->config().hasDisplayID = true; }, false, false},
        {"a display moved",
         {},
         [](ProxyBridgeTest &t, Request &, Session &) {
             // Only y changes, from 0 to 10. ID and size stay the same, so the display's position
             // has to be part of the comparison.
             t.right->config().frame = {1440, 10, 1280, 800};
         },
         false,
         false},
        {"the contract's own generation", {}, {}, true, false},
        {"a motion still attached",
         {},
         [](ProxyBridgeTest &, Request &, Session &s) {
             // Added straight to the layer after the stage was kept. An animation under the
             // proxy's motion key is enough to refuse the transfer, although request, window and
             // displays all match.
             s.proxyLayer()->addAnimation(
                 LayerAnimation::basic(QStringLiteral("position"), Point{0, 0}, Point{5, 5}, 1),
                 WindowAnimationMotion::proxyMotionKey);
         },
         false,
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Earlier cases move this display or take away its ID, so both are set back before the
        // next stage is built.
        right->config().frame = {1440, 0, 1280, 800};
        right->config().hasDisplayID = true;
        // The request that will take the stage over. The stage is kept for a second request with a
        // transition ID of its own, and by comparing the IDs the test can tell which of the two
        // the bridge holds.
        auto request = this->request(front, target);
        const auto session = settled(stage(false));
        if (c.before)
            c.before(*this, request, *session);
        keep(session, this->request(front, target));
        ASSERT_TRUE(bridge());
        // Noted before the transfer, which on success overwrites the session's generation. The
        // visible frame is taken here for the same reason: it is what the new run has to find
        // unchanged.
        const std::uint64_t keeping = session->generation;
        const Rect frozen = Probe::visibleProxyLayerFrame(*session);
        if (c.change)
            c.change(*this, request, *session);
        // Done for the same-generation case as well: the controller has moved on, and the transfer
        // still names the old number.
        Probe::advanceGeneration(*controller);
        const std::uint64_t taking = c.sameGeneration ? keeping : controller->generation();

        EXPECT_EQ(Probe::transferPreparationBridge(*controller, taking, request), c.taken);
        // A refused transfer does not drop the stage. Closing it is up to the caller, as the
        // admission test below shows.
        ASSERT_TRUE(bridge());
        EXPECT_EQ(bridge()->contract.generation(), c.taken ? taking : keeping);
        EXPECT_EQ(session->generation, c.taken ? taking : keeping);
        EXPECT_EQ(bridge()->request.transition.id == request.transition.id, c.taken);
        if (c.taken) {
            EXPECT_EQ(controller->activeSession(), session);
            EXPECT_EQ(bridge()->contract.transitionID(), request.transition.id);
            // The frozen proxy belongs to the new run, where it was.
            EXPECT_EQ(session->motionPose.frozenFrame({session->windowID, taking}, false), frozen);
        }
        controller->cancel(std::nullopt);
        EXPECT_TRUE(session->isClosed);
    }
}

// The request names another owner process, so it cannot have the kept stage. Starting it has to
// clear both that stage and the active one, and both are already closed when start returns, before
// the scheduler has run again.
TEST_F(ProxyBridgeTest, AdmissionThatCannotTakeTheStageOverClosesBothStages)
{
    const auto session = kept(request(front, target));
    // Another stage is active meanwhile.
    const auto other = stage(false);
    // Makes the active session and the kept session two different ones, so closing one of them
    // does not close the other along the way.
    Probe::installSession(*controller, other);
    auto request = this->request(front, target);
    request.ownerProcessIdentifier = app.processIdentifier() + 1;
    const auto slot = start(request);
    EXPECT_TRUE(session->isClosed);
    EXPECT_TRUE(other->isClosed);
    EXPECT_FALSE(bridge());
    scheduler.runUntilIdle();
    // The run has to answer in some way after the refusal. Which outcome it reaches is left open
    // here.
    EXPECT_TRUE(slot->has_value());
}

// Follows a complete run from admission to its end. The kept proxy is set 3 points off the window,
// so that the pose handed on cannot be mistaken for the window's own frame.
TEST_F(ProxyBridgeTest, RunThatTakesTheStageOverStartsWhereTheKeptProxyShowsAndRetiresIt)
{
    const auto session = settled(stage(false));
    // The kept proxy shows the window 3 points right of where it stands.
    Probe::freezeProxy(*controller, *session,
                       session->layerFrame(session->geometry->startFrameInStage()).offsetBy(3, 0), false);
    const auto keeping = request(front, target);
    keep(session, keeping);
    ASSERT_TRUE(bridge());
    // Removes the event of the keeping, because the list of names compared below is to hold the
    // run's events alone.
    events.clear();

    // The destination is 300, 200 where the kept request had 200, 150. A take-over needs the same
    // window and start, not the same target.
    const auto next = request(front, {300, 200, 600, 400});
    std::optional<Rect> pose;
    QList<Rect> carried;
    auto callbacks = committing(next.windowID);
    // The init capture copies the original callback before the assignment replaces it. The wrapper
    // can then note the new stage's state while that stage is active and commit as before.
    callbacks.commitTarget = [&, write = callbacks.commitTarget](Rect from, Rect to) {
        pose = controller->activeSession()->preparationHandoffPose;
        carried = controller->activeSession()->retainedInterpolationCoverage;
        return write(from, to);
    };
    auto slot = std::make_shared<std::optional<Outcome>>();
    into(controller->animate(next, std::move(callbacks)), slot);
    scheduler.runUntilIdle();
    EXPECT_EQ(*slot, Outcome::completed());
    // The window's x of 100 plus the 3 points by which the kept proxy was set off; y and size are
    // unchanged.
    EXPECT_EQ(pose, Rect(103, 100, 800, 600));
    // The kept stage's backdrop stays covered on the new one.
    EXPECT_TRUE(WindowProxyBackdropCoverage::covers(session->backdropCoverage.first(), carried));
    EXPECT_TRUE(session->isClosed);
    EXPECT_FALSE(bridge());
    QStringList names;
    for (const auto &event : events)
        names << event.name;
    // The order is the point: the kept stage goes only after the new one is reported ready, and
    // the motion is submitted only after the kept stage has gone.
    EXPECT_EQ(names,
              (QStringList{QStringLiteral("proxy_preparation_ready"), retiredEvent,
                           QStringLiteral("proxy_animation_submitted")}));
    const auto retired = named(retiredEvent);
    ASSERT_EQ(retired.size(), 1);
    const auto &details = retired[0].details;
    // Reported for the request the kept stage serves: the run's, since it took the stage over.
    EXPECT_EQ(details.value(QStringLiteral("transition_id")), uuidText(next.transition.id));
    EXPECT_EQ(details.value(QStringLiteral("source_frame")), QStringLiteral("x=100.0,y=100.0,w=800.0,h=600.0"));
    // The new stage shows the window where the kept proxy did.
    EXPECT_EQ(details.value(QStringLiteral("presentation_frame")), QStringLiteral("x=103.0,y=100.0,w=800.0,h=600.0"));
    // Display 1 holds the window and has to come first. Whether the run also puts a replica on
    // display 2 is left open.
    EXPECT_TRUE(details.value(QStringLiteral("stage_display_ids")).startsWith(QStringLiteral("1")));
}

// The contract records the kept stage's panel as an overlay window, but the listings do not
// contain its number. The run cannot confirm it, so it fails and closes the kept stage instead of
// going on beside it.
TEST_F(ProxyBridgeTest, RunFailsWhenTheCatalogCannotConfirmTheKeptStagesOwnWindows)
{
    const auto session = settled(stage(false));
    // A panel a catalog could list; the listings never show it.
    session->panel->setSharingType(OverlaySharingType::readOnly);
    // Kept after the sharing type is set, so that the contract is made with the panel already
    // readable.
    keep(session, request(front, target));
    ASSERT_TRUE(bridge());
    ASSERT_EQ(bridge()->contract.overlayWindowIDs(), QSet<std::uint32_t>{session->panel->windowNumber()});
    events.clear();
    // Taken before the run, so that the difference below counts its listings alone.
    const int listings = calls(SimCaptureCall::Kind::listing);

    EXPECT_EQ(run(request(front, target)), Outcome::captureFailed(WindowAnimationFailureReason::catalogRefreshError));
    const auto failed = named(QStringLiteral("proxy_preparation_failed"));
    ASSERT_EQ(failed.size(), 1);
    EXPECT_EQ(failed[0].details.value(QStringLiteral("detail")), QStringLiteral("retained_overlay_identity"));
    // One refresh straight from the platform after the catalog in hand.
    EXPECT_EQ(calls(SimCaptureCall::Kind::listing) - listings, 2);
    EXPECT_TRUE(session->isClosed);
    EXPECT_FALSE(bridge());
}

// A replacement is presented while the older stage is still kept. If its panel or its pose
// disagrees with the kept stage, the wait answers false and both stay open, even though the
// replacement's coverage is published.
TEST_F(ProxyBridgeTest, PresentationRetiresTheKeptStageOnlyWhenTheNewOneShowsTheSame)
{
    using Change = std::function<void(Session &)>;
    struct Case {
        const char *name;
        Change change;
        bool retired;
    };
    // Half a point on a panel is already refused, so whole-point agreement is not enough there. A
    // missing pose counts as a mismatch, not as nothing to compare.
    const Case cases[] = {
        {"same panels and pose", {}, true},
        {"a panel half a point off", [](Session &s) { s.panel->setFrame(s.panel->frame().offsetBy(0, 0.5)); }, false},
        {"pose 5 points off", [](Session &s) { s.preparationHandoffPose = s.preparationHandoffPose->offsetBy(5, 0); },
         false},
        {"no pose", [](Session &s) { s.preparationHandoffPose.reset(); }, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        const auto old = kept(request(front, target));
        Probe::advanceGeneration(*controller);
        const std::uint64_t owner = controller->generation();
        const auto taking = request(front, target);
        // The kept stage is handed to the current generation first, so that it and the replacement
        // belong to the same run when the wait compares them.
        ASSERT_TRUE(Probe::transferPreparationBridge(*controller, owner, taking));
        const auto replacement = stage(false);
        // Takes the proxy layer's frame to the content's frame within the stage and from there to
        // accessibility coordinates. For a stage at rest this leads back to the standing frame, as
        // the next check confirms.
        replacement->preparationHandoffPose = replacement->geometry->accessibilityFrame(
            replacement->contentFrame(replacement->proxyLayer()->model().frame()));
        EXPECT_EQ(replacement->preparationHandoffPose, standing);
        if (c.change)
            c.change(*replacement);

        // One answer stands for two steps: the new stage is confirmed on screen, and the old one
        // is retired.
        EXPECT_EQ(present(replacement), c.retired);
        EXPECT_EQ(old->isClosed, c.retired);
        EXPECT_EQ(bridge().has_value(), !c.retired);
        // Published either way: only the retirement failed.
        EXPECT_EQ(replacement->publishedBackdropCoverage, replacement->backdropCoverage);
        const auto retired = named(retiredEvent);
        ASSERT_EQ(retired.size(), c.retired ? 1 : 0);
        if (c.retired) {
            EXPECT_EQ(retired[0].details.value(QStringLiteral("transition_id")), uuidText(taking.transition.id));
            EXPECT_EQ(retired[0].details.value(QStringLiteral("stage_display_ids")), QStringLiteral("1"));
        }
        // After a failed retirement two stages are open, and the cancel has to reach the kept one
        // as well as the active one.
        controller->cancel(std::nullopt);
        EXPECT_TRUE(old->isClosed);
        EXPECT_TRUE(replacement->isClosed);
    }
}

// An ID ends the kept stage only while the bridge serves that transition. An unknown ID changes
// nothing, and after a take-over the ID under which the stage was kept counts as unknown too.
TEST_F(ProxyBridgeTest, AbandoningEndsOnlyTheTransitionTheKeptStageStillServes)
{
    const auto keeping = request(front, target);
    const auto first = kept(keeping);
    controller->abandonPreparationHandoff(QUuid::createUuid());
    EXPECT_TRUE(bridge());
    controller->abandonPreparationHandoff(keeping.transition.id);
    EXPECT_FALSE(bridge());
    EXPECT_TRUE(first->isClosed);
    EXPECT_FALSE(controller->isActive());

    // Taken over: neither the keeping transition nor its replaced operation can end it.
    Probe::advanceGeneration(*controller);
    const auto secondKeeping = request(front, target);
    const auto second = kept(secondKeeping);
    // Saved before the transfer gives the session its new generation. It is needed below to finish
    // the operation that has been replaced.
    const std::uint64_t keptGeneration = second->generation;
    Probe::advanceGeneration(*controller);
    const std::uint64_t owner = controller->generation();
    const auto taking = request(front, target);
    ASSERT_TRUE(Probe::transferPreparationBridge(*controller, owner, taking));
    // The new run now owns the operation, so the finish under the older generation below comes too
    // late and must not touch the stage.
    Probe::setOperationGeneration(*controller, owner);
    controller->abandonPreparationHandoff(secondKeeping.transition.id);
    Probe::finishOperation(*controller, keptGeneration, true);
    EXPECT_TRUE(bridge());
    EXPECT_FALSE(second->isClosed);
    // A run always ends its operation, and with it the stage it took over.
    Probe::finishOperation(*controller, owner, false);
    EXPECT_TRUE(second->isClosed);
    EXPECT_FALSE(bridge());
    EXPECT_FALSE(controller->isActive());
}

// Runs the same animation with and without an owner process and looks at the session during the
// commit. Without an owner no proof is stored, yet the run still completes.
TEST_F(ProxyBridgeTest, PresentationStoresAProofOnlyForAKnownOwner)
{
    for (const bool known : {true, false}) {
        SCOPED_TRACE(known);
        auto request = this->request(front, target);
        if (!known)
            request.ownerProcessIdentifier.reset();
        std::optional<Proof> proof;
        bool refreshed = false;
        QList<Rect> before;
        auto callbacks = committing(request.windowID);
        callbacks.commitTarget = [&, request, write = callbacks.commitTarget](Rect from, Rect to) {
            // The proof is copied out during the commit, so that the checks after the run do not
            // depend on the session still being there.
            const auto &session = controller->activeSession();
            proof = session->preparationCommitSourceProof;
            EXPECT_FALSE(session->preparationHandoffPose); // nothing was kept
            before = session->pendingCommitCoverage;
            if (!proof)
                refreshed = controller->refreshPreparationCommitInput(from, from, to, {}, request.transition.id,
                                                                      request.windowID, request.ownerProcessIdentifier);
            return write(from, to);
        };
        // Admitting the run advances the generation by one, so the proof has to carry the current
        // number plus one.
        const auto owner = controller->generation() + 1;
        auto slot = std::make_shared<std::optional<Outcome>>();
        into(controller->animate(request, std::move(callbacks)), slot);
        scheduler.runUntilIdle();
        EXPECT_EQ(*slot, Outcome::completed());
        ASSERT_EQ(proof.has_value(), known);
        if (known) {
            // Both sources are the standing frame, as the window has not moved. The captured size
            // is taken from the proof itself and so proves nothing in this comparison, which is
            // why it is checked to be above zero afterwards.
            EXPECT_EQ(*proof,
                      (Proof{.generation = owner,
                             .transitionID = request.transition.id,
                             .windowID = front.windowNumber(),
                             .processIdentifier = app.processIdentifier(),
                             .previousSource = standing,
                             .rebuiltSource = standing,
                             .destination = target,
                             .capturedContentSize = proof->capturedContentSize,
                             .scalesToFit = false}));
            EXPECT_GT(proof->capturedContentSize.width, 0);
        } else {
            // A session no earlier transition prepared needs no refresh and keeps its coverage.
            EXPECT_TRUE(refreshed);
            EXPECT_FALSE(before.isEmpty());
        }
    }
}

// Puts a proof on a settled stage by hand and follows it until it is used up. The steps share one
// session and build on each other's published coverage, so their order cannot be changed freely.
TEST_F(ProxyBridgeTest, PreparedCommitSourceAndItsInputCoverage)
{
    const auto session = settled(stage(true));
    const auto request = this->request(front, target);
    const QUuid id = request.transition.id;
    const std::uint32_t window = request.windowID;
    const std::int32_t owner = app.processIdentifier();
    const auto refresh = [&](const Rect &destination) {
        return controller->refreshPreparationCommitInput(standing, standing, destination, {}, id, window, owner);
    };
    // A marker: if it is still the pending coverage after a refresh, nothing was touched, and if
    // it is gone, the list was replaced.
    const QList<Rect> stale{{1, 2, 3, 4}};

    // Not prepared: nothing to refresh, nothing to accept.
    session->pendingCommitCoverage = stale;
    EXPECT_TRUE(refresh(target));
    EXPECT_EQ(session->pendingCommitCoverage, stale);
    EXPECT_FALSE(controller->acceptsPreparationCommitSource(standing, standing, target, id, window, owner));

    // The proof saw the window first at x = 100 and later at x = 120. A source at x = 110
    // therefore lies on the way between the two.
    session->preparationCommitSourceProof = Proof{.generation = session->generation,
                                                  .transitionID = id,
                                                  .windowID = window,
                                                  .processIdentifier = owner,
                                                  .previousSource = standing,
                                                  .rebuiltSource = standing.offsetBy(20, 0),
                                                  .destination = target,
                                                  .capturedContentSize = {800, 600}};
    // Until the write is covered in both orders the proof refuses the source.
    const Rect between = standing.offsetBy(10, 0);
    EXPECT_FALSE(controller->acceptsPreparationCommitSource(between, standing, target, id, window, owner));
    // Four publishes, two orders from two start frames, because the intermediate frame differs.
    // From 100, 100 with 800 x 600 to 200, 150 with 600 x 400, position first passes through 200,
    // 150 with 800 x 600, size first through 100, 100 with 600 x 400.
    for (const auto order : {WindowFrameWriteOrder::positionFirst, WindowFrameWriteOrder::sizeFirst}) {
        for (const Rect &from : {standing, between}) {
            auto published = std::make_shared<std::optional<bool>>();
            into(controller->publishCommitCoverage(from, target, order), published);
            until([&] { return published->has_value(); });
            ASSERT_EQ(*published, true);
        }
    }
    // Both views between the two sightings.
    front.setFrame(between);
    EXPECT_TRUE(controller->acceptsPreparationCommitSource(between, standing, target, id, window, owner));
    // The window server sees the window elsewhere, off the path between them.
    front.setFrame(standing.offsetBy(10, 30));
    // x = 110 still fits, but y = 130 does not, as both sightings have y = 100. The frames passed
    // in are the same as before, so the refusal rests on where the window really stands.
    EXPECT_FALSE(controller->acceptsPreparationCommitSource(between, standing, target, id, window, owner));
    front.setFrame(standing);

    // The input coverage is replaced, not merged.
    EXPECT_TRUE(refresh(target));
    // The expected coverage starts from where the proxy is visible now, so it is worked out here
    // from the layer and not from the window's frame.
    const auto presentation =
        session->geometry->accessibilityFrame(session->contentFrame(Probe::visibleProxyLayerFrame(*session)));
    ASSERT_TRUE(presentation);
    EXPECT_EQ(session->pendingCommitCoverage,
              *session->geometry->preparationCommitInputCoverage(*presentation, standing, standing, target));
    EXPECT_FALSE(session->pendingCommitCoverage.contains(stale[0]));
    // Another destination, by a tenth of a point: refused, nothing changed.
    session->pendingCommitCoverage = stale;
    EXPECT_FALSE(refresh(target.offsetBy(0.1, 0)));
    EXPECT_EQ(session->pendingCommitCoverage, stale);

    // The completion uses up only its own run's proof.
    controller->consumeCommitSourceProof(session->generation + 1);
    EXPECT_TRUE(session->preparationCommitSourceProof);
    controller->consumeCommitSourceProof(session->generation);
    EXPECT_FALSE(session->preparationCommitSourceProof);
    // With the proof gone the session is back where the test began: accepting a source is refused,
    // while a refresh answers true and leaves the list alone.
    EXPECT_FALSE(controller->acceptsPreparationCommitSource(standing, standing, target, id, window, owner));
    EXPECT_TRUE(refresh(target));
    EXPECT_EQ(session->pendingCommitCoverage, stale);
}

// The window service's gate answers with the controller's active stage, and refuses once the
// controller is gone.
TEST_F(ProxyBridgeTest, TheServiceGateAsksTheActiveStage)
{
    // The deleter does nothing, because the fixture's pointer still owns the controller. Resetting
    // this pointer then looks to the gate as if the controller were gone, which works only as long
    // as the gate holds no strong reference.
    auto owned = std::shared_ptr<Controller>(controller.get(), [](Controller *) {});
    WindowProxyControllerCommitGate gate(owned);
    const auto session = settled(stage(false));
    const auto request = this->request(front, target);
    const QUuid id = request.transition.id;
    const std::uint32_t window = request.windowID;
    const std::int32_t owner = app.processIdentifier();
    const Rect between = standing.offsetBy(10, 0);

    // An empty stop token can never report a stop, so {} stands for a call that is not cancelled.
    EXPECT_FALSE(gate.hasPreparationCommitSourceProof({}));
    EXPECT_TRUE(gate.refreshPreparationCommitInput(standing, standing, target, {}, id, window, owner));
    session->preparationCommitSourceProof = Proof{.generation = session->generation,
                                                  .transitionID = id,
                                                  .windowID = window,
                                                  .processIdentifier = owner,
                                                  .previousSource = standing,
                                                  .rebuiltSource = standing.offsetBy(20, 0),
                                                  .destination = target,
                                                  .capturedContentSize = {800, 600}};
    EXPECT_TRUE(gate.hasPreparationCommitSourceProof({}));
    std::stop_source stopped;
    stopped.request_stop();
    // The proof is there, as the check before showed, but a caller that has been stopped gets
    // false all the same.
    EXPECT_FALSE(gate.hasPreparationCommitSourceProof(stopped.get_token()));

    front.setFrame(between);
    // The window stands where the proof allows, so what is missing is the published coverage. The
    // same call succeeds below once both orders are published.
    EXPECT_FALSE(gate.acceptsPreparationCommitSource(between, standing, target, id, window, owner));
    // The caller's stop reaches the wait: nothing is published for a stopped write.
    auto stoppedPublish = std::make_shared<std::optional<bool>>();
    into(gate.publishCommitCoverage(between, target, WindowFrameWriteOrder::positionFirst, stopped.get_token()),
         stoppedPublish);
    until([&] { return stoppedPublish->has_value(); });
    EXPECT_EQ(*stoppedPublish, false);
    // Publishing from this one start frame in both orders is enough for the acceptance that
    // follows; the standing frame is not published as a start here.
    for (const auto order : {WindowFrameWriteOrder::positionFirst, WindowFrameWriteOrder::sizeFirst}) {
        auto published = std::make_shared<std::optional<bool>>();
        into(gate.publishCommitCoverage(between, target, order, {}), published);
        until([&] { return published->has_value(); });
        ASSERT_EQ(*published, true);
    }
    EXPECT_TRUE(gate.acceptsPreparationCommitSource(between, standing, target, id, window, owner));
    EXPECT_TRUE(gate.refreshPreparationCommitInput(between, standing, target, {}, id, window, owner));
    EXPECT_FALSE(gate.refreshPreparationCommitInput(between, standing, target.offsetBy(0.1, 0), {}, id, window, owner));

    // Another operation owns the controller now.
    Probe::setOperationGeneration(*controller, session->generation + 1);
    EXPECT_FALSE(gate.hasPreparationCommitSourceProof({}));
    // Put back so that the refusals after the reset come from the missing controller and not from
    // the generation.
    Probe::setOperationGeneration(*controller, session->generation);

    owned.reset();
    // Without a controller the refresh is refused as well, although with a controller and no proof
    // it answers true.
    EXPECT_FALSE(gate.hasPreparationCommitSourceProof({}));
    EXPECT_FALSE(gate.acceptsPreparationCommitSource(between, standing, target, id, window, owner));
    EXPECT_FALSE(gate.refreshPreparationCommitInput(between, standing, target, {}, id, window, owner));
    // The publish still completes, with false, so a caller waiting for it is not left hanging.
    auto published = std::make_shared<std::optional<bool>>();
    into(gate.publishCommitCoverage(between, target, WindowFrameWriteOrder::positionFirst, {}), published);
    until([&] { return published->has_value(); });
    EXPECT_EQ(*published, false);
}

} // namespace
