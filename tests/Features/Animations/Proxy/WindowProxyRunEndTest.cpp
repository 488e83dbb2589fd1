/*
 * Plays whole proxy runs through the controller on a simulated desktop, with a scripted commit
 * writer. A run started by begin() calls commit(), which waits, may move the simulated window and
 * answers; the callbacks collect published frames and target changes, and the outcome lands in a
 * shared slot. Time passes as the test advances the shared scheduler, so a test can stop mid-run
 * to inspect the stage or start a rival run. Hooks and scripts must be set before the commit they
 * are meant for.
 */
#include "Features/Animations/Proxy/ProxyControllerFixture.h"

#include "Core/Overlays/Layer.h"

using namespace Vorazar;
using namespace Vorazar::Testing;

namespace {

using Result = WindowProxyAnimationCommitResult;
using Outcome = WindowProxyAnimationOutcome;
using Reason = WindowAnimationFailureReason;

// Whole runs of one window (the front one unless a case makes another) on the Sim. The scripted
// commit answers from `answers` (then committed) and, when committed, hands the window and frame
// to `apply` (default: the window takes it within its own limits).
class ProxyRunEndTest : public ProxyControllerTest {
public:
    const Rect target{200, 150, 600, 400};
    SimWindow *subject = &front;
    QList<Result> answers;
    std::function<void(std::uint32_t, Rect, int)> apply;
    // Runs once the first commit has answered.
    std::function<void()> afterCommit;
    // Runs as each commit starts, with its index; the commit of index `holdCommit` takes 0.2 s.
    std::function<void(int)> beforeAnswer;
    int holdCommit = -1;
    // Counts across windows and runs, so a second run's commits continue the first one's
    // numbering.
    int commits = 0;
    // Time of the first answer, and also the latch that keeps afterCommit to one call; it must be
    // reset for the hook to fire again.
    std::optional<double> answeredAt;
    QList<Rect> published;
    QList<Rect> targetChanges;

    QCoro::Task<Result> commit(std::uint32_t windowID, Rect to)
    {
        // Taken before the first suspension, so commits that overlap still get distinct indices.
        const int index = commits++;
        if (beforeAnswer)
            beforeAnswer(index);
        co_await scheduler.sleep(index == holdCommit ? 0.2 : 0.002);
        const Result answer = answers.isEmpty() ? Result::committed : answers.takeFirst();
        if (answer == Result::committed) {
            if (apply)
                apply(windowID, to, index);
            else
                writeFrame(desktop, windowID, to);
        }
        // A committed write has already been applied here, and the run has not yet received the
        // answer. A hook that closes the window or cancels the run therefore acts between the
        // write and the run's next step.
        if (!answeredAt) {
            answeredAt = scheduler.now();
            if (afterCommit)
                afterCommit();
        }
        co_return answer;
    }

    WindowProxyAnimationCallbacks callbacks(std::uint32_t windowID)
    {
        WindowProxyAnimationCallbacks made;
        // commit() is the coroutine and copies its arguments; this lambda merely calls it, so its
        // captures need not outlive the call. The first frame is ignored.
        made.commitTarget = [this, windowID](Rect, Rect to) { return commit(windowID, to); };
        made.commitDidPublish = [this](Rect frame) { published << frame; };
        made.targetDidChange = [this](Rect frame) { targetChanges << frame; };
        return made;
    }

    std::shared_ptr<std::optional<Outcome>> begin(const SimWindow &window)
    {
        auto slot = std::make_shared<std::optional<Outcome>>();
        into(controller->animate(request(window, target), callbacks(window.windowNumber())), slot);
        return slot;
    }

    Outcome runToTheEnd()
    {
        const auto slot = begin(*subject);
        scheduler.runUntilIdle();
        EXPECT_TRUE(slot->has_value()) << "the run ended";
        return slot->value_or(Outcome::cancelled());
    }

