/*
 * Drives the completion, raise and interruption sequences on a virtual clock, with closures
 * standing in for the real windows. Each test starts a coroutine through into(), which puts the
 * answer in an optional, and then advances the scheduler; an optional that is still empty means
 * the sequence has not ended. The closures log their calls or times and answer from values set by
 * the test, so both the result and the exact order of steps can be compared. Currency is a plain
 * flag and cancellation a stop source, which lets a test drop either one in the middle of a step.
 */
#include "Features/TilingAnimation/WindowTilingCompletionSequence.h"
#include "Features/TilingAnimation/WindowTilingInterruptionSequence.h"
#include "Features/TilingAnimation/WindowTilingRaiseSequence.h"
#include "Shared/VirtualScheduler.h"
#include "support/AwaitTask.h"

#include <gtest/gtest.h>

namespace Vorazar {
namespace {

using Platform::AXError;
using WindowTilingCompletionSequence::Boundary;
using WindowTilingCompletionSequence::Result;
using WindowTilingPreparationRetry::RemovalProof;

// The short sleep makes the step suspend, so a sequence that did not await its answer would show.
// The value is a parameter and therefore lives in the coroutine frame across the sleep.
QCoro::Task<bool> answer(Scheduler *scheduler, bool value)
{
    co_await scheduler->sleep(0.01);
    co_return value;
}

// Every step logs its name; the removal check answers from a per-boundary script.
class CompletionFixture : public testing::Test {
protected:
    // The three flags decide which optional steps are left unset. The closures read the fixture's
    // fields when they are called, so a field changed after this call still takes effect.
    WindowTilingCompletionSequence::Steps steps(bool withMotion, bool withPublication, bool withReveal)
    {
        WindowTilingCompletionSequence::Steps s;
        s.isCurrent = [this] { return current; };
        if (withMotion)
            s.waitForMotion = [this] {
                log << "motion";
                return answer(&scheduler, motionAnswer);
            };
        s.raiseWindows = [this] {
            log << "raise";
            // The loss comes after 5 ms, halfway through the 10 ms that the raise takes to answer,
            // so it happens while the sequence is waiting.
            if (loseCurrencyDuringRaise)
                scheduler.after(0.005, [this] { current = false; });
            return answer(&scheduler, raiseAnswer);
        };
        if (withPublication)
            s.verifyPublication = [this] {
                log << "publication";
                return answer(&scheduler, publicationAnswer);
            };
        if (withReveal)
            s.revealStage = [this]() -> QCoro::Task<> {
                // The lambda hands over to a static coroutine that gets the scheduler as a
                // parameter, so nothing after the suspension depends on the lambda's own captures.
                log << "reveal";
                return reveal(&scheduler);
            };
        s.retireRevealedStage = [this] { log << "retire"; };
        s.validateRemoval = [this]() {
            log << "validate";
            // Checks are numbered from 0 in call order. With every step given, 0 follows the
            // motion, 1 the raises, 2 the publication and 3 the reveal.
            return proofAt(checks++);
        };
        // The proof itself is ignored; the log keeps the boundary's suffix, and acceptRetry tells
        // the sequence whether its retry was taken.
        s.retryRemoval = [this](RemovalProof, Boundary b) {
            log << "retry " + WindowTilingCompletionSequence::reasonSuffix(b);
            return acceptRetry;
        };
        return s;
    }

    static QCoro::Task<> reveal(Scheduler *scheduler) { co_await scheduler->sleep(0.01); }

    // Yields a closure proof with survivors 1 and 2 at the chosen check and nothing at the others.
    QCoro::Task<std::optional<RemovalProof>> proofAt(int check)
    {
        co_return check == proofCheck
            ? std::optional(RemovalProof{WindowTilingPreparationRetry::Removal::closure, {1, 2}})
            : std::nullopt;
    }

    // One virtual second is far more than the few 10 ms steps need, so an empty result means the
    // run is stuck rather than slow.
    std::optional<Result> run(WindowTilingCompletionSequence::Steps s)
    {
        std::optional<Result> result;
        auto task = into(WindowTilingCompletionSequence::run(std::move(s), stop.get_token()), &result);
        scheduler.advance(1);
        return result;
    }

