/*
 * Tests what follows the commit of a proxy run: the window's real frame is read back and the
 * target committed again until the window stands there or five commits are spent. The fixture
 * supplies the environment from a simulated window, scripted commit answers and recorded calls.
 * Three agreeing observations in an unbroken row of committed answers let the run adopt a size the
 * application insists on, redirect the animation to it and verify it in one nested pass. A change
 * of the controller's generation makes the run stale and ends it as cancelled.
 */
#include "Features/Animations/Proxy/WindowProxyCommitReconciliation.h"
#include "Features/Animations/WindowProxyMotionPose.h"
#include "ProxyControllerFixture.h"

#include "Platform/AXNames.h"

using namespace Vorazar;
using namespace Vorazar::Testing;

namespace {

using Result = WindowProxyAnimationCommitResult;
using Outcome = WindowProxyAnimationOutcome;
using Reason = WindowAnimationFailureReason;

// Holds the arguments of one recordAdoptedApplicationSize call. The defaulted comparison lets a
// test compare a whole journal in one step.
struct AdoptedSize {
    QUuid transitionID;
    std::optional<QString> bundleIdentifier;
    Rect requested;
    Rect observed;
    Rect adopted;
    bool operator==(const AdoptedSize &) const = default;
};

// Reconciliation against the front Sim window, its frame read back through the controller. The
// scripted commit answers from `answers` (then committed) and, when committed, writes the frame
// as the window's application takes it.
class CommitReconciliationTest : public ProxyControllerTest {
public:
    // Must be declared before proxyRequest, whose initializer reads it, as members are initialized
    // in the order of their declaration.
    const Rect target{200, 150, 600, 400};
    WindowProxyAnimationRequest proxyRequest = request(front, target);
    QList<Result> answers;
    // What the application makes of a written frame; default: the Sim window's own limits.
    std::function<void(Rect)> write = [this](Rect to) {
        front.writeAttribute(Platform::AXName::position, to.origin);
        front.writeAttribute(Platform::AXName::size, to.size);
    };
    // Each pair holds the frame the commit expects the window to have and the frame it is to
    // write.
    QList<std::pair<Rect, Rect>> commits;
    // One entry for each wait, with the number of display frames asked for.
    QList<int> waits;
    QList<AdoptedSize> journal;
    // Runs after the write but before the answer is returned, so a test can close the window or
    // replace the run in between.
    std::function<void()> afterCommit;
    // True means the redirect was shown, false that the stage was not confirmed, and empty that
    // there is no active session.
    std::optional<bool> stageShown = true;
    int presentations = 0;
    // The platform's rounding of a written size; empty: the platform does not say.
    std::function<std::optional<Size>(Size)> rounding;
    QList<Size> roundingAsked;

    WindowProxyCommitReconciliationEnvironment environment()
    {
        WindowProxyCommitReconciliationEnvironment e;
        e.commit = [this](Rect expected, Rect to) -> QCoro::Task<Result> {
            commits.append({expected, to});
            co_await scheduler.sleep(0.002);
            // A committed answer does not promise the frame, since the window may ignore or adjust
            // the write. The other answers write nothing at all.
            const Result answer = answers.isEmpty() ? Result::committed : answers.takeFirst();
            if (answer == Result::committed)
                write(to);
            if (afterCommit)
                afterCommit();
            co_return answer;
        };
        e.sleepForDisplayFrames = [this](int frames) -> QCoro::Task<bool> {
            // Display frames are turned into time at 60 Hz, so one frame is about 16.7 ms. The
            // result is false if the sleep did not complete.
            waits << frames;
            co_return co_await scheduler.sleepNanoseconds(std::uint64_t(displayFramesDuration(frames, 60)))
                == SleepResult::completed;
        };
        e.currentWindowFrame = [this](std::uint32_t id) { return controller->currentWindowFrame(id); };
        // Read once, when the environment is built. A cancellation changes the controller's
        // generation, so isCurrent turns false for this environment, while the next call of
        // environment() starts out current again.
        const std::uint64_t owner = controller->generation();
        e.isCurrent = [this, owner] { return controller->generation() == owner; };
        e.reportEvent = [this, owner](const QString &name, const WindowProxyAnimationRequest &r,
                                      QMap<QString, QString> extras) {
            Probe::reportEvent(*controller, name, r, owner, std::nullopt, std::move(extras));
        };
        e.recordAdoptedApplicationSize = [this](const QUuid &id, const std::optional<QString> &bundle, Rect requested,
                                                Rect observed, Rect adopted) {
            journal << AdoptedSize{id, bundle, requested, observed, adopted};
        };
        e.bundleIdentifier = [this](std::int32_t process) {
            return WindowProxyCommitReconciliation::bundleIdentifier(desktop.workspace(), process);
        };
        e.presentRedirect = [this]() -> QCoro::Task<std::optional<bool>> {
            ++presentations;
            // The suspension of one frame leaves room for another run to take over while the
            // redirect is being presented.
            co_await scheduler.sleep(1.0 / 60);
            co_return stageShown;
        };
        // Without a rounding function roundedSize stays unset, which is how the environment says
        // that the platform cannot be asked.
        if (rounding)
            e.roundedSize = [this](Size size) -> QCoro::Task<std::optional<Size>> {
                roundingAsked << size;
                co_await scheduler.sleep(0.001);
                co_return rounding(size);
            };
        e.placementFrame = {0, 0, 1440, 900}; // the Sim's one display
        e.visibleFrame = Rect{0, 25, 1440, 875};
        return e;
    }

