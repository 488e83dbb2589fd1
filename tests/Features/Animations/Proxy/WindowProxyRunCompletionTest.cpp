/*
 * Runs WindowProxyRunCompletion::complete against a scripted host on virtual time and checks the
 * outcome together with the order of the host calls. The fixture builds a request and its motion,
 * starts the coroutine and then drains the scheduler. On the way the host logs a word per step and
 * answers from fields that a test must set before the run starts. A last test checks separately
 * which stage area the hand-off covers.
 */
#include "Features/Animations/Proxy/WindowProxyRunCompletion.h"
#include "Features/Animations/WindowProxyMotionPose.h"
#include "Shared/VirtualScheduler.h"

#include <QCoro/QCoroTask>
#include <QStringList>

#include <gtest/gtest.h>

using namespace Vorazar;

namespace {

using Result = WindowProxyAnimationCommitResult;
using Outcome = WindowProxyAnimationOutcome;
using Reason = WindowAnimationFailureReason;

const Rect target{200, 150, 600, 400};
const Rect source{100, 100, 800, 600};

// A run's controller side, on virtual time: the motion lasts 0.25 s and finishes unless a case
// says otherwise; read-backs answer from a script.
class FakeRunHost : public WindowProxyRunCompletionHost {
public:
    explicit FakeRunHost(VirtualScheduler &scheduler)
        : scheduler(scheduler)
    {
    }

    VirtualScheduler &scheduler;
    // Log of the steps in the order the run asks for them. isCurrent() and now() leave no entry,
    // so the expected lists say nothing about how often those are polled.
    QStringList calls;
    bool current = true;
    // Used up from the front, one entry per read. An empty script reads as nullopt, the same
    // answer as a window that is no longer listed.
    QList<std::optional<Rect>> readBacks{target, target};
    std::optional<Outcome> reconciliation;
    // A redirect reconciliation makes (adopted frame); none: it leaves the motion as it was.
    std::optional<Rect> redirectTo;
    // What happens to the motion while the run waits for it; default: it runs to its end.
    std::function<void(FakeRunHost &, WindowAnimationCompletion &)> duringMotion = [](FakeRunHost &h, auto &c) {
        // Counted from the moment the run starts waiting. In an undisturbed run that is about
        // 0.017 s in, so the motion stops at about 0.217 s, inside its 0.25 s.
        h.scheduler.after(0.2, [&c] { c.animationDidStop(true); });
    };
    bool revealed = true;
    QList<std::uint64_t> refreshes;
    std::optional<Rect> retired;
    std::optional<Rect> handedOff;
    std::optional<double> elapsed;
    // Holds the observed frame handed to reconciliation, not the source, which is compared inside
    // the call.
    std::optional<Rect> reconciledFrom;

    bool isCurrent() const override { return current; }
    void consumeCommitSourceProof() override { calls << "proof"; }
    void scheduleShareableContentRefresh(std::uint64_t delay) override
    {
        calls << "refresh";
        refreshes << delay;
    }
    QCoro::Task<bool> sleepForDisplayFrames(int count) override
    {
        calls << QStringLiteral("sleep %1").arg(count);
        co_return co_await scheduler.sleepNanoseconds(std::uint64_t(displayFramesDuration(count, 60)))
            == SleepResult::completed;
    }
    std::optional<Rect> currentWindowFrame(std::uint32_t) const override
    {
        // The interface makes this read const, but here it must log and use up a script entry. The
        // cast is valid because the host objects are not themselves declared const.
        auto *self = const_cast<FakeRunHost *>(this);
        self->calls << "read";
        return self->readBacks.isEmpty() ? std::nullopt : self->readBacks.takeFirst();
    }
    QCoro::Task<std::optional<Outcome>> reconcileCommittedTarget(WindowProxyRunMotion &motion, Rect from,
                                                                 Rect observed) override
    {
        calls << "reconcile";
        EXPECT_EQ(from, source) << "the present source";
        reconciledFrom = observed;
        co_await scheduler.sleep(0.05);
        if (redirectTo) {
            // The motion is changed in place through the reference, so the caller has to go on
            // with the new request, start time and completion rather than copies taken earlier.
            motion.request = motion.request.retargeted(*redirectTo, std::nullopt);
            motion.startedAt = scheduler.now();
            motion.duration = 0.06;
            motion.completion = std::make_shared<WindowAnimationCompletion>(scheduler);
        }
        co_return reconciliation;
    }
    void retirePublishedCommitCoverage(Rect verified) override
    {
        calls << "retire";
        retired = verified;
    }
    void showBackdropOverTarget(Rect) override { calls << "backdrop"; }
    void startRenderHandoff(const WindowProxyRunMotion &, Rect verified, double elapsedTime) override
    {
        calls << "handoff";
        handedOff = verified;
        elapsed = elapsedTime;
    }
    QCoro::Task<bool> waitForAnimation(std::shared_ptr<WindowAnimationCompletion> completion) override
    {
        calls << "motion";
        // Called before the await, so a case may cancel the completion at once. The by-value
        // shared_ptr keeps the completion alive for callbacks that hold a plain reference while
        // the run waits.
        duringMotion(*this, *completion);
        co_return co_await completion->value();
    }
    QCoro::Task<bool> finishSettledRenderHandoff(const WindowProxyAnimationRequest &, double) override
    {
        calls << "settled";
        co_await scheduler.sleep(0.06);
        co_return revealed;
    }
    void finishOperation() override { calls << "finish"; }
    double now() const override { return scheduler.now(); }
};

class RunCompletionTest : public ::testing::Test {
public:
    VirtualScheduler scheduler;
    FakeRunHost host{scheduler};