    VirtualScheduler scheduler;
    // A stop request cannot be taken back, so a test that stops the run has to do so in its last
    // run.
    std::stop_source stop;
    QStringList log;
    bool current = true;
    bool motionAnswer = true, raiseAnswer = true, publicationAnswer = true;
    bool loseCurrencyDuringRaise = false;
    bool acceptRetry = true;
    int checks = 0;
    // Index of the check that finds a proof; -1 matches none, as the count starts at 0.
    int proofCheck = -1;
};

TEST_F(CompletionFixture, RunsEveryGivenStepInOrder)
{
    // A failed raise shows up as the second value of the result but does not stop the steps after
    // it.
    raiseAnswer = false;
    EXPECT_EQ(run(steps(true, true, true)), Result::completed(true, false, true));
    EXPECT_EQ(
        log, (QStringList{"motion", "validate", "raise", "validate", "publication", "validate", "reveal", "validate"}));

    log.clear();
    // Steps that are not given count as passed: the third value stays true without a publication
    // step. Neither a missing step nor its removal check leaves a log entry.
    EXPECT_EQ(run(steps(false, false, false)), Result::completed(true, false, true));
    EXPECT_EQ(log, (QStringList{"raise", "validate"}));
}

TEST_F(CompletionFixture, UnconfirmedPublicationStopsBeforeTheRevealAfterItsRemovalCheck)
{
    publicationAnswer = false;
    // The third value carries the failed publication. The removal check after it still runs, since
    // a removed window may be what kept the publication from being confirmed.
    EXPECT_EQ(run(steps(true, true, true)), Result::completed(true, true, false));
    EXPECT_FALSE(log.contains("reveal"));
    EXPECT_EQ(log.last(), "validate");

    // A proof at that check wins over the unconfirmed publication.
    log.clear();
    // The first run used up checks 0 to 2. Without this reset the next one would start at 3 and
    // pass by the proof set for check 2.
    checks = 0;
    proofCheck = 2;
    EXPECT_EQ(run(steps(true, true, true)), Result::retryingRemoval());
    EXPECT_EQ(log.last(), "retry publication");
}

TEST_F(CompletionFixture, ProofsAtEachBoundary)
{
    // The expected tail of the log is a comma-separated list, compared with as many entries from
    // the end.
    struct Case {
        int proofCheck;
        bool accept;
        Result expected;
        QString lastSteps;
    };
    // An accepted retry ends the run at that boundary. With check 1 declined, the run goes on
    // through publication and reveal to a normal completion.
    const Case cases[] = {
        {0, true, Result::retryingRemoval(), "validate,retry motion"},
        {1, true, Result::retryingRemoval(), "validate,retry raises"},
        {3, true, Result::retryingRemoval(), "validate,retire,retry reveal"},
        // Declined at the reveal: the stage is retired all the same and the run completes.
        {3, false, Result::completed(true, true, true), "validate,retire,retry reveal"},
        {1, false, Result::completed(true, true, true), "reveal,validate"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.proofCheck);
        log.clear();
        checks = 0;
        proofCheck = c.proofCheck;
        acceptRetry = c.accept;
        EXPECT_EQ(run(steps(true, true, true)), c.expected);
        const QStringList expectedTail = c.lastSteps.split(',');
        EXPECT_EQ(log.mid(log.size() - expectedTail.size()), expectedTail);
        // Retiring belongs to a proof found after the reveal, whether or not the retry is
        // accepted; a proof at an earlier boundary must leave the stage alone.
        EXPECT_EQ(log.count("retire"), c.proofCheck == 3 ? 1 : 0);
    }
}

TEST_F(CompletionFixture, CancellationAndCurrency)
{
    loseCurrencyDuringRaise = true;
    EXPECT_EQ(run(steps(true, true, true)), Result::cancelled());
    // The raise itself was already under way and is logged, but the removal check that would
    // follow it is not.
    EXPECT_EQ(log, (QStringList{"motion", "validate", "raise"}));

    // A stopped task ends the run even while isCurrent() holds.
    log.clear();
    loseCurrencyDuringRaise = false;
    // The callback scheduled in the first run cleared this flag, and it has to hold again so that
    // the stop request alone can end the second run.
    current = true;
    auto s = steps(true, true, true);
    // The replacement answers true and writes no log entry, so the empty log shows that neither a
    // check nor a raise came after the stop.
    s.waitForMotion = [this] {
        stop.request_stop();
        return answer(&scheduler, true);
    };
    EXPECT_EQ(run(std::move(s)), Result::cancelled());
    EXPECT_TRUE(log.isEmpty());
}

// Records which window is raised and at what virtual time, with a separate script of answers for
// each window.
class RaiseFixture : public testing::Test {
protected:
    QCoro::Task<AXError> raise(qsizetype i)
    {
        raised << i;
        times << scheduler.now();
        // Looking up a window without a script inserts an empty one, which means success. Taking
        // the first entry uses it up, so a retry gets the next answer, or success once the script
        // has run out.
        auto &script = answers[i];
        co_return script.isEmpty() ? AXError::success : script.takeFirst();
    }