    // Runs the reconciliation to its end on the simulated clock. An empty result means the window
    // was reconciled; the outer optional inside only tells whether the coroutine ended. The
    // window's current frame is the source, so a test has to place the window before the call.
    std::optional<Outcome> reconcile(WindowProxyAccommodation accommodate = {})
    {
        std::optional<std::optional<Outcome>> out;
        into(WindowProxyCommitReconciliation::reconcileCommittedTarget(proxyRequest, front.frame(), front.frame(),
                                                                       environment(), std::move(accommodate)),
             &out);
        scheduler.runUntilIdle();
        EXPECT_TRUE(out.has_value()) << "reconciliation ended";
        return out.value_or(Outcome::cancelled());
    }

    // Attempt numbers of the observations in order. The nested pass counts from 0 again, so a
    // second "0" marks its beginning.
    QList<QString> attempts() const
    {
        QList<QString> found;
        for (const auto &event : named(QStringLiteral("proxy_commit_observed")))
            found << event.details.value(QStringLiteral("attempt"));
        return found;
    }
};

TEST_F(CommitReconciliationTest, AWindowThatReachesTheTargetIsReconciled)
{
    EXPECT_EQ(reconcile(), std::nullopt);
    EXPECT_EQ(commits.size(), 1);
    EXPECT_EQ(waits, QList<int>{2}) << "two frames after the first commit";
    EXPECT_TRUE(named(QStringLiteral("proxy_commit_observed")).isEmpty()) << "no event at the target";

    // Lost first write: one observation, then the second commit lands after one frame.
    events.clear();
    commits.clear();
    waits.clear();
    front.setFrame({100, 100, 800, 600});
    // This answer writes nothing, so the window still stands at its old frame when it is read. The
    // list is then empty and the second commit succeeds.
    answers = {Result::sourceChanged};
    EXPECT_EQ(reconcile(), std::nullopt);
    EXPECT_EQ(attempts(), QList<QString>{"0"});
    const auto observed = named(QStringLiteral("proxy_commit_observed")).value(0);
    EXPECT_EQ(observed.details.value("commit_result"), "sourceChanged");
    EXPECT_EQ(observed.details.value("observed_frame"), "x=100.0,y=100.0,w=800.0,h=600.0");
    EXPECT_EQ(waits, (QList<int>{2, 1}));
    EXPECT_EQ(commits.value(1).first, Rect(100, 100, 800, 600)) << "the next commit expects the observed frame";
}

TEST_F(CommitReconciliationTest, AWindowIgnoringEveryWriteFailsAfterFiveCommits)
{
    // The commits are still answered as committed; only reading the frame back shows that nothing
    // has moved.
    front.state().ignoresFrameWrites = true;
    EXPECT_EQ(reconcile(), Outcome::commitFailed(Reason::commitNotVerified));
    EXPECT_EQ(commits.size(), 5);
    EXPECT_EQ(attempts(), (QList<QString>{"0", "1", "2", "3", "4"}));
    EXPECT_EQ(waits, (QList<int>{2, 1, 1, 1, 1}));
    EXPECT_TRUE(journal.isEmpty()) << "an unchanged source size adopts nothing";
}

TEST_F(CommitReconciliationTest, EndsOnAFailedWriteALostWindowOrAReplacement)
{
    struct Case {
        const char *name;
        std::function<void(CommitReconciliationTest &)> arrange;
        Outcome outcome;
        int waits;
        qsizetype observed = 0;
    };
    // The waits column counts waits, not frames, so the first wait of two frames counts as 1. A
    // failed write or a replacement during the commit ends the run before the first wait. The
    // closed window has to stay last, since the loop does not open it again.
    const Case cases[] = {
        {"a failed commit", [](auto &t) { t.answers = {Result::failed}; },
         Outcome::commitFailed(Reason::commitWriteFailed), 0},
        {"a failed re-commit",
         [](auto &t) {
             t.front.state().ignoresFrameWrites = true;
             t.answers = {Result::committed, Result::failed};
         },
         Outcome::commitFailed(Reason::commitWriteFailed), 1, 1},
        {"replaced during the commit", [](auto &t) { t.afterCommit = [&t] { t.controller->cancel(std::nullopt); }; },
         Outcome::cancelled(), 0},
        {"replaced during the wait",
         [](auto &t) {
             // The first wait lasts two frames, about 33 ms, so a cancellation after 10 ms falls
             // inside it.
             t.afterCommit = [&t] { t.scheduler.after(0.01, [&t] { t.controller->cancel(std::nullopt); }); };
         },
         Outcome::cancelled(), 1},
        {"the window closed", [](auto &t) { t.afterCommit = [&t] { t.front.close(); }; },
         Outcome::commitFailed(Reason::windowIdentityLost), 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CommitReconciliationTest &t = *this;
        // The cases share one fixture, so answers, hook and records left by the case before must
        // go.
        t.answers.clear();
        t.afterCommit = {};
        t.waits.clear();
        t.events.clear();
        c.arrange(t);
        EXPECT_EQ(reconcile(), c.outcome);
        EXPECT_EQ(t.waits.size(), c.waits);
        EXPECT_EQ(named(QStringLiteral("proxy_commit_observed")).size(), c.observed);
        // Undone here because the re-commit case sets it and the later cases need a window that
        // takes its writes.
        t.front.state().ignoresFrameWrites = false;
    }
}

TEST_F(CommitReconciliationTest, ASourceChangeBetweenCommittedAnswersStartsTheObservationsAgain)
{
    front.state().minimumSize = {700, 500};
    // The window stands at 700 x 500 from the first write on, so the observed frames agree all the
    // time. Only the sourceChanged answer breaks the row: two observations before it, two after
    // it, and then the five commits are spent without three in a row.
    answers = {Result::committed, Result::committed, Result::sourceChanged, Result::committed, Result::committed};
    bool accommodated = false;
    EXPECT_EQ(reconcile([&](Rect, Rect) { return accommodated = true; }),
              Outcome::commitFailed(Reason::commitNotVerified));
    EXPECT_FALSE(accommodated);
    EXPECT_TRUE(journal.isEmpty());
    EXPECT_EQ(attempts().size(), 5);
}

TEST_F(CommitReconciliationTest, AnInsistedSizeIsAdoptedRedirectedAndVerified)
{
    front.state().minimumSize = {700, 500};
    const Rect adopted{200, 150, 700, 500};
    scheduler.advance(1); // the motion ran out long ago
    // Started 0.5 s ago and meant to last 0.25 s, so no time is left for the redirect and the
    // minimum duration applies.
    WindowProxyRunMotion motion{proxyRequest, scheduler.now() - 0.5, 0.25, nullptr};
    QList<std::tuple<Rect, Rect, double>> redirects;
    QList<Rect> targetChanges;
    const WindowProxyConstrainedRedirect redirect{
        .redirect =
            [&](Rect to, Rect observed, double duration) {
                redirects.append({to, observed, duration});
                // The motion begins with a null completion and has to take over this one, so that
                // the run waits for the redirected animation.
                return std::make_shared<WindowAnimationCompletion>(scheduler);
            },
        .now = [this] { return scheduler.now(); },
        .targetDidChange = [&](Rect to) { targetChanges << to; },
        .reportEvent = environment().reportEvent,
    };

    std::optional<std::optional<Outcome>> out;
    // Works like the plain reconciliation but also updates the motion itself: its target,
    // completion and duration are checked below.
    into(WindowProxyCommitReconciliation::reconcileRunMotion(motion, front.frame(), front.frame(), environment(),
                                                             redirect),
         &out);
    scheduler.runUntilIdle();
    ASSERT_TRUE(out) << "reconciliation ended";
    EXPECT_EQ(*out, std::nullopt) << "reconciled at the adopted frame";

    EXPECT_EQ(attempts(), (QList<QString>{"0", "1", "2"})) << "three agreeing observations";
    ASSERT_EQ(redirects.size(), 1);
    EXPECT_EQ(std::get<0>(redirects[0]), adopted);
    EXPECT_EQ(std::get<1>(redirects[0]), adopted);
    EXPECT_DOUBLE_EQ(std::get<2>(redirects[0]), 0.06) << "never shorter than 0.06 s";
    EXPECT_EQ(targetChanges, QList<Rect>{adopted});
    EXPECT_EQ(journal,
              (QList<AdoptedSize>{
                  {proxyRequest.transition.id, QStringLiteral("com.example.editor"), target, adopted, adopted}}));
    const auto constrained = named(QStringLiteral("proxy_target_constrained"));
    ASSERT_EQ(constrained.size(), 1);
    EXPECT_EQ(constrained[0].details.value("resolved_target"), "x=200.0,y=150.0,w=700.0,h=500.0");
    EXPECT_EQ(motion.request.targetFrameAccessibility, adopted);
    EXPECT_NE(motion.completion, nullptr);
    EXPECT_DOUBLE_EQ(motion.duration, 0.06);
    EXPECT_EQ(presentations, 1);
    // Three commits ask for the target and a fourth for the adopted frame. The window already
    // stands there, so the nested pass adds no observation event.
    ASSERT_EQ(commits.size(), 4);
    EXPECT_EQ(commits[3], std::make_pair(adopted, adopted)) << "the nested pass commits the adopted frame";
}

// A window sizing in steps that already stands at the rounded size only moves: its size alone
// cannot tell a refused write from one it followed, the platform's rounding of the target can.
TEST_F(CommitReconciliationTest, AWindowKeepingItsSteppedSizeIsAdoptedByThePlatformsRounding)
{
    front.state().minimumSize = {25, 22};
    front.state().sizeIncrement = {8, 12};
    // (600 - 25) / 8 holds 71 whole steps and 25 + 71 * 8 = 593; (400 - 22) / 12 holds 31 and 22 +
    // 31 * 12 = 394.
    const Size cells = *front.steppedSize(target.size);
    ASSERT_EQ(cells, Size(593, 394));
    front.setFrame({100, 100, cells.width, cells.height});
    const Rect adopted{target.origin, cells};

    // Unknown rounding: five commits, nothing adopted.
    EXPECT_EQ(reconcile([](Rect, Rect) { return true; }), Outcome::commitFailed(Reason::commitNotVerified));
    EXPECT_EQ(attempts().size(), 5);
    EXPECT_TRUE(journal.isEmpty());

    // The failed pass has already moved the window to the target's origin. It is put back so that
    // the next pass again changes the position but not the size.
    front.setFrame({100, 100, cells.width, cells.height});
    events.clear();
    commits.clear();
    // Takes effect with the next reconcile(), which builds a new environment. The rounded target
    // equals the observed 593 x 394, which shows that the window followed the write.
    rounding = [this](Size size) { return front.steppedSize(size); };
    QList<std::pair<Rect, Rect>> accommodated;
    EXPECT_EQ(reconcile([&](Rect observed, Rect frame) {
                  accommodated.append({observed, frame});
                  return true;
              }),
              std::nullopt);
    EXPECT_EQ(attempts(), (QList<QString>{"0", "1", "2"}));
    EXPECT_EQ(roundingAsked, QList<Size>{target.size}) << "asked once, when three observations can decide";
    EXPECT_EQ(accommodated, (QList<std::pair<Rect, Rect>>{{adopted, adopted}}));
    ASSERT_EQ(journal.size(), 1);
    EXPECT_EQ(journal[0].adopted, adopted);
    EXPECT_EQ(commits.size(), 4) << "the nested pass lands at once";

    // Replaced while the platform is asked: nothing adopted.
    front.setFrame({100, 100, cells.width, cells.height});
    journal.clear();
    roundingAsked.clear();
    // The run is already stale when the answer arrives, so even a matching size must not be
    // adopted.
    rounding = [this](Size size) {
        controller->cancel(std::nullopt);
        return front.steppedSize(size);
    };
    EXPECT_EQ(reconcile([](Rect, Rect) { return true; }), Outcome::cancelled());
    EXPECT_EQ(roundingAsked.size(), 1);
    EXPECT_TRUE(journal.isEmpty());
}

TEST_F(CommitReconciliationTest, TheNestedPassNeverRedirectsAgain)
{
    // The application always keeps 50 points more width than it is given.
    write = [this](Rect to) { front.setFrame({to.origin, Size(to.width() + 50, to.height())}); };
    // Without an owner process there is nothing to look up a bundle identifier for, and the
    // journal entry must leave it empty.
    proxyRequest.ownerProcessIdentifier.reset();
    int accommodations = 0;
    // The first pass asks for a width of 600, sees 650 and adopts it. The nested pass asks for 650
    // and sees 700; it records that size but may not redirect again, so the run fails. Without
    // this limit an application like this one would keep the run going for good.
    EXPECT_EQ(reconcile([&](Rect, Rect) { return ++accommodations, true; }),
              Outcome::commitFailed(Reason::commitNotVerified));
    EXPECT_EQ(accommodations, 1);
    ASSERT_EQ(journal.size(), 2) << "the second adopted frame is still recorded";
    EXPECT_EQ(journal[0].adopted, Rect(200, 150, 650, 400));
    EXPECT_EQ(journal[1].requested, Rect(200, 150, 650, 400));
    EXPECT_EQ(journal[1].adopted, Rect(200, 150, 700, 400));
    EXPECT_EQ(journal[0].bundleIdentifier, std::nullopt) << "no owner process, no bundle";
    EXPECT_EQ(attempts(), (QList<QString>{"0", "1", "2", "0", "1", "2"}));
}

TEST_F(CommitReconciliationTest, ARedirectThatIsNotShownOrRefusedFails)
{
    front.state().minimumSize = {700, 500};
    struct Case {
        const char *name;
        bool accommodates;
        std::optional<bool> shown;
        bool replaced;
        Outcome outcome;
    };
    // Each case gets as far as three agreeing observations of 700 x 500 and then stops at a later
    // step: the accommodation, the presentation, or the check after it that the run is still
    // current.
    const Case cases[] = {
        {"no redirect possible", false, true, false, Outcome::commitFailed(Reason::commitNotVerified)},
        {"no active session", true, std::nullopt, false, Outcome::commitFailed(Reason::commitNotVerified)},
        {"stage not confirmed", true, false, false, Outcome::commitFailed(Reason::commitNotVerified)},
        {"replaced while shown", true, true, true, Outcome::cancelled()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The case before leaves the window at 700 x 500. Started from there, its size would not
        // change at all and could not be told from a refused write.
        front.setFrame({100, 100, 800, 600});
        commits.clear();
        stageShown = c.shown;
        afterCommit = {};
        bool replaced = false;
        EXPECT_EQ(reconcile([&](Rect, Rect) {
                      // The cancellation is scheduled, not called directly, so it runs after this
                      // callback has returned, while presentRedirect sleeps for its frame.
                      if (c.replaced)
                          scheduler.after(0, [&] {
                              replaced = true;
                              controller->cancel(std::nullopt);
                          });
                      return c.accommodates;
                  }),
                  c.outcome);
        EXPECT_EQ(commits.size(), 3) << "no nested commit";
        // Makes sure that the cancelled outcome comes from a cancellation that really ran.
        EXPECT_EQ(replaced, c.replaced);
    }
}

TEST(CommitReconciliationPolicyTest, RefreshesAfterEveryAnswerButAFailure)
{
    EXPECT_TRUE(WindowProxyCommitReconciliationPolicy::shouldRefresh(Result::committed));
    // A changed source still needs a fresh look, since the next commit expects the frame observed
    // now. A failed write ends the run, so nothing is left to read.
    EXPECT_TRUE(WindowProxyCommitReconciliationPolicy::shouldRefresh(Result::sourceChanged));
    EXPECT_FALSE(WindowProxyCommitReconciliationPolicy::shouldRefresh(Result::failed));
}

} // namespace