    // Runs the change a while into the motion (which lasts 0.25 s).
    void intoTheMotion(std::function<void()> change)
    {
        // Counted from the first commit's answer, so 0.1 s falls well inside the motion. This
        // takes over afterCommit, so a case cannot also use that hook.
        afterCommit = [this, change = std::move(change)] { scheduler.after(0.1, change); };
    }

    void expectStageClosed() const
    {
        EXPECT_FALSE(controller->activeSession());
        EXPECT_FALSE(controller->isActive());
        EXPECT_FALSE(controller->stagePanels().hasOpenStage());
    }
};

// Each row gives a window its own run and checks the outcome, the number of writes and whether a
// frame was published. Rows that fail after verification still publish the target, since
// publishing comes before the motion ends.
TEST_F(ProxyRunEndTest, OutcomesOfWholeRuns)
{
    const auto shifted = [](Rect frame, double dx) {
        return Rect(frame.minX() + dx, frame.minY(), frame.width(), frame.height());
    };
    struct Case {
        const char *name;
        std::function<void(ProxyRunEndTest &)> arrange;
        Outcome outcome;
        // One for a plain run, two when a second write repairs the first. The window that ignores
        // writes takes six: the run's own and five more before the run ends as not verified.
        int commits;
        bool verified;
    };
    const Case cases[] = {
        {"committed at the target", {}, Outcome::completed(), 1, true},
        {"source changed", [](auto &t) { t.answers = {Result::sourceChanged}; },
         Outcome::commitFailed(Reason::commitSourceChanged), 1, false},
        {"write failed", [](auto &t) { t.answers = {Result::failed}; },
         Outcome::commitFailed(Reason::commitWriteFailed), 1, false},
        {"replaced during the commit", [](auto &t) { t.afterCommit = [&t] { t.controller->cancel(std::nullopt); }; },
         Outcome::cancelled(), 1, false},
        {"closed by the write", [](auto &t) { t.afterCommit = [&t] { t.subject->close(); }; },
         Outcome::commitFailed(Reason::windowIdentityLost), 1, false},
        {"closed during the motion", [](auto &t) { t.intoTheMotion([&t] { t.subject->close(); }); },
         Outcome::commitFailed(Reason::windowIdentityLost), 1, true},
        {"5 pt off after the write, then reconciled",
         [&](auto &t) {
             t.apply = [&t, &shifted](std::uint32_t id, Rect to, int index) {
                 writeFrame(t.desktop, id, index == 0 ? shifted(to, 5) : to);
             };
         },
         Outcome::completed(), 2, true},
        {"ignores every write", [](auto &t) { t.subject->state().ignoresFrameWrites = true; },
         Outcome::commitFailed(Reason::commitNotVerified), 6, false},
        {"4.1 pt off after the motion",
         [&](auto &t) { t.intoTheMotion([&t, &shifted] { t.subject->setFrame(shifted(t.target, 4.1)); }); },
         Outcome::commitFailed(Reason::finalFrameMismatch), 1, true},
        {"4.0 pt off after the motion",
         [&](auto &t) { t.intoTheMotion([&t, &shifted] { t.subject->setFrame(shifted(t.target, 4)); }); },
         Outcome::completed(), 1, true},
        {"frozen during the motion",
         [](auto &t) {
             t.intoTheMotion([&t] {
                 const auto session = t.controller->activeSession();
                 ASSERT_TRUE(session);
                 Probe::freezeProxy(*t.controller, *session, Probe::visibleProxyLayerFrame(*session), false);
             });
         },
         Outcome::commitFailed(Reason::animationInterrupted), 1, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        make(false);
        // A new window at the source frame for each row, since earlier rows moved or closed
        // theirs; raising it makes it the front one.
        subject = &app.addWindow({.title = QString::fromLatin1(c.name), .frame = {100, 100, 800, 600}});
        subject->raise();
        // Scripts, hooks and counters persist between rows. Leaving answeredAt set would silence
        // afterCommit, and a stale commits would shift the indices that apply goes by.
        answers.clear();
        apply = {};
        afterCommit = {};
        commits = 0;
        answeredAt.reset();
        published.clear();
        events.clear();
        if (c.arrange)
            c.arrange(*this);
        EXPECT_EQ(runToTheEnd(), c.outcome);
        EXPECT_EQ(commits, c.commits);
        // The target, never the observed frame, is what a verified run publishes.
        EXPECT_EQ(published, c.verified ? QList<Rect>{target} : QList<Rect>{});
        EXPECT_TRUE(targetChanges.isEmpty());
        expectStageClosed();
    }
}

TEST_F(ProxyRunEndTest, ARunWithoutAWriterFailsItsCommit)
{
    std::optional<Outcome> outcome;
    into(controller->animate(request(front, target), {}), &outcome);
    scheduler.runUntilIdle();
    EXPECT_EQ(outcome, Outcome::commitFailed(Reason::commitWriteFailed));
    EXPECT_EQ(front.frame(), Rect(100, 100, 800, 600));
    expectStageClosed();
}

TEST_F(ProxyRunEndTest, AVerifiedRunFadesItsStageOverTheWindowAndRefreshesTheCatalogLater)
{
    const auto slot = begin(front);
    // Steps of 1 ms stop close behind the first answer. The second condition ends the loop if the
    // run finishes without one.
    while (!answeredAt && !slot->has_value())
        scheduler.advance(0.001);
    ASSERT_TRUE(answeredAt);

    // One frame after the write the frame is verified: shields narrowed, the fade under way.
    scheduler.advance(0.03);
    // The 30 ms cover the one-frame wait of about 17 ms, yet end before the motion and the fade
    // do.
    const auto session = controller->activeSession();
    ASSERT_TRUE(session);
    EXPECT_EQ(published, QList<Rect>{target});
    EXPECT_TRUE(session->pendingCommitCoverage.isEmpty());
    EXPECT_EQ(session->liveTargetFrame, target);
    ASSERT_TRUE(session->renderHandoff.endsAt);
    EXPECT_TRUE(session->rootLayer->animation(Controller::handoffAnimationKey));
    EXPECT_FALSE(slot->has_value());

    // The window changes size, so the fade outlasts the motion while the window redraws.
    const double revealAt = *session->renderHandoff.endsAt;
    EXPECT_GT(revealAt, session->liveAnimationEndsAt);
    // advance() takes a duration, so the present is subtracted from each absolute time. This stops
    // 1 ms short of the refresh; the 2 ms step below crosses it, and the listing count taken in
    // between shows the difference.
    scheduler.advance(*answeredAt + 0.349 - scheduler.now());
    const int beforeRefresh = calls(SimCaptureCall::Kind::listing);
    scheduler.advance(0.002);
    EXPECT_EQ(calls(SimCaptureCall::Kind::listing), beforeRefresh + 1) << "refreshed 350 ms after the write";
    // The same bracket around the end of the fade: 1 ms before it the slot is empty, 1 ms after it
    // the outcome is there.
    scheduler.advance(revealAt - 0.001 - scheduler.now());
    EXPECT_FALSE(slot->has_value()) << "not before the fade has ended";
    scheduler.advance(0.002);
    EXPECT_EQ(slot->value_or(Outcome::cancelled()), Outcome::completed()) << "revealed once the fade ended";
    expectStageClosed();
    scheduler.runUntilIdle();
    EXPECT_EQ(calls(SimCaptureCall::Kind::listing), beforeRefresh + 1) << "refreshed once";
}

TEST_F(ProxyRunEndTest, ARunReplacedDuringItsMotionLeavesTheNewStage)
{
    std::shared_ptr<std::optional<Outcome>> newer;
    // Runs 0.1 s after the older run's write. The newer run's own commit does not trigger it
    // again, because answeredAt is already set.
    intoTheMotion([&] { newer = begin(back); });
    const auto older = begin(front);
    while (!older->has_value())
        scheduler.advance(0.001);
    EXPECT_EQ(**older, Outcome::cancelled());
    ASSERT_TRUE(newer);
    EXPECT_FALSE(newer->has_value());
    EXPECT_EQ(controller->operationGeneration(), controller->generation()) << "the newer run owns the controller";
    // The newer run may still be preparing, so time advances until its stage is up. A run that
    // ends early also leaves the loop, and the assertion below then reports it.
    while (!controller->activeSession() && !newer->has_value())
        scheduler.advance(0.001);
    const auto stage = controller->activeSession();
    ASSERT_TRUE(stage) << "the newer run is staged";
    EXPECT_EQ(stage->windowID, back.windowNumber());
    EXPECT_FALSE(stage->isClosed);
    scheduler.runUntilIdle();
    EXPECT_EQ(*newer, Outcome::completed());
    expectStageClosed();
}

TEST_F(ProxyRunEndTest, ARunReplacedDuringReconciliationLeavesTheNewerStageUp)
{
    // The first write lands 5 pt off; the reconciling one takes long enough for a newer run of
    // another window to be staged.
    const Rect off{205, 150, 600, 400};
    apply = [&](std::uint32_t id, Rect to, int index) { writeFrame(desktop, id, index == 0 ? off : to); };
    // The older run's reconciling write is index 1 and takes 0.2 s. The newer run starts as that
    // write begins, so its own commits have higher indices and take 2 ms.
    holdCommit = 1;
    std::shared_ptr<std::optional<Outcome>> newer;
    beforeAnswer = [&](int index) {
        if (index == 1)
            newer = begin(back);
    };
    const auto older = begin(front);
    // By the time the older run ends, the newer stage has to be up, and it must survive that
    // ending.
    while (!older->has_value())
        scheduler.advance(0.001);
    EXPECT_EQ(**older, Outcome::cancelled());
    const auto stage = controller->activeSession();
    ASSERT_TRUE(stage) << "the newer run was staged meanwhile";
    EXPECT_EQ(stage->windowID, back.windowNumber());
    EXPECT_FALSE(stage->isClosed);
    ASSERT_TRUE(stage->panel);
    EXPECT_TRUE(stage->panel->isVisible());
    EXPECT_TRUE(named(QStringLiteral("proxy_commit_observed")).isEmpty()) << "the older run reports nothing more";
    scheduler.runUntilIdle();
    EXPECT_EQ(*newer, Outcome::completed());
}

TEST_F(ProxyRunEndTest, AnInsistedSizeRedirectsTheProxyAndIsVerified)
{
    // The default write respects this minimum, so a request for 600 x 400 gives 700 x 500 at the
    // same origin.
    front.state().minimumSize = {700, 500};
    const Rect adopted{200, 150, 700, 500};
    QList<Rect> journal;
    recordAdoptedSize = [&](const QUuid &, const std::optional<QString> &bundle, Rect requested, Rect, Rect frame) {
        EXPECT_EQ(bundle, QStringLiteral("com.example.editor"));
        EXPECT_EQ(requested, target);
        journal << frame;
    };
    make(false);
    EXPECT_EQ(runToTheEnd(), Outcome::completed());
    EXPECT_EQ(commits, 5) << "the run's write, three that agree, the adopted frame";
    EXPECT_EQ(journal, QList<Rect>{adopted});
    // The redirect is announced once, and the adopted frame, not the requested one, is published
    // as verified.
    EXPECT_EQ(targetChanges, QList<Rect>{adopted});
    EXPECT_EQ(published, QList<Rect>{adopted});
    const auto constrained = named(QStringLiteral("proxy_target_constrained"));
    ASSERT_EQ(constrained.size(), 1);
    EXPECT_EQ(constrained[0].details.value(QStringLiteral("target_frame")), IssueDemoEvent::describe(adopted));
    EXPECT_EQ(front.frame(), adopted);
    expectStageClosed();
}

} // namespace