    // The answer says whether all raises succeeded. The attempts counter goes up through its own
    // callback, apart from the raises that are recorded.
    std::optional<bool> run(qsizetype count, std::optional<qsizetype> raisedLast = std::nullopt)
    {
        std::optional<bool> result;
        auto task = into(WindowTilingRaiseSequence::raiseBackToFront(
                             scheduler, count, [this] { return current; }, [this] { ++attempts; },
                             [this](qsizetype i) { return raise(i); }, {}, raisedLast),
                         &result);
        scheduler.advance(1);
        return result;
    }

    VirtualScheduler scheduler;
    QHash<qsizetype, QList<AXError>> answers;
    QList<qsizetype> raised;
    QList<double> times;
    int attempts = 0;
    bool current = true;
};

TEST_F(RaiseFixture, RaisesLastIndexFirstAndRetriesCannotCompleteOnceAfterAFrame)
{
    // With no windows to raise, the answer is simply whether the caller is still current.
    EXPECT_EQ(run(0), true);
    current = false;
    EXPECT_EQ(run(0), false);
    current = true;

    answers[1] = {AXError::cannotComplete};
    EXPECT_EQ(run(3), true);
    EXPECT_EQ(raised, (QList<qsizetype>{2, 1, 1, 0}));
    // The callback runs before the retry as well, so three windows with one retry make four
    // attempts.
    EXPECT_EQ(attempts, 4);
    // Entries 1 and 2 are the two tries at window 1, one frame apart at 60 Hz.
    EXPECT_NEAR(times[2] - times[1], 0.016666667, 1e-6);

    struct Case {
        const char *name;
        QList<AXError> answers;
        bool expected;
        int raises;
    };
    // The script belongs to window 1, the middle of three. cannotComplete gets one more try,
    // giving four raises, and a second one is final; any other error is not retried and leaves
    // three.
    const Case cases[] = {
        {"twice -25204", {AXError::cannotComplete, AXError::cannotComplete}, false, 4},
        {"other error goes on", {AXError::failure}, false, 3},
        {"-25204 then success", {AXError::cannotComplete, AXError::success}, true, 4},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        raised.clear();
        answers.clear();
        answers[1] = c.answers;
        EXPECT_EQ(run(3), c.expected);
        EXPECT_EQ(raised.size(), c.raises);
        // Window 0 comes last in each case, so a failure at window 1 does not keep the remaining
        // windows from being raised.
        EXPECT_EQ(raised.last(), 0);
    }
}

// The active window is raised last wherever it sits, so it stays in front and focused; an index
// that names no window changes nothing.
TEST_F(RaiseFixture, TheWindowRaisedLastEndsInFront)
{
    struct Case {
        std::optional<qsizetype> raisedLast;
        QList<qsizetype> expected;
    };
    // With four windows, 1 is taken out of 3, 2, 1, 0 and put at the end, giving 3, 2, 0, 1. The
    // indices 4 and -1 lie just outside the range on either side.
    const Case cases[] = {
        {1, {3, 2, 0, 1}}, {3, {2, 1, 0, 3}}, {0, {3, 2, 1, 0}}, {4, {3, 2, 1, 0}}, {-1, {3, 2, 1, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.raisedLast.value_or(-2));
        raised.clear();
        EXPECT_EQ(run(4, c.raisedLast), true);
        EXPECT_EQ(raised, c.expected);
    }
    raised.clear();
    // The retry also applies to the window moved to the end, and its second try follows directly
    // with no other window in between.
    answers[2] = {AXError::cannotComplete};
    EXPECT_EQ(run(3, 2), true);
    EXPECT_EQ(raised, (QList<qsizetype>{1, 0, 2, 2}));
}

TEST(WindowTilingInterruptionSequence, PublicationPollsFiveTimesAtMost)
{
    const QList<Rect> expected{{0, 0, 500, 800}, {500, 0, 500, 800}};
    struct Case {
        const char *name;
        double landsAfter; // seconds after the first read; negative: never
        Rect landed;
        std::optional<bool> result;
        int reads;
    };
    // Reads are one frame apart, at about 0, 17, 33, 50 and 67 ms, so a window that lands after 40
    // ms is first seen by the fourth. Three points off is accepted, and a frame five points off is
    // polled to the end and refused.
    const Case cases[] = {
        {"at once", 0, {500, 0, 500, 800}, true, 1},
        {"3 points off", 0, {500, 0, 503, 800}, true, 1},
        {"5 points off", 0, {500, 0, 505, 800}, false, 5},
        {"40 ms late: fourth read", 0.040, {500, 0, 500, 800}, true, 4},
        {"zero width", 0, {500, 0, 0, 800}, false, 5},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        VirtualScheduler scheduler;
        const double start = scheduler.now();
        int reads = 0;
        double lastRead = 0;
        auto read = [&]() -> QList<std::optional<Rect>> {
            ++reads;
            lastRead = scheduler.now();
            // The small slack keeps rounding in the clock's sums from pushing a landing on to the
            // next read.
            const bool landed = scheduler.now() - start >= c.landsAfter - 1e-9;
            // The first window is right from the start. The result hangs on the second, which
            // stays far from its tile until it lands.
            return {expected[0], landed ? std::optional(c.landed) : std::optional(Rect{100, 100, 300, 300})};
        };
        std::optional<bool> result;
        auto task = into(WindowTilingInterruptionSequence::verifyPublication(
                             scheduler, expected, [] { return true; }, read),
                         &result);
        scheduler.advance(1);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(reads, c.reads);
        // Five reads have four gaps between them, so there is no wait before the first.
        if (c.reads == 5) {
            EXPECT_NEAR(lastRead - start, 4 * 0.016666667, 1e-6);
        }
    }
}

TEST(WindowTilingInterruptionSequence, PublicationStopsWhenNotCurrentOrMissingFrames)
{
    VirtualScheduler scheduler;
    int reads = 0;
    bool current = true;
    std::optional<bool> result;
    auto task = into(WindowTilingInterruptionSequence::verifyPublication(
                         scheduler, {Rect{0, 0, 10, 10}}, [&] { return current; },
                         [&]() -> QList<std::optional<Rect>> {
                             // A missing frame alone means another try, so there is a second read.
                             // Currency is lost during that one, and the poll then answers false
                             // with three reads still to spare.
                             if (++reads == 2)
                                 current = false;
                             return {std::nullopt};
                         }),
                     &result);
    scheduler.advance(1);
    EXPECT_EQ(result, false);
    EXPECT_EQ(reads, 2);
}

TEST(WindowTilingInterruptionSequence, PredecessorWaitEndsOneFrameAfterThePredecessor)
{
    using Wait = WindowTilingInterruptionSequence::PredecessorWait;
    VirtualScheduler scheduler;
    Completion<> predecessor;
    scheduler.after(0.1, [&] { predecessor.resolve(); });
    std::stop_source stop;
    int asked = 0;
    const auto isCurrent = [&] {
        ++asked;
        return true;
    };
    std::optional<Wait> result;
    auto task = into(
        WindowTilingInterruptionSequence::waitForPredecessor(scheduler, predecessor, 1, isCurrent, stop.get_token()),
        &result);
    // The predecessor ends at 100 ms and a frame lasts about 16.7 ms, so the wait is over near 117
    // ms: still open at 110, done at 120.
    scheduler.advance(0.11);
    EXPECT_FALSE(result);
    scheduler.advance(0.01);
    EXPECT_EQ(result, Wait::current);

    // Without a predecessor a stopped caller still waits the frame, then answers without asking.
    std::optional<Wait> stopped;
    // Starts at 120 ms and is therefore due near 137 ms, which is between the two advances of 10
    // ms below.
    auto second = into(
        WindowTilingInterruptionSequence::waitForPredecessor(scheduler, std::nullopt, 1, isCurrent, stop.get_token()),
        &stopped);
    stop.request_stop();
    scheduler.advance(0.01);
    EXPECT_FALSE(stopped);
    scheduler.advance(0.01);
    EXPECT_EQ(stopped, Wait::ended);
    // The one question came from the first wait; the stopped one ended without asking.
    EXPECT_EQ(asked, 1);
}

// A predecessor that never ends: the wait ends at its deadline, or at once when the caller stops;
// the caller's own end then follows the predecessor's, bounded by the same deadline.
TEST(WindowTilingInterruptionSequence, APredecessorThatNeverEndsHoldsNoWaitPastItsDeadline)
{
    using Wait = WindowTilingInterruptionSequence::PredecessorWait;
    VirtualScheduler scheduler;
    const Completion<> never;
    std::stop_source stop;
    const auto isCurrent = [] { return true; };
    std::optional<Wait> timedOut;
    std::optional<Wait> stopped;
    // This wait gets no stop token, so its deadline of 2.3 seconds is what ends it.
    auto waiting =
        into(WindowTilingInterruptionSequence::waitForPredecessor(scheduler, never, 2.3, isCurrent), &timedOut);
    auto stopping =
        into(WindowTilingInterruptionSequence::waitForPredecessor(scheduler, never, 2.3, isCurrent, stop.get_token()),
             &stopped);
    scheduler.advance(1);
    stop.request_stop();
    // Checked without advancing the clock: the stop wakes the wait by itself.
    EXPECT_EQ(stopped, Wait::ended);

    // The stopped caller's end waits for the predecessor until the deadline.
    const Completion<> stoppedEnded;
    // One second has passed, so 1.3 more gives the same deadline of 2.3 seconds. The clock is then
    // taken to 2.29, where both are still open, and to 2.31, where both have ended.
    WindowTilingInterruptionSequence::endAfterPredecessor(scheduler, never, scheduler.uptime() + 1.3, stoppedEnded);
    scheduler.advance(1.29);
    EXPECT_FALSE(timedOut);
    EXPECT_FALSE(stoppedEnded.isResolved());
    scheduler.advance(0.02);
    EXPECT_EQ(timedOut, Wait::timedOut);
    EXPECT_TRUE(stoppedEnded.isResolved());

    // An end past the deadline, or after a predecessor that ended, is at once.
    const Completion<> late;
    WindowTilingInterruptionSequence::endAfterPredecessor(scheduler, never, scheduler.uptime() - 0.1, late);
    EXPECT_TRUE(late.isResolved());
    Completion<> ended;
    ended.resolve();
    const Completion<> following;
    // The predecessor has already ended, so the deadline five seconds ahead plays no part and the
    // clock need not move.
    WindowTilingInterruptionSequence::endAfterPredecessor(scheduler, ended, scheduler.uptime() + 5, following);
    EXPECT_TRUE(following.isResolved());
}

} // namespace
} // namespace Vorazar
