/*
 * Checks the loop that waits for access to be granted during onboarding: it sleeps, has its host
 * read the permission again, and tells the host once when the grant shows. The watch sleeps on a
 * virtual clock, so the test's advances decide how many polls run. The fake host answers from
 * fields and counts what it was asked, which tells a loop that ended from one that merely found
 * nothing.
 */
#include "Features/Onboarding/OnboardingAccessWatch.h"
#include "Shared/VirtualScheduler.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Vorazar;

namespace {

// A host whose answers the test sets; it counts the reads and the grants told.
class RecordingAccessHost final : public OnboardingAccessWatch::Host {
public:
    bool shouldWatchForAccess() const override { return waiting; }
    bool isLeavingPractice() const override { return leaving; }
    void refreshAccess() override
    {
        // The grant appears as the effect of a read, so the poll that finds it is counted as well.
        ++refreshes;
        if (grantOnRefresh)
            granted = true;
    }
    bool accessGranted() const override { return granted; }
    void accessGrantedWhileWatching() override { ++grantsTold; }

    bool waiting = true;
    bool leaving = false;
    bool granted = false;
    bool grantOnRefresh = false;
    int refreshes = 0;
    int grantsTold = 0;
};

class OnboardingAccessWatchTest : public ::testing::Test {
public:
    OnboardingAccessWatch::Sleep sleep()
    {
        return [this](double seconds, std::stop_token token) { return scheduler.sleep(seconds, std::move(token)); };
    }

    VirtualScheduler scheduler;
    RecordingAccessHost host;
    // Declared last so that it is destroyed before the host and the scheduler it works with.
    std::unique_ptr<OnboardingAccessWatch> watch = std::make_unique<OnboardingAccessWatch>(host, sleep());
};

TEST_F(OnboardingAccessWatchTest, PollsUntilTheGrantAndThenFreesTheSlot)
{
    watch->start();
    ASSERT_TRUE(watch->hasLoop());
    watch->start(); // one loop at a time
    // The first read comes a whole interval after the start: none by 0.5, one by 0.6. The next 1.2
    // seconds bring two more, which makes three.
    scheduler.advance(0.5);
    EXPECT_EQ(host.refreshes, 0);
    scheduler.advance(0.1);
    EXPECT_EQ(host.refreshes, 1);
    scheduler.advance(1.2);
    EXPECT_EQ(host.refreshes, 3);
    EXPECT_EQ(host.grantsTold, 0);

    host.grantOnRefresh = true;
    scheduler.advance(0.6);
    EXPECT_EQ(host.refreshes, 4);
    EXPECT_EQ(host.grantsTold, 1);
    EXPECT_FALSE(watch->hasLoop());
    // Time for five more polls at that pace, yet the count stays at 4 because the loop ended with
    // the grant.
    scheduler.advance(3);
    EXPECT_EQ(host.refreshes, 4);

    watch->start(); // a later watch begins a new loop
    EXPECT_TRUE(watch->hasLoop());
}

TEST_F(OnboardingAccessWatchTest, AWatchNoLongerWantedEndsWithoutReading)
{
    struct Case {
        const char *name;
        bool waiting;
        bool leaving;
    };
    for (const Case c : {Case{"no longer waiting", false, false}, Case{"leaving", true, true}}) {
        SCOPED_TRACE(c.name);
        // Assigned in place, so the watch still refers to the same host. The answers change after
        // the start, so the running loop has to notice them when it wakes, before it reads.
        host = {};
        watch->start();
        host.waiting = c.waiting;
        host.leaving = c.leaving;
        scheduler.advance(0.6);
        EXPECT_EQ(host.refreshes, 0);
        EXPECT_FALSE(watch->hasLoop());
    }

    host = {};
    host.waiting = false;
    watch->start(); // nothing to wait for: no loop
    EXPECT_FALSE(watch->hasLoop());
}

TEST_F(OnboardingAccessWatchTest, AStoppedWatchReadsNothingMore)
{
    watch->start();
    watch->stop();
    scheduler.advance(1);
    EXPECT_EQ(host.refreshes, 0);
    watch->start(); // stopped: a new loop may start
    EXPECT_TRUE(watch->hasLoop());

    watch->stopAndKeep();
    scheduler.advance(1);
    EXPECT_EQ(host.refreshes, 0);
    watch->start(); // kept: none starts again
    scheduler.advance(1);
    EXPECT_EQ(host.refreshes, 0);
    // Tells that the slot is taken, not that polling goes on: no read has happened since
    // stopAndKeep.
    EXPECT_TRUE(watch->hasLoop());
}

TEST_F(OnboardingAccessWatchTest, AWatchGoneWhileItsPollSleepsTouchesNothing)
{
    // The poll sleeps past its own stop, so it wakes after the watch is gone.
    watch = std::make_unique<OnboardingAccessWatch>(
        host, [this](double seconds, std::stop_token) { return scheduler.sleep(seconds); });
    watch->start();
    watch.reset();
    host.grantOnRefresh = true;
    // The sleep ignored the stop token and still comes due; the host has outlived the watch, so a
    // stray read or grant would show in its counters.
    scheduler.advance(1.2);
    EXPECT_EQ(host.refreshes, 0);
    EXPECT_EQ(host.grantsTold, 0);
}

} // namespace
