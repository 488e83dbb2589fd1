/*
 * Checks a one-time result that several coroutines can await: whether an animation ran to its end.
 * The first resolution wins, is stored, and reaches current and later waiters alike. A stop
 * reported by the animation takes effect only when the scheduler runs, whereas cancel() and a
 * stopped token act at once. Destroying the completion must also release its waiters.
 */
#include "Features/Animations/WindowAnimationCompletion.h"
#include "Shared/VirtualScheduler.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace Vorazar;

namespace {

// A QCoro task starts running when called, so this returns once the wait suspends or finishes, and
// the tests can drop the returned task. The pointer must stay valid until the wait ends; an empty
// optional means that it has not.
QCoro::Task<> waitInto(WindowAnimationCompletion &completion, std::stop_token token, std::optional<bool> *out)
{
    *out = co_await completion.value(token);
}

TEST(WindowAnimationCompletion, TheFirstResolutionHoldsForEveryWaiter)
{
    struct Case {
        const char *what;
        // 0: the animation stops finished, 1: stops unfinished, 2: cancel(), 3: first waiter's token stops
        std::vector<int> events;
        bool expected;
    };
    const Case cases[] = {
        {"finished", {0}, true},
        {"removed early", {1}, false},
        {"one waiter cancelled, then finished", {3, 0}, false},
        {"cancel() then finished", {2, 0}, false},
        {"finished, then a waiter cancelled", {0, 3}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        VirtualScheduler scheduler;
        WindowAnimationCompletion completion(scheduler);
        std::stop_source first;
        std::optional<bool> a, b;
        waitInto(completion, first.get_token(), &a);
        waitInto(completion, {}, &b);
        for (const int event : c.events) {
            if (event == 0 || event == 1) {
                // Compared with the earlier value rather than with empty, because a preceding
                // cancellation may already have stored false.
                const auto before = completion.result();
                completion.animationDidStop(event == 0);
                EXPECT_EQ(completion.result(), before) << "resolves a turn later";
                scheduler.runDue();
            } else if (event == 2) {
                completion.cancel();
            } else {
                // Stopping one waiter's token resolves the shared result, so the second waiter,
                // whose token never stops, gets false too.
                first.request_stop();
            }
        }
        EXPECT_EQ(a, c.expected);
        EXPECT_EQ(b, c.expected);
        std::optional<bool> late;
        waitInto(completion, {}, &late);
        EXPECT_EQ(late, c.expected) << "a later waiter gets the stored flag at once";
    }
}

TEST(WindowAnimationCompletion, AWaitFromACancelledTaskResolvesFalse)
{
    VirtualScheduler scheduler;
    WindowAnimationCompletion completion(scheduler);
    std::stop_source stop;
    stop.request_stop();
    std::optional<bool> result;
    // The token is already stopped, so the wait ends without a scheduler turn and stores false for
    // everyone.
    waitInto(completion, stop.get_token(), &result);
    EXPECT_EQ(result, false);
    EXPECT_EQ(completion.result(), false);
    completion.animationDidStop(true);
    scheduler.runDue();
    EXPECT_EQ(completion.result(), false);
}

TEST(WindowAnimationCompletion, AStopAfterTheOwnerIsGoneIsHarmless)
{
    VirtualScheduler scheduler;
    std::stop_source stop;
    std::optional<bool> result;
    {
        WindowAnimationCompletion completion(scheduler);
        waitInto(completion, stop.get_token(), &result);
        completion.animationDidStop(true); // dropped with its owner
    }
    // Runs the turn in which the reported stop would have resolved the completion, now that its
    // owner is destroyed. The result stays false although the animation had reported success.
    scheduler.runDue();
    stop.request_stop();
    EXPECT_EQ(result, false);
}

} // namespace
