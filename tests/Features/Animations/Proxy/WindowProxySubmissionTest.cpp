/*
 * Follows proxy animations from the staged window to the submitted motion and the frame write that
 * goes with it. The write is held at commitGate, so a test can look at a run, move its window or
 * cancel it while the motion is under way. Window and stage are checked again after the first
 * presentation and after a rebuild, and each way out has its own outcome, events and detail. Tests
 * step the simulated clock with until, act, resolve the gate and then let the scheduler run idle
 * to get the outcome.
 */
#include "Features/Animations/Proxy/ProxyControllerFixture.h"

#include "Core/Overlays/Layer.h"
#include "Core/Overlays/WindowAnimationMotion.h"
#include "Shared/Completion.h"

using namespace Vorazar;
using namespace Vorazar::Testing;

namespace {

using Reason = WindowAnimationFailureReason;
using Outcome = WindowProxyAnimationOutcome;
using Session = WindowProxyAnimationController::AnimationSession;
using Probe = WindowProxyAnimationControllerProbe;

// Notes the write before it waits, so a non-empty list tells the tests that the commit has begun
// although no frame has been written yet. The pointers refer to members of the fixture, which
// outlive the coroutine; the frames are copied.
QCoro::Task<WindowProxyAnimationCommitResult> commitAfter(Completion<> *gate, QList<std::pair<Rect, Rect>> *writes,
                                                          SimDesktop *desktop, std::uint32_t windowID, Rect from,
                                                          Rect to)
{
    *writes << std::pair{from, to};
    co_await *gate;
    co_return writeFrame(*desktop, windowID, to);
}

// Runs whose window changes while the stage is being presented.
class ProxySubmissionTest : public ProxyControllerTest {
public:
    using Change = std::function<void(ProxySubmissionTest &)>;

    QList<std::pair<Rect, Rect>> writes;
    // While unresolved it keeps each commit pending. Once resolved it lets later commits straight
    // through, so it can be opened before the commit starts.
    Completion<> commitGate;
    SimWindow *moved = &front;
    // Stalls painting before the run starts, so that not even the first stage is presented.
    bool stalledFromTheStart = false;

    std::shared_ptr<std::optional<Outcome>> startCommitting(WindowProxyAnimationRequest request)
    {
        WindowProxyAnimationCallbacks callbacks;
        // The window number is copied here because the request itself is moved into animate below.
        callbacks.commitTarget = [this, id = request.windowID](Rect from, Rect to) {
            return commitAfter(&commitGate, &writes, &desktop, id, from, to);
        };
        auto slot = std::make_shared<std::optional<Outcome>>();
        into(controller->animate(std::move(request), std::move(callbacks)), slot);
        return slot;
    }

    // Steps the clock by 1 ms until the condition holds (or 1 s passed).
    void until(const std::function<bool()> &condition)
    {
        // Gives up silently after 1 s of simulated time, so the caller has to check what it waited
        // for.
        const double began = scheduler.now();
        while (!condition() && scheduler.now() - began < 1)
            scheduler.advance(0.001);
    }

    bool reported(const QString &name) const { return !named(name).isEmpty(); }

