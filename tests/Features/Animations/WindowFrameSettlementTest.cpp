/*
 * Waits for a window to reach its target frame by polling it, and checks when that wait succeeds,
 * gives up or is cut short. Each attempt goes through a currency check, a pause and a read, whose
 * frame is then compared with the target. The fixture plays all three callbacks on a virtual
 * scheduler and counts their calls, so the tests can tell at which step a wait ended. Cancellation
 * of the wait and failure of its pause use separate stop sources.
 */
#include "Features/Animations/WindowFrameSettlement.h"
#include "Shared/VirtualScheduler.h"

#include <gtest/gtest.h>

#include <deque>

namespace Vorazar {
namespace {

constexpr double frameSeconds = 1.0 / 60;

// A window whose frame reads come from a script (the last entry repeats), each read taking a
// little virtual time, paced by sleeps on the virtual scheduler.
class SettlementFixture : public testing::Test {
protected:
    QCoro::Task<std::optional<Rect>> readFrame()
    {
        // Counted before the sleep, so a read that is still under way is included.
        ++reads;
        co_await scheduler.sleep(0.002);
        // Checked after the sleep, so the stop request arrives while the wait is suspended on this
        // read, and a frame is still returned.
        if (reads == cancelAtRead)
            stop.request_stop();
        if (script.empty())
            co_return std::nullopt;
        const std::optional<Rect> frame = script.front();
        if (script.size() > 1)
            script.pop_front();
        co_return frame;
    }

    QCoro::Task<bool> pauseOnce()
    {
        ++pauses;
        // GCC 12 destroys a conditional's temporary twice inside co_await: name the token first.
        const std::stop_token token = pauseToken ? *pauseToken : std::stop_token();
        const SleepResult result =
            co_await scheduler.sleepNanoseconds(WindowFrameSettlement::readBackPauseNanoseconds, token);
        // False means that the sleep was cut short through pauseToken. A stop request on the wait
        // itself does not reach this sleep.
        co_return result == SleepResult::completed;
    }

    static QCoro::Task<> into(QCoro::Task<bool> task, std::optional<bool> *out) { *out = co_await std::move(task); }

    std::optional<bool> run(Rect target, int maximumAttempts)
    {
        std::optional<bool> result;
        auto task = into(WindowFrameSettlement::wait(
                             target, maximumAttempts,
                             [this] {
                                 ++currentChecks;
                                 return current;
                             },
                             [this] { return pauseOnce(); }, [this] { return readFrame(); }, stop.get_token()),
                         &result);
        // Ten virtual seconds outlast the at most eight attempts used here, each one a short pause
        // plus a 2 ms read.
        scheduler.advance(10);
        return result;
    }

