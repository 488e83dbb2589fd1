/*
 * Tests the recovery that puts a window at a frame derived from its frozen presentation, with the
 * steps around it scripted. One struct holds the answers, logs the calls and keeps the published
 * frames and the outcome. On the full path the presentation is frozen and its frame normalized,
 * then the window's listed frame is read and the new one prepared and committed. The listed frame
 * is read again until it is close enough, after which the frame is published and the presentation
 * settled. Tests change single answers, or the state in the middle of a step, and measure pauses
 * in virtual time.
 */
#include "Features/Animations/Proxy/WindowAnimationRetargetFrame.h"
#include "Shared/VirtualScheduler.h"

#include <gtest/gtest.h>

using namespace Vorazar;

namespace {

using Outcome = WindowProxyAnimationOutcome;
using Reason = WindowAnimationFailureReason;
using Commit = WindowProxyAnimationCommitResult;

// Handed to the recovery and expected back in the committed and unavailable outcomes. Failed
// commits carry a reason of their own instead.
constexpr Reason reason = Reason::retargetGeometryUnavailable;
const Rect frozen{100, 10, 400, 300};
const Rect restoration{100, 25, 400, 300}; // moved below the menu bar
// The same as the frozen frame, so the commit moves the window down by 15 points and keeps its
// size.
const Rect listed{100, 10, 400, 300};

// Scripted steps; `calls` records the order in which they ran.
struct Recovery {
    VirtualScheduler scheduler;
    std::stop_source stop;
    bool current = true;
    std::optional<Rect> freeze = frozen;
    std::optional<Rect> normalized = restoration;
    // The listed frame per read; the last one repeats. The first read is the commit source.
    QList<std::optional<Rect>> reads{listed, restoration};
    bool prepared = true;
    Commit commitResult = Commit::committed;
    bool settled = true;
    // The two hooks run inside their step, after it is logged and before it answers, so a test can
    // change the state while the recovery is waiting for that step.
    std::function<void(Recovery &)> duringCommit;
    std::function<void(Recovery &)> duringSettle;
    std::optional<bool> pauseAnswer; // absent: the default pause of one display frame
    int pauses = 0;

    QStringList calls;
    QList<Rect> published;
    std::optional<Outcome> outcome;

    QCoro::Task<bool> prepare(Rect source, Rect to)
    {
        calls << QStringLiteral("prepare %1 -> %2").arg(toString(source), toString(to));
        co_return prepared;
    }

    QCoro::Task<Commit> commit(Rect source, Rect to)
    {
        calls << QStringLiteral("commit %1 -> %2").arg(toString(source), toString(to));
        if (duringCommit)
            duringCommit(*this);
        co_return commitResult;
    }

    QCoro::Task<bool> pause()
    {
        ++pauses;
        // Relies on steps() installing this pause only when an answer is set, so the answer must
        // not be cleared during a run.
        co_return *pauseAnswer;
    }

    QCoro::Task<bool> settle()
    {
        calls << QStringLiteral("settle");
        if (duringSettle)
            duringSettle(*this);
        co_return settled;
    }

    // The functions capture this object by pointer and read its fields when called, so hooks can
    // change later answers. The object must stay in place until the run has ended.
    WindowAnimationPresentation::RetargetFrameSteps steps()
    {
        WindowAnimationPresentation::RetargetFrameSteps s;
        s.isCurrent = [this] { return current; };
        s.freezePresentation = [this] {
            calls << QStringLiteral("freeze");
            return freeze;
        };
        s.readUnderlyingFrame = [this] {
            calls << QStringLiteral("read");
            // The last entry is never taken out, so it answers all further reads. The list must
            // therefore hold at least one entry.
            return reads.size() > 1 ? reads.takeFirst() : reads.first();
        };
        s.commit = [this](Rect source, Rect to) { return commit(source, to); };
        s.normalizePresentation = [this](Rect frame) {
            calls << QStringLiteral("normalize %1").arg(toString(frame));
            return normalized;
        };
        s.prepareRestoration = [this](Rect source, Rect to) { return prepare(source, to); };
        s.settlePresentation = [this] { return settle(); };
        s.commitDidPublish = [this](Rect frame) { published << frame; };
        // Without an answer the field stays unset and the recovery uses its own pause, which takes
        // virtual time on the scheduler.
        if (pauseAnswer)
            s.pause = [this] { return pause(); };
        return s;
    }

    static QCoro::Task<> preserve(Recovery *r)
    {
        auto running =
            WindowAnimationPresentation::preserveRetargetFrame(r->scheduler, reason, r->steps(), r->stop.get_token());
        // Set once the recovery has ended, which lets run() tell a finished recovery from one that
        // is still waiting.
        r->outcome = co_await running;
    }

    Outcome run()
    {
        // The returned task is dropped on purpose: the coroutine starts at once and goes on
        // without it, and running the scheduler carries it to its end.
        preserve(this);
        scheduler.runUntilIdle();
        EXPECT_TRUE(outcome.has_value());
        // No test here expects completed(), so a recovery that never ended can't pass as a
        // success.
        return outcome.value_or(Outcome::completed());
    }

