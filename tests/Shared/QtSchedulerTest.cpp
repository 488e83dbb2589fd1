/*
 * Runs the scheduler on a real Qt event loop with real clocks and checks that timers fire in due
 * order, that sleeps don't end early and that nothing stays pending. Each test starts its
 * coroutines first and then enters the loop, which the last coroutine quits when its sleep is
 * over.
 */
#include "Shared/QtScheduler.h"

#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <vector>

using namespace Vorazar;

namespace {

// Takes pointers to the caller's locals, so these must live until the loop has quit.
QCoro::Task<> sleepThenQuit(Scheduler &scheduler, double seconds, std::optional<SleepResult> *out, QEventLoop *loop)
{
    *out = co_await scheduler.sleep(seconds);
    loop->quit();
}

} // namespace

TEST(QtScheduler, SleepEndsOnTheEventLoopNeverEarly)
{
    QtScheduler scheduler;
    QEventLoop loop;
    QTimer::singleShot(5000, &loop, &QEventLoop::quit); // bound only; the sleep quits the loop
    std::vector<int> order;
    // Due times far apart: the calls between them take real time too (more under sanitizers).
    scheduler.after(0.05, [&] { order.push_back(2); });
    scheduler.after(0.001, [&] { order.push_back(1); });
    const TimerId dropped = scheduler.after(0.002, [&] { order.push_back(0); });
    scheduler.cancel(dropped);
    std::stop_source stop;
    std::optional<SleepResult> stopped;
    const auto stoppedTask = [](Scheduler &s, std::stop_token token, std::optional<SleepResult> *out) -> QCoro::Task<> {
        *out = co_await s.sleep(60, token);
    };
    // A 60 second sleep can't finish within the test, so only the stop request can end it.
    stoppedTask(scheduler, stop.get_token(), &stopped);

    // Read before the sleep starts, so the measured span covers the whole sleep.
    const double start = scheduler.now();
    std::optional<SleepResult> result;
    sleepThenQuit(scheduler, 0.06, &result, &loop);
    loop.exec();
    // Had the 5 second bound quit the loop instead, result would still be empty and this would
    // fail.
    EXPECT_EQ(result, SleepResult::completed);
    EXPECT_GE(scheduler.now() - start, 0.06);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));

    stop.request_stop();
    // No loop runs any more, so the stop request itself must have resumed the coroutine before
    // returning.
    EXPECT_EQ(stopped, SleepResult::cancelled);
    EXPECT_EQ(scheduler.pendingCount(), 0u);
    // The two clocks are read at slightly different moments, hence the millisecond of slack.
    EXPECT_GE(scheduler.continuousTime() + 1e-3, scheduler.uptime());
}

TEST(QtScheduler, AContinuousSleepEndsNoEarlierThanItsDeadline)
{
    QtScheduler scheduler;
    QEventLoop loop;
    QTimer::singleShot(5000, &loop, &QEventLoop::quit); // bound only
    // An absolute deadline 4 ms ahead, on the same clock that later gives endedAt.
    const std::int64_t deadline = SystemClock::bootNanoseconds() + 4'000'000;
    std::optional<SleepResult> result;
    std::int64_t endedAt = 0;
    const auto sleeper = [](Scheduler &s, std::int64_t until, std::optional<SleepResult> *out, std::int64_t *at,
                            QEventLoop *l) -> QCoro::Task<> {
        *out = co_await s.sleepUntilContinuousNanoseconds(until);
        *at = SystemClock::bootNanoseconds();
        l->quit();
    };
    sleeper(scheduler, deadline, &result, &endedAt, &loop);
    loop.exec();
    EXPECT_EQ(result, SleepResult::completed);
    EXPECT_GE(endedAt, deadline);
    EXPECT_EQ(scheduler.pendingCount(), 0u);
}
