/*
 * Checks how the program decides that an overlay's new content has really reached the screen. The
 * fence is a small state machine fed with refreshes, the barrier runs it on a scheduler link with
 * a timeout, optional polling and cancellation, and waitForAll joins several such waits into one
 * answer. Results land in an optional that stays empty while a wait is running, so a test can tell
 * unfinished from false. Time moves only when a test advances the virtual scheduler.
 */
#include "Core/Overlays/OverlayPanelFactory.h"
#include "Core/Overlays/OverlayTestFixture.h"
#include "Core/Overlays/WindowAnimationPresentation.h"
#include "Core/Overlays/WindowAnimationPresentationBarrier.h"
#include "Core/Overlays/WindowAnimationPresentationFence.h"

#include <algorithm>
#include <cmath>
#include <limits>

using namespace Vorazar;

namespace {

TEST(WindowAnimationPresentationFence, PassesAtTheRefreshAfterTheOneThatSawTheContent)
{
    // One call of observe: the refresh time, the time its frame is displayed, and whether the
    // content was present. The last two fields are the expected answer and the armed time
    // afterwards.
    struct Refresh {
        double t, target;
        bool present;
        bool passes;
        std::optional<double> armed;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char *what;
        std::vector<Refresh> refreshes;
    };
    // The first refresh that sees content arms the fence with its target, and a later one passes
    // when its time has reached that target. In the first case 1.016 is armed and the refresh at
    // 1.016 passes. In the last, 2.2 is before 2.5, so nothing passes and the armed time does not
    // move to 2.4.
    const Case cases[] = {
        {"armed then passed", {{1.000, 1.016, true, false, 1.016}, {1.016, 1.033, true, true, 1.016}}},
        {"content missing disarms",
         {{1.000, 1.016, true, false, 1.016},
          {1.016, 1.033, false, false, std::nullopt},
          {1.033, 1.050, true, false, 1.050},
          {1.050, 1.066, true, true, 1.050}}},
        {"a target not after its time is ignored",
         {{1.000, 1.016, true, false, 1.016}, {1.016, 1.016, false, false, 1.016}, {1.016, 1.033, true, true, 1.016}}},
        {"non-finite times are ignored",
         {{nan, 1.016, true, false, std::nullopt}, {1.0, INFINITY, true, false, std::nullopt}}},
        {"an earlier refresh does not pass", {{2.0, 2.5, true, false, 2.5}, {2.2, 2.4, true, false, 2.5}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The armed time carries over from one refresh to the next, so each case needs its own
        // fence.
        WindowAnimationPresentationFence fence;
        for (const auto &r : c.refreshes) {
            EXPECT_EQ(fence.observe(r.t, r.target, r.present), r.passes) << r.t;
            EXPECT_EQ(fence.nextFrame, r.armed) << r.t;
        }
    }
}

class WindowAnimationPresentationTest : public OverlayTestFixture {
protected:
    std::unique_ptr<OverlayPanel> panel = OverlayPanelFactory::make(overlays, false, OverlayWindowLevel::screenSaver);
    WindowAnimationPresentationBarrier barrier{scheduler};
    bool current = true;

    std::function<bool()> isCurrent()
    {
        // The flag is read at each call and not when the wait starts, so flipping it during a wait
        // supersedes that wait.
        return [this] { return current; };
    }
    std::function<bool()> presentation()
    {
        return [this] { return panel->hasPresentation(); };
    }
};

TEST_F(WindowAnimationPresentationTest, BarrierPassesTwoRefreshesAfterTheContentIsShown)
{
    panel->setFrame({0, 0, 1440, 900});
    panel->orderFrontRegardless();
    panel->markContentChanged();
    std::optional<bool> result;
    const double start = scheduler.now();
    // The wait starts within this call, which is why the link can be checked before the clock
    // moves.
    into(barrier.wait(*panel, isCurrent(), presentation()), &result);
    EXPECT_TRUE(barrier.isLinked());
    scheduler.advance(0.1);
    ASSERT_EQ(result, true);
    EXPECT_FALSE(barrier.isLinked()) << "the link is invalidated";
    // Painted a turn later, seen at the first refresh (1.0 + 1/60), displayed at the next.
    EXPECT_NEAR(barrier.fence().nextFrame.value(), 1.0 + 2.0 / 60, 1e-9);
    EXPECT_LT(scheduler.now() - start, 0.1 + 1e-9);
    // The timeout has to be withdrawn on success too, or it would fire later for a wait that is
    // over.
    EXPECT_EQ(scheduler.pendingCount(), 0u) << "no timeout left behind";
}

// A panel whose server confirms what it shows: the barrier passes at the refresh that sees the
// content, and at once, with no link, when the content is already shown.
TEST_F(WindowAnimationPresentationTest, ConfirmedPresentationNeedsNoLaterRefresh)
{
    overlays.setPresentationConfirmed(true);
    panel->setFrame({0, 0, 1440, 900});
    panel->orderFrontRegardless();
    panel->markContentChanged();
    std::optional<bool> first;
    into(barrier.wait(*panel, isCurrent(), presentation()), &first);
    // One refresh interval plus a microsecond, so that rounding can't leave the refresh just out
    // of reach.
    scheduler.advance(1.0 / 60 + 1e-6);
    ASSERT_EQ(first, true) << "passed at the first refresh after the paint";
    // A confirmed pass does not go through arming, so no target is recorded.
    EXPECT_FALSE(barrier.fence().nextFrame.has_value());

    // The content is already confirmed, so the result must be there without advancing the clock.
    WindowAnimationPresentationBarrier again{scheduler};
    std::optional<bool> second;
    into(again.wait(*panel, isCurrent(), presentation()), &second);
    EXPECT_EQ(second, true);
    EXPECT_FALSE(again.isLinked());
    EXPECT_EQ(scheduler.pendingCount(), 0u);

    // Not shown yet (hidden): it still waits for the content.
    panel->orderOut();
    // The second argument shortens the timeout to 0.05 s, which the advance of 0.1 s below
    // exceeds.
    WindowAnimationPresentationBarrier hidden{scheduler, 0.05};
    std::optional<bool> third;
    into(hidden.wait(*panel, isCurrent(), presentation()), &third);
    scheduler.advance(0.1);
    EXPECT_EQ(third, false);
}

// A panel whose server's confirmation is read by polling (composited X11): the barrier asks
// between refreshes too, and a poll passes only on that confirmation; the refreshes keep their
// own rule, and a superseded wait ends at the next poll.
TEST_F(WindowAnimationPresentationTest, PolledConfirmationPassesBetweenRefreshes)
{
    // A poll of 0 means no polling. endsAfter is counted from the start of the wait, in seconds.
    struct Case {
        const char *what;
        bool confirmed;
        double poll;
        bool superseded;
        std::optional<bool> expected;
        double endsAfter;
    };
    // The four ends are about 2, 33, 17 and 2 ms. The second row shows that a poll without
    // confirmation must not pass, even when the content has been painted.
    const Case cases[] = {
        {"confirmed and polled: at the first poll after the paint", true, 0.002, false, true, 0.002},
        {"polled, never confirmed: two refreshes as before", false, 0.002, false, true, 2.0 / 60},
        {"confirmed, not polled: at the first refresh", true, 0, false, true, 1.0 / 60},
        {"polled and superseded: at the next poll", false, 0.002, true, false, 0.002},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        overlays.setPresentationConfirmed(c.confirmed);
        overlays.setPresentationPollSeconds(c.poll);
        auto own = OverlayPanelFactory::make(overlays, false, OverlayWindowLevel::screenSaver);
        own->setFrame({0, 0, 1440, 900});
        current = !c.superseded;
        // Waiting starts at a refresh, as the paint goes out: current at the start, superseded later.
        scheduler.advance(1.0 / 60 - std::fmod(scheduler.mediaTime(), 1.0 / 60));
        own->orderFrontRegardless();
        own->markContentChanged();
        WindowAnimationPresentationBarrier wait{scheduler};
        std::optional<bool> result;
        const double start = scheduler.now();
        // The wait must start as current. If it were superseded from the outset it would end at
        // once, and polling would never be tested.
        bool wasCurrent = true;
        into(wait.wait(
                 *own, [&] { return wasCurrent; }, [&] { return own->hasPresentation(); }),
             &result);
        // Takes the case's value only after the wait is installed.
        wasCurrent = current;
        // Stepping from event to event stops the clock at the moment the wait ends, so its length
        // can be measured. The loop gives up after 1 s of virtual time.
        while (!result && scheduler.now() - start < 1)
            scheduler.advanceToNextEvent();
        EXPECT_EQ(result, c.expected);
        // The tolerance is far below the 2 ms poll, so an end at the wrong poll or refresh is
        // noticed.
        EXPECT_NEAR(scheduler.now() - start, c.endsAfter, 1e-4);
        EXPECT_FALSE(wait.isLinked());
        EXPECT_EQ(scheduler.pendingCount(), 0u) << "no poll or timeout left behind";
    }
}

TEST_F(WindowAnimationPresentationTest, BarrierEndsFalseOnTimeoutSupersessionOrCancellation)
{
    // endsBy is an upper limit in seconds from the start. Supersession is only noticed at a
    // refresh, so that row allows one more interval of 1/60 s after 0.05, while cancellation gets
    // no such allowance.
    struct Case {
        const char *what;
        bool shown;
        bool stall;
        double supersedeAt; // < 0: never
        double cancelAt; // < 0: never
        double endsBy;
    };
    const Case cases[] = {
        {"hidden panel times out", false, false, -1, -1, 0.4},
        {"stalled painting times out", true, true, -1, -1, 0.4},
        {"superseded at a refresh", true, true, 0.05, -1, 0.05 + 1.0 / 60},
        {"cancelled", true, true, -1, 0.1, 0.1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        auto own = OverlayPanelFactory::make(overlays, false, OverlayWindowLevel::screenSaver);
        // Set in each pass because the simulated server is shared and would otherwise keep the
        // previous case's setting.
        overlays.setPaintingStalled(c.stall);
        if (c.shown)
            own->orderFrontRegardless();
        own->markContentChanged();
        current = true;
        std::stop_source stop;
        WindowAnimationPresentationBarrier wait{scheduler};
        std::optional<bool> result;
        const double start = scheduler.now();
        into(wait.wait(
                 *own, isCurrent(), [&] { return own->hasPresentation(); }, stop.get_token()),
             &result);
        // The clock moves first and the flag flips afterwards, so the wait runs as current for the
        // whole 0.05 s.
        if (c.supersedeAt >= 0)
            scheduler.advance(c.supersedeAt), current = false;
        if (c.cancelAt >= 0)
            scheduler.advance(c.cancelAt), stop.request_stop();
        while (!result && scheduler.now() - start < 1)
            scheduler.advanceToNextEvent();
        EXPECT_EQ(result, false);
        EXPECT_LE(scheduler.now() - start, c.endsBy + 1e-6);
        EXPECT_FALSE(wait.isLinked());
        // Runs well past the 0.4 s limit, so a timeout left behind would have its chance to fire.
        scheduler.advance(1);
        EXPECT_EQ(result, false) << "a later timeout changes nothing";
    }
}

TEST_F(WindowAnimationPresentationTest, BarrierStartedCancelledOrSupersededInstallsNothing)
{
    std::stop_source stop;
    // Stopped before the wait begins, which tests the check at the start and not the reaction to a
    // later stop.
    stop.request_stop();
    std::optional<bool> cancelled, superseded;
    into(barrier.wait(*panel, isCurrent(), presentation(), stop.get_token()), &cancelled);
    current = false;
    WindowAnimationPresentationBarrier other{scheduler};
    into(other.wait(*panel, isCurrent(), presentation()), &superseded);
    // The clock has not moved in this test, so both answers must have been given during the calls
    // themselves.
    EXPECT_EQ(cancelled, false);
    EXPECT_EQ(superseded, false);
    EXPECT_FALSE(barrier.isLinked());
    EXPECT_EQ(scheduler.pendingCount(), 0u);
}

// A wait that answers `value` after `delay`, ending early (false) when stopped.
QCoro::Task<bool> after(Scheduler &scheduler, double delay, bool value, std::stop_token token,
                        std::vector<int> *stopped, int id)
{
    // The token is a by-value parameter and so lives in the coroutine's frame across the
    // suspension. The scheduler and the stopped list are only referred to and must outlive the
    // task.
    const auto slept = co_await scheduler.sleep(delay, token);
    if (slept == SleepResult::cancelled) {
        // Only a cancelled sleep is recorded. A wait that runs its full delay leaves no id, even
        // if it answers false.
        stopped->push_back(id);
        co_return false;
    }
    co_return value;
}

TEST_F(WindowAnimationPresentationTest, WaitForAllNeedsEveryWaitAndAStillCurrentCaller)
{
    using WindowAnimationPresentation::Wait;
    std::vector<int> stopped;
    auto wait = [&](double delay, bool value, int id) -> Wait {
        // Delay, value and id are captured by copy because the outer call has returned by the time
        // the wait runs. The lambda only forwards to a coroutine that takes them by value, so its
        // captures need not outlive the call.
        return [this, delay, value, id, &stopped](std::stop_token token) {
            return after(scheduler, delay, value, token, &stopped, id);
        };
    };
    struct Case {
        const char *what;
        std::vector<std::tuple<double, bool>> waits;
        double supersedeAt; // < 0: never
        bool expected;
        std::vector<int> stoppedIds;
    };
    // With no waits the answer is false, not vacuously true. In the third case wait 1 fails at
    // 0.01 s, so waits 0 and 2 are stopped before their 0.05 s are up. In the last, the caller is
    // superseded at 0.025 s and wait 2 still finishes at 0.03 s, so the answer is false although
    // each wait passed and none was stopped.
    const Case cases[] = {
        {"empty", {}, -1, false, {}},
        {"all pass", {{0.01, true}, {0.02, true}, {0.03, true}}, -1, true, {}},
        {"the second fails", {{0.05, true}, {0.01, false}, {0.05, true}}, -1, false, {0, 2}},
        {"superseded before the last check", {{0.01, true}, {0.02, true}, {0.03, true}}, 0.025, false, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        stopped.clear();
        current = true;
        std::vector<Wait> waits;
        for (std::size_t i = 0; i < c.waits.size(); ++i)
            waits.push_back(wait(std::get<0>(c.waits[i]), std::get<1>(c.waits[i]), int(i)));
        std::optional<bool> result;
        into(WindowAnimationPresentation::waitForAll(std::move(waits), isCurrent()), &result);
        if (c.supersedeAt >= 0)
            scheduler.advance(c.supersedeAt), current = false;
        // Longer than the longest delay of 0.05 s, so a wait that should have been stopped would
        // run out and leave its id missing.
        scheduler.advance(0.1);
        EXPECT_EQ(result, c.expected);
        // Which wait reports its cancellation first is not part of the rule, so the ids are
        // compared in sorted order.
        std::sort(stopped.begin(), stopped.end());
        EXPECT_EQ(stopped, c.stoppedIds) << "the others are cancelled";
    }
}

TEST_F(WindowAnimationPresentationTest, WaitForAllOverBarriersEndsWhenTheCallerIsCancelled)
{
    panel->orderFrontRegardless();
    // With painting stalled neither barrier can pass, so the stop is the only thing that can end
    // them here.
    overlays.setPaintingStalled(true);
    panel->markContentChanged();
    WindowAnimationPresentationBarrier a{scheduler}, b{scheduler};
    std::vector<WindowAnimationPresentation::Wait> waits;
    for (auto *barrier : {&a, &b})
        waits.push_back([this, barrier](std::stop_token token) {
            // The token comes from waitForAll, not from the caller, and it is how the caller's
            // stop reaches each barrier.
            return barrier->wait(*panel, isCurrent(), presentation(), token);
        });
    std::stop_source stop;
    std::optional<bool> result;
    into(WindowAnimationPresentation::waitForAll(std::move(waits), isCurrent(), stop.get_token()), &result);
    // Long enough for several refreshes but short of the timeout, so the joint wait must still be
    // open.
    scheduler.advance(0.05);
    EXPECT_FALSE(result);
    stop.request_stop();
    // Stop callbacks run inside request_stop, so the whole chain has to unwind without any advance
    // of the clock.
    EXPECT_EQ(result, false) << "at once";
    EXPECT_FALSE(a.isLinked());
    EXPECT_FALSE(b.isLinked());
}

} // namespace