    qsizetype count(const QString &call) const { return calls.count(call); }
};

TEST(WindowAnimationRetargetFrameTest, RestoresTheFrozenFrameAndPublishesIt)
{
    Recovery r;
    EXPECT_EQ(r.run(), Outcome::committedFrame(restoration, reason));
    // The first read gives the source for prepare and commit, the second checks the result. That
    // one already finds the restoration frame, so there is no further read.
    const QStringList expected{
        QStringLiteral("freeze"),
        QStringLiteral("normalize %1").arg(toString(frozen)),
        QStringLiteral("read"),
        QStringLiteral("prepare %1 -> %2").arg(toString(listed), toString(restoration)),
        QStringLiteral("commit %1 -> %2").arg(toString(listed), toString(restoration)),
        QStringLiteral("read"),
        QStringLiteral("settle"),
    };
    EXPECT_EQ(r.calls, expected);
    EXPECT_EQ(r.published, QList<Rect>{restoration});
}

TEST(WindowAnimationRetargetFrameTest, EveryFailureEndsWithItsOwnOutcome)
{
    struct Case {
        const char *name;
        std::function<void(Recovery &)> setUp;
        Outcome expected;
        bool published;
    };
    // These two serve both as the setup of a case and as a hook, so the same change is tried at
    // entry and in the middle of a step.
    const auto loseCurrency = [](Recovery &r) { r.current = false; };
    const auto stop = [](Recovery &r) { r.stop.request_stop(); };
    const Case cases[] = {
        {"not current at entry", loseCurrency, Outcome::cancelled(), false},
        {"stopped at entry", stop, Outcome::cancelled(), false},
        {"nothing to freeze", [](Recovery &r) { r.freeze.reset(); }, Outcome::unavailable(reason), false},
        {"no restoration frame", [](Recovery &r) { r.normalized.reset(); }, Outcome::unavailable(reason), false},
        {"window no longer listed", [](Recovery &r) { r.reads = {std::nullopt}; },
         Outcome::commitFailed(Reason::windowIdentityLost), false},
        {"preparation refused", [](Recovery &r) { r.prepared = false; }, Outcome::unavailable(reason), false},
        {"source changed", [](Recovery &r) { r.commitResult = Commit::sourceChanged; }, Outcome::unavailable(reason),
         false},
        {"write failed", [](Recovery &r) { r.commitResult = Commit::failed; },
         Outcome::commitFailed(Reason::commitWriteFailed), false},
        {"superseded during a failed write",
         [&](Recovery &r) {
             // The write fails and the recovery is superseded at the same time. The outcome is
             // cancelled rather than commitWriteFailed, so losing currency outranks the failure.
             r.commitResult = Commit::failed;
             r.duringCommit = loseCurrency;
         },
         Outcome::cancelled(), false},
        {"stopped during the write", [&](Recovery &r) { r.duringCommit = stop; }, Outcome::cancelled(), false},
        {"proxy move not finished", [](Recovery &r) { r.settled = false; },
         Outcome::commitFailed(Reason::animationInterrupted), true},
        {"superseded during the proxy move",
         [&](Recovery &r) {
             // The frame counts as published although the outcome is cancelled, because the window
             // had already been found at its new place before the proxy move.
             r.settled = false;
             r.duringSettle = loseCurrency;
         },
         Outcome::cancelled(), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Recovery r;
        c.setUp(r);
        EXPECT_EQ(r.run(), c.expected);
        EXPECT_EQ(r.published.size(), c.published ? 1 : 0);
    }
}

TEST(WindowAnimationRetargetFrameTest, ThePublishedFrameIsReadAtMostFiveTimesOneDisplayFrameApart)
{
    struct Case {
        const char *name;
        QList<std::optional<Rect>> reads; // after the commit-source read
        Outcome expected;
        int pauses;
    };
    const Outcome success = Outcome::committedFrame(restoration, reason);
    const Outcome notVerified = Outcome::commitFailed(Reason::commitNotVerified);
    // The tolerance covers place and size: 3 points off is accepted, while 5 points to the side or
    // a height of 304.5 against 300 is not. A window that isn't listed counts as a miss and is
    // tried again, not as lost.
    const Case cases[] = {
        {"there at once", {restoration}, success, 0},
        {"3 points to the right", {restoration.offsetBy(3, 0)}, success, 0},
        {"lands at the third read", {listed, std::nullopt, restoration}, success, 2},
        {"lands at the fifth read", {listed, listed, listed, listed, restoration}, success, 4},
        {"5 points off every time", {restoration.offsetBy(5, 0)}, notVerified, 4},
        {"4.5 points taller every time", {Rect{100, 25, 400, 304.5}}, notVerified, 4},
        {"never listed again", {std::nullopt}, notVerified, 4},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Recovery r;
        // Puts the commit-source read in front. For the case that lands at the third read this
        // makes four entries: the source, two misses with a pause after each, then the match.
        r.reads = QList<std::optional<Rect>>{listed} + c.reads;
        const double start = r.scheduler.uptime();
        EXPECT_EQ(r.run(), c.expected);
        // One display frame is 16,666,667 ns, so four pauses take about 66.7 ms. The case found at
        // once must take no time at all.
        EXPECT_NEAR(r.scheduler.uptime() - start, c.pauses * 16'666'667e-9, 1e-9);
        // One source read plus one check more than there are pauses: four pauses give 1 + 5 = 6
        // reads.
        EXPECT_EQ(r.count(QStringLiteral("read")), 1 + std::min(c.pauses + 1, 5));
        // The presentation is settled only after the frame was verified.
        EXPECT_EQ(r.count(QStringLiteral("settle")), c.expected == success ? 1 : 0);
    }
}

TEST(WindowAnimationRetargetFrameTest, APauseThatStopsEndsTheCheckAsNotVerified)
{
    Recovery r;
    r.reads = {listed, listed};
    // The pause after the first miss answers false, which ends the check there. That leaves one
    // source read and one check, although up to five checks are allowed.
    r.pauseAnswer = false;
    EXPECT_EQ(r.run(), Outcome::commitFailed(Reason::commitNotVerified));
    EXPECT_EQ(r.pauses, 1);
    EXPECT_EQ(r.count(QStringLiteral("read")), 2);
}

} // namespace