    VirtualScheduler scheduler;
    std::stop_source stop;
    // When empty, the pause gets a default stop token, which can never signal.
    std::optional<std::stop_token> pauseToken;
    std::deque<std::optional<Rect>> script;
    bool current = true;
    int reads = 0;
    int pauses = 0;
    int currentChecks = 0;
    // Reads are numbered from 1, so -1 never triggers a cancellation.
    int cancelAtRead = -1;
};

const Rect target{100, 100, 400, 300};

TEST_F(SettlementFixture, MatchesWithinFourPoints)
{
    struct Case {
        const char *name;
        Rect read;
        bool settles;
    };
    // The tolerance applies to x, y, width and height separately and includes 4.0 itself. One
    // value off by 4.01 is enough to use up all three attempts.
    const Case cases[] = {
        {"exact", target, true},
        {"4.0 off in x and height", {104, 100, 400, 304}, true},
        {"4.01 off in y", {100, 104.01, 400, 300}, false},
        {"4.01 off in width", {100, 100, 404.01, 300}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        script = {c.read};
        reads = pauses = 0;
        EXPECT_EQ(run(target, 3), c.settles);
        EXPECT_EQ(reads, c.settles ? 1 : 3);
    }
}

TEST_F(SettlementFixture, SettlesOnTheVirtualClockAfterPacedReads)
{
    script = {Rect{0, 0, 400, 300}, Rect{50, 50, 400, 300}, target};
    const double start = scheduler.now();
    std::optional<bool> result;
    auto task = into(WindowFrameSettlement::wait(
                         target, 8, [] { return true; },
                         WindowFrameSettlement::sleepPause(scheduler, WindowFrameSettlement::readBackPauseNanoseconds),
                         [this] { return readFrame(); }),
                     &result);
    // Nothing happens before time moves: every read waits behind a pause, the first included.
    EXPECT_FALSE(result);
    EXPECT_EQ(reads, 0);
    // One display frame is enough for the first pause to end and the read to start, but not for
    // the wait to settle.
    scheduler.advance(frameSeconds);
    EXPECT_EQ(reads, 1);
    EXPECT_FALSE(result);
    scheduler.advance(1);
    ASSERT_TRUE(result);
    EXPECT_TRUE(*result);
    EXPECT_EQ(reads, 3);
    EXPECT_GE(scheduler.now() - start, 3 * frameSeconds);
}

TEST_F(SettlementFixture, GivesUpAfterTheLastAttempt)
{
    script = {Rect{0, 0, 10, 10}};
    // The only script entry repeats, so no attempt can match. Each one costs a pause and a read.
    EXPECT_EQ(run(target, 8), false);
    EXPECT_EQ(pauses, 8);
    EXPECT_EQ(reads, 8);
}

TEST_F(SettlementFixture, ZeroAttemptsCallsNothing)
{
    script = {target};
    EXPECT_EQ(run(target, 0), false);
    EXPECT_EQ(pauses, 0);
    EXPECT_EQ(reads, 0);
    // With no attempts allowed, not even the currency check runs.
    EXPECT_EQ(currentChecks, 0);
}

TEST_F(SettlementFixture, AnUnreadableWindowEndsTheWait)
{
    // The target is next in the script but is never read: a failed read ends the wait at once,
    // unlike a frame that merely does not match.
    script = {std::nullopt, target};
    EXPECT_EQ(run(target, 5), false);
    EXPECT_EQ(pauses, 1);
    EXPECT_EQ(reads, 1);
}

TEST_F(SettlementFixture, UnusableFramesCostAnAttempt)
{
    // A zero-width read never matches, even a zero-width target.
    script = {Rect{100, 100, 0, 300}};
    EXPECT_EQ(run({100, 100, 0, 300}, 3), false);
    EXPECT_EQ(reads, 3);
}

TEST_F(SettlementFixture, SupersessionEndsTheWait)
{
    current = false;
    script = {target};
    EXPECT_EQ(run(target, 5), false);
    // Currency is checked before the first pause, so a superseded wait takes no time.
    EXPECT_EQ(pauses, 0);
}

TEST_F(SettlementFixture, CancellationDuringAPauseStopsBeforeTheRead)
{
    // The pause itself does not fail; the wait sees the cancellation at its next check.
    script = {Rect{0, 0, 10, 10}};
    std::optional<bool> result;
    auto task = into(WindowFrameSettlement::wait(
                         target, 5, [] { return true; }, [this] { return pauseOnce(); }, [this] { return readFrame(); },
                         stop.get_token()),
                     &result);
    // Half a display frame falls inside the first pause. The clock has to move on after the stop
    // request, because this pause runs to its end before the wait notices.
    scheduler.advance(frameSeconds / 2);
    stop.request_stop();
    scheduler.advance(1);
    ASSERT_TRUE(result);
    EXPECT_FALSE(*result);
    EXPECT_EQ(reads, 0);
}

TEST_F(SettlementFixture, CancellationDuringAReadDropsItsFrame)
{
    cancelAtRead = 1;
    script = {target};
    // The frame matches the target and is still dropped, so cancellation is checked after the read
    // and before the comparison counts.
    EXPECT_EQ(run(target, 5), false);
    EXPECT_EQ(reads, 1);
}

TEST_F(SettlementFixture, AFailingPauseEndsTheWait)
{
    std::stop_source pauseStop;
    pauseToken = pauseStop.get_token();
    script = {Rect{0, 0, 10, 10}};
    std::optional<bool> result;
    auto task =
        into(WindowFrameSettlement::wait(
                 target, 5, [] { return true; }, [this] { return pauseOnce(); }, [this] { return readFrame(); }),
             &result);
    // One and a half display frames cover the first pause and its 2 ms read and end within the
    // second pause. Stopping that pause then finishes the wait without further clock movement.
    scheduler.advance(frameSeconds * 1.5);
    EXPECT_EQ(reads, 1);
    pauseStop.request_stop();
    ASSERT_TRUE(result);
    EXPECT_FALSE(*result);
    EXPECT_EQ(reads, 1);
}

} // namespace
} // namespace Vorazar