    Outcome complete(Result result) { return complete(host, result); }
    Outcome complete(FakeRunHost &host, Result result)
    {
        WindowProxyAnimationRequest request = WindowProxyAnimationRequest::make(
            7, 1, source, target, 900, 0.25, std::nullopt, 64, {}, {QUuid::createUuid()});
        WindowProxyRunMotion motion{request, scheduler.now(), 0.25,
                                    std::make_shared<WindowAnimationCompletion>(scheduler)};
        std::optional<Outcome> out;
        // The result slot is a parameter, not a capture: parameters are copied into the coroutine
        // frame, whereas captures would die with this temporary lambda while the coroutine is
        // still suspended.
        [](QCoro::Task<Outcome> task, std::optional<Outcome> *slot) -> QCoro::Task<> {
            *slot = co_await std::move(task);
        }(WindowProxyRunCompletion::complete(host, result, source, std::move(motion)), &out);
        scheduler.runUntilIdle();
        EXPECT_TRUE(out.has_value()) << "the run ended";
        return out.value_or(Outcome::cancelled());
    }
};

// With the default script both read-backs give the target, so no reconcile step appears. Coverage
// is retired after the first read has verified the frame, not before.
TEST_F(RunCompletionTest, AVerifiedRunHandsOffAndCompletes)
{
    EXPECT_EQ(complete(Result::committed), Outcome::completed());
    EXPECT_EQ(host.calls,
              QStringList({"proof", "refresh", "sleep 1", "read", "retire", "backdrop", "handoff", "motion", "read",
                           "settled", "finish"}));
    EXPECT_EQ(host.refreshes, QList<std::uint64_t>{350'000'000}) << "one refresh, 350 ms later";
    EXPECT_EQ(host.retired, target);
    ASSERT_TRUE(host.elapsed);
    EXPECT_NEAR(*host.elapsed, 1.0 / 60, 1e-6) << "verified one frame into the motion";
}

// Each row pairs an outcome with the exact calls, which shows where the run stopped. Whatever the
// row, the proof is consumed first and finishOperation() comes last.
TEST_F(RunCompletionTest, OutcomeTable)
{
    // Offsets on either side of the 4 pt tolerance: 204.1 - 200 = 4.1 fails, 204 - 200 = 4 still
    // passes, so the limit is inclusive.
    const Rect off41{204.1, 150, 600, 400};
    const Rect off40{204, 150, 600, 400};
    struct Case {
        const char *name;
        Result result;
        std::function<void(FakeRunHost &)> arrange;
        Outcome outcome;
        QStringList calls;
    };
    const Case cases[] = {
        {"source changed",
         Result::sourceChanged,
         {},
         Outcome::commitFailed(Reason::commitSourceChanged),
         {"proof", "finish"}},
        {"failed", Result::failed, {}, Outcome::commitFailed(Reason::commitWriteFailed), {"proof", "finish"}},
        {"not current after the commit",
         Result::committed,
         [](auto &h) { h.current = false; },
         Outcome::cancelled(),
         {"proof", "finish"}},
        {"unlisted at the first read-back",
         Result::committed,
         [](auto &h) { h.readBacks = {std::nullopt}; },
         Outcome::commitFailed(Reason::windowIdentityLost),
         {"proof", "refresh", "sleep 1", "read", "finish"}},
        {"unlisted at the second read-back",
         Result::committed,
         [](auto &h) {
             h.readBacks = {target, std::nullopt};
         },
         Outcome::commitFailed(Reason::windowIdentityLost),
         {"proof", "refresh", "sleep 1", "read", "retire", "backdrop", "handoff", "motion", "read", "finish"}},
        {"replaced during the frame wait",
         Result::committed,
         [](auto &h) { h.scheduler.after(0.001, [&h] { h.current = false; }); },
         Outcome::cancelled(),
         {"proof", "refresh", "sleep 1", "finish"}},
        {"reconciliation ends the run",
         Result::committed,
         [](auto &h) {
             h.readBacks = {Rect(205, 150, 600, 400)};
             h.reconciliation = Outcome::commitFailed(Reason::commitNotVerified);
         },
         Outcome::commitFailed(Reason::commitNotVerified),
         {"proof", "refresh", "sleep 1", "read", "reconcile", "finish"}},
        {"replaced during reconciliation",
         Result::committed,
         [](auto &h) {
             h.readBacks = {Rect(205, 150, 600, 400)};
             // The frame wait ends near 0.017 s and reconciliation near 0.067 s, so 0.03 s falls
             // between them. The run must check that it is still current after that await.
             h.scheduler.after(0.03, [&h] { h.current = false; });
         },
         Outcome::cancelled(),
         {"proof", "refresh", "sleep 1", "read", "reconcile", "finish"}},
        {"a frozen motion",
         Result::committed,
         [](auto &h) { h.duringMotion = [](auto &, auto &c) { c.cancel(); }; },
         Outcome::commitFailed(Reason::animationInterrupted),
         {"proof", "refresh", "sleep 1", "read", "retire", "backdrop", "handoff", "motion", "finish"}},
        {"replaced during the motion",
         Result::committed,
         [](auto &h) {
             // The run stops being current before the cancel. The same cancelled motion on a
             // current run gives animationInterrupted, so being replaced takes precedence over the
             // interruption.
             h.duringMotion = [](FakeRunHost &f, auto &c) {
                 f.current = false;
                 c.cancel();
             };
         },
         Outcome::cancelled(),
         {"proof", "refresh", "sleep 1", "read", "retire", "backdrop", "handoff", "motion", "finish"}},
        {"4.1 pt off after the motion",
         Result::committed,
         [&](auto &h) {
             h.readBacks = {target, off41};
         },
         Outcome::commitFailed(Reason::finalFrameMismatch),
         {"proof", "refresh", "sleep 1", "read", "retire", "backdrop", "handoff", "motion", "read", "finish"}},
        {"4.0 pt off after the motion",
         Result::committed,
         [&](auto &h) {
             h.readBacks = {off40, off40};
         },
         Outcome::completed(),
         {"proof", "refresh", "sleep 1", "read", "retire", "backdrop", "handoff", "motion", "read", "settled",
          "finish"}},
        {"the settled hand-off cut short",
         Result::committed,
         [](auto &h) { h.revealed = false; },
         Outcome::cancelled(),
         {"proof", "refresh", "sleep 1", "read", "retire", "backdrop", "handoff", "motion", "read", "settled",
          "finish"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh host per row keeps logs and scripts apart. The scheduler is shared and its clock
        // runs on, so rows give their delays relative to the present.
        FakeRunHost run(scheduler);
        if (c.arrange)
            c.arrange(run);
        EXPECT_EQ(complete(run, c.result), c.outcome);
        EXPECT_EQ(run.calls, c.calls);
    }
}

TEST_F(RunCompletionTest, AMissedFrameIsReconciledAndTheTargetVerified)
{
    // The first entry is 5 pt off and triggers reconciliation; the second answers the check after
    // the motion. Without a redirect the motion's target stays the verified frame.
    host.readBacks = {Rect(205, 150, 600, 400), target};
    EXPECT_EQ(complete(Result::committed), Outcome::completed());
    EXPECT_EQ(host.reconciledFrom, Rect(205, 150, 600, 400));
    EXPECT_EQ(host.retired, target) << "the target, not the observed frame, is verified";
    EXPECT_EQ(host.handedOff, target);
}

TEST_F(RunCompletionTest, ARedirectMakesTheAdoptedFrameTheVerifiedOne)
{
    const Rect adopted{200, 150, 700, 500};
    // The first read still shows the source, so the run reconciles. The second must be compared
    // with the redirected target, since the original one differs in size.
    host.readBacks = {source, adopted};
    host.redirectTo = adopted;
    // The replaced motion is the one awaited: the first never ends.
    host.duringMotion = [](FakeRunHost &h, WindowAnimationCompletion &c) {
        h.scheduler.after(0.06, [&c] { c.animationDidStop(true); });
    };
    EXPECT_EQ(complete(Result::committed), Outcome::completed());
    EXPECT_EQ(host.retired, adopted);
    EXPECT_EQ(host.handedOff, adopted);
    ASSERT_TRUE(host.elapsed);
    // The redirect resets the start time as reconciliation returns, so no time has passed.
    // Measured from the original start it would be about 0.017 + 0.05 = 0.067 s.
    EXPECT_NEAR(*host.elapsed, 0, 1e-9) << "measured from the redirect";
}

// A verified frame that yields a covered area on the display is the sole mask; otherwise the
// geometry's own backdrop masks are used. A frame starting at x = 2000 lies beyond the 1440 wide
// display and takes the second path.
TEST(RunCompletionHandoffCoverage, IsThePaddedVerifiedFrameElseTheStageMasks)
{
    const Rect display{0, 0, 1440, 900};
    const auto geometry = WindowProxyAnimationGeometry::make(source, target, display, 900, 64).value();
    EXPECT_EQ(WindowProxyRunCompletion::handoffCoverage(geometry, target),
              QList<Rect>{geometry.coveredShadowStageLocalFrame(target).value()});
    EXPECT_EQ(WindowProxyRunCompletion::handoffCoverage(geometry, Rect(2000, 100, 400, 300)),
              geometry.handoffBackdropMaskFramesInStage())
        << "a frame off the display";
}

} // namespace