    // Applies the first change once the stage is up and waits for its presentation, the second
    // once the stage was rebuilt; then lets the run end.
    Outcome runChanging(WindowProxyAnimationRequest request, const Change &whileStaged, const Change &whileRebuilt)
    {
        if (stalledFromTheStart)
            overlays.setPaintingStalled(true);
        const auto slot = startCommitting(std::move(request));
        // A run that ends early also stops the wait, so the failing cases do not spend the full
        // second here.
        until([&] { return controller->activeSession() != nullptr || slot->has_value(); });
        if (whileStaged)
            whileStaged(*this);
        if (whileRebuilt) {
            until([&] { return reported(QStringLiteral("proxy_preparation_retry")) || slot->has_value(); });
            whileRebuilt(*this);
        }
        // Must come before the scheduler runs idle: with the gate shut, a run that reached its
        // commit would never end and the slot would stay empty.
        commitGate.resolve();
        scheduler.runUntilIdle();
        EXPECT_TRUE(slot->has_value());
        return slot->value_or(Outcome::cancelled());
    }
};

TEST_F(ProxySubmissionTest, ChecksAfterTheStageAndAfterThePresentation)
{
    const auto moveTo = [](Rect frame) { return [frame](ProxySubmissionTest &t) { t.moved->setFrame(frame); }; };
    const auto closeWindow = [](ProxySubmissionTest &t) { t.moved->close(); };
    const QString failed = QStringLiteral("proxy_preparation_failed");
    const QString retry = QStringLiteral("proxy_preparation_retry");
    const QString ready = QStringLiteral("proxy_preparation_ready");
    const QString submitted = QStringLiteral("proxy_animation_submitted");
    struct Case {
        const char *name;
        // Applied as soon as a session is active, which is before its first presentation has been
        // confirmed.
        Change whileStaged;
        // Applied after the retry event, so it can only act in cases whose first change causes a
        // rebuild.
        Change whileRebuilt;
        Outcome outcome;
        QStringList events;
        const char *detail;
    };
    const Case cases[] = {
        {"nothing moved", {}, {}, Outcome::completed(), {ready, submitted}, "animate"},
        {"3 points off: not rebuilt",
         moveTo({103, 100, 800, 600}),
         {},
         Outcome::completed(),
         {ready, submitted},
         "animate"},
        {"5 points off: rebuilt",
         moveTo({105, 100, 800, 600}),
         {},
         Outcome::completed(),
         {ready, retry, submitted},
         "animate"},
        {"6 points wider than captured",
         moveTo({100, 100, 806, 600}),
         {},
         Outcome::captureFailed(Reason::sourceMoved),
         {ready, failed},
         "after_stage observed=x=100.0,y=100.0,w=806.0,h=600.0"},
        {"closed while staged",
         closeWindow,
         {},
         Outcome::captureFailed(Reason::windowIdentityLost),
         {ready, failed},
         "after_stage"},
        {"never presented",
         {},
         {},
         Outcome::unavailable(Reason::stageUnavailable),
         {ready, failed},
         "presentation_timeout"},
        {"closed while rebuilt",
         moveTo({105, 100, 800, 600}),
         closeWindow,
         Outcome::captureFailed(Reason::windowIdentityLost),
         {ready, retry, failed},
         "after_presentation"},
        {"moved again while rebuilt",
         moveTo({105, 100, 800, 600}),
         moveTo({140, 100, 800, 600}),
         Outcome::captureFailed(Reason::sourceMoved),
         {ready, retry, failed},
         "after_presentation_outside_prepared_source"},
        // The first stage is on screen already; the rebuilt one never gets there.
        {"rebuilt stage never presented",
         [](ProxySubmissionTest &t) {
             t.moved->setFrame({105, 100, 800, 600});
             t.overlays.setPaintingStalled(true);
         },
         {},
         Outcome::unavailable(Reason::stageUnavailable),
         {ready, retry, failed},
         "rebuilt_presentation_timeout"},
        {"a newer operation",
         [](ProxySubmissionTest &t) { t.controller->cancel(std::nullopt); },
         {},
         Outcome::cancelled(),
         {ready},
         "captured"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        // The case of the rebuilt stage leaves painting stalled, and the next case needs it
        // running again.
        overlays.setPaintingStalled(false);
        // The case is picked by its name, so the text here and in the table have to change
        // together; otherwise the stall is silently left out.
        stalledFromTheStart = QLatin1String(c.name) == QLatin1String("never presented");
        events.clear();
        writes.clear();
        // The previous case resolved the gate; a new one holds commits back again.
        commitGate = {};
        // A fresh window each time, where the cases expect it.
        moved = &app.addWindow({.title = QString::fromLatin1(c.name), .frame = {100, 100, 800, 600}});
        moved->raise();
        const auto made = request(*moved);
        EXPECT_EQ(runChanging(made, c.whileStaged, c.whileRebuilt), c.outcome);
        QStringList names;
        for (const auto &event : events)
            names << event.name;
        EXPECT_EQ(names.join(QLatin1Char(' ')).toStdString(), c.events.join(QLatin1Char(' ')).toStdString());
        ASSERT_FALSE(events.isEmpty());
        EXPECT_EQ(events.last().details.value(QStringLiteral("detail")), QLatin1String(c.detail));
        // Each case with a rebuild first moves its window to x = 105, so one expected detail fits
        // them all.
        if (c.events.contains(retry)) {
            EXPECT_EQ(named(retry)[0].details.value(QStringLiteral("detail")),
                      QStringLiteral("rebuilt_after_stage observed=x=105.0,y=100.0,w=800.0,h=600.0"));
        }
        const auto timings = controller->timings(made.transition);
        ASSERT_TRUE(timings);
        // Only the first presentation is timed.
        const bool presented = !stalledFromTheStart && c.outcome != Outcome::cancelled();
        EXPECT_EQ(timings->presentation.has_value(), presented);
        EXPECT_EQ(timings->animationSubmission.has_value(), c.outcome == Outcome::completed());
        // The write belongs to the submission, so a run that fails a check must not have touched
        // the window's frame.
        EXPECT_EQ(writes.size(), c.outcome == Outcome::completed() ? 1 : 0);
        EXPECT_FALSE(controller->activeSession()); // the run's end took the stage down
        EXPECT_FALSE(controller->isActive());
    }
}

TEST_F(ProxySubmissionTest, SubmissionReportsTheMotionAndCommitsFromWhereTheWindowIs)
{
    auto made = request(front);
    const auto slot = startCommitting(made);
    until([&] { return controller->activeSession() != nullptr; });
    front.setFrame({105, 100, 800, 600}); // rebuilt: the motion starts where the window now is
    // The commit is now waiting at the gate, which keeps the run open for the checks that follow.
    until([&] { return !writes.isEmpty(); });
    ASSERT_EQ(writes.size(), 1);
    // The start is the observed x = 105 and not the 100 of the request; the target stays as
    // requested.
    EXPECT_EQ(writes[0], std::pair(Rect(105, 100, 800, 600), made.targetFrameAccessibility));

    const auto submitted = named(QStringLiteral("proxy_animation_submitted"));
    ASSERT_EQ(submitted.size(), 1);
    const auto &details = submitted[0].details;
    EXPECT_EQ(details.value(QStringLiteral("detail")), QStringLiteral("animate"));
    EXPECT_EQ(details.value(QStringLiteral("duration_ms")), QStringLiteral("250.0"));
    EXPECT_EQ(details.value(QStringLiteral("stage_display_ids")), QString::number(displayID()));
    EXPECT_EQ(details.value(QStringLiteral("start_frame")), QStringLiteral("x=105.0,y=100.0,w=800.0,h=600.0"));
    EXPECT_FALSE(details.contains(QStringLiteral("elapsed_ms")));
    EXPECT_FALSE(details.contains(QStringLiteral("reason")));

    // While the write is pending the motion runs under shields over the whole path.
    const auto session = controller->activeSession();
    ASSERT_TRUE(session);
    EXPECT_TRUE(session->proxyLayer()->animation(WindowAnimationMotion::proxyMotionKey));
    EXPECT_FALSE(session->pendingCommitCoverage.isEmpty());
    EXPECT_TRUE(session->shieldPanel->isVisible());
    EXPECT_TRUE(session->renderCaptureIsConfigured);
    // The run cannot end before its frame write has returned.
    EXPECT_FALSE(slot->has_value());
    commitGate.resolve();
    scheduler.runUntilIdle();
    EXPECT_EQ(*slot, Outcome::completed());
}

TEST_F(ProxySubmissionTest, InterruptedRunCommitsWhereItsProxyShowedTheWindow)
{
    const auto made = request(front);
    const auto slot = startCommitting(made);
    until([&] { return !writes.isEmpty(); });
    scheduler.advance(0.1); // partway through the motion
    // This pointer keeps the session readable after the interrupt has closed it and the controller
    // has let go of it.
    const auto session = controller->activeSession();
    ASSERT_TRUE(session);
    // Has to be read before the interrupt, which freezes the motion and closes the stage. The way
    // back goes from the visible layer over its content, without the shadow, to accessibility
    // space.
    const Rect layer = Probe::visibleProxyLayerFrame(*session);
    const auto expected = session->geometry->accessibilityFrame(session->contentFrame(layer));
    ASSERT_TRUE(expected);
    // Differs from both ends, which shows that the motion really was partway and that neither end
    // can pass for the right answer.
    EXPECT_NE(*expected, made.startFrameAccessibility);
    EXPECT_NE(*expected, made.targetFrameAccessibility);

    std::optional<Rect> asked;
    // The callback gets the frame to write, and interrupt returns that same frame when the
    // callback answers true. Freezing comes first, so the proxy cannot move on while the window is
    // being placed.
    const auto answer = controller->interrupt([&](Rect frame) {
        asked = frame;
        EXPECT_FALSE(session->proxyLayer()->animation(WindowAnimationMotion::proxyMotionKey)); // frozen first
        return true;
    });
    EXPECT_EQ(asked, expected);
    EXPECT_EQ(answer, expected);
    EXPECT_TRUE(session->isClosed);
    // Lets the pending commit finish; its result comes too late to turn the cancelled run into a
    // completed one.
    commitGate.resolve();
    scheduler.runUntilIdle();
    EXPECT_EQ(*slot, Outcome::cancelled());
}

TEST_F(ProxySubmissionTest, CancelAnswersWhereTheMovingProxyShowsTheWindow)
{
    const auto slot = startCommitting(request(front));
    until([&] { return !writes.isEmpty(); });
    scheduler.advance(0.1);
    const auto session = controller->activeSession();
    ASSERT_TRUE(session);
    const auto expected =
        session->geometry->accessibilityFrame(session->contentFrame(Probe::visibleProxyLayerFrame(*session)));
    // cancel returns the same visible position that interrupt hands to its callback, but takes no
    // callback to write it.
    EXPECT_EQ(controller->cancel(std::nullopt), expected);
    commitGate.resolve();
    scheduler.runUntilIdle();
    EXPECT_EQ(*slot, Outcome::cancelled());
}

} // namespace

namespace {

TEST_F(ProxySubmissionTest, RunEndsInterruptedWhenItsMotionIsRemovedEarly)
{
    const auto slot = startCommitting(request(front));
    until([&] { return !writes.isEmpty(); });
    // The write may finish at once here, so a failed write cannot be the cause of the outcome.
    commitGate.resolve();
    // 0.05 s is still within the motion, so removing the animation now cuts it short.
    scheduler.advance(0.05);
    const auto session = controller->activeSession();
    ASSERT_TRUE(session);
    session->proxyLayer()->removeAnimation(WindowAnimationMotion::proxyMotionKey);
    scheduler.runUntilIdle();
    // The write went through, yet the run does not count as completed because its motion never
    // reached the end.
    EXPECT_EQ(*slot, Outcome::commitFailed(Reason::animationInterrupted));
    EXPECT_FALSE(controller->activeSession());
}

} // namespace
