/*
 * Checks how the answer to whether screen recording is allowed is cached and refreshed. A table
 * first covers the pure decision made from the cached answer and its age. The other tests drive
 * the access object through a system read, a clock and a background runner that they supply, and
 * the runner only stores its work, so a test can look at the state before and after a check
 * finishes. The last two let that stored work outlive the access object.
 */
#include "Core/Capture/ScreenRecordingAccess.h"
#include "Core/Capture/ScreenRecordingAccessPolicy.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace Vorazar;
using ScreenRecordingAccessPolicy::Decision;

TEST(ScreenRecordingAccessPolicyTest, DecidesByAnswerAndAge)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        std::optional<bool> cached;
        double age;
        Decision expected;
    };
    // A missing answer or a no is read at once whatever its age. A yes is used alone only from age
    // 0 to just under 2. At 2.0 and beyond, and for negative, infinite or NaN ages, it is still
    // used but checked again. NaN compares false with every number, so the decision must not take
    // a failed comparison for a fresh answer.
    const Case cases[] = {
        {std::nullopt, 0.5, Decision::readNow},
        {false, 0.5, Decision::readNow},
        {false, nan, Decision::readNow},
        {true, 0, Decision::useCached},
        {true, 1.9, Decision::useCached},
        {true, 2.0, Decision::useCachedAndRevalidate},
        {true, 50, Decision::useCachedAndRevalidate},
        {true, -0.1, Decision::useCachedAndRevalidate},
        {true, nan, Decision::useCachedAndRevalidate},
        {true, inf, Decision::useCachedAndRevalidate},
        {true, -inf, Decision::useCachedAndRevalidate},
    };
    for (const auto &c : cases) {
        // The trace shows -1 for no cached answer, 0 for a no and 1 for a yes.
        SCOPED_TRACE(testing::Message() << "cached " << (c.cached ? int(*c.cached) : -1) << " age " << c.age);
        EXPECT_EQ(ScreenRecordingAccessPolicy::decision(c.cached, c.age), c.expected);
    }
}

namespace {

// A system answer, a clock and a runner that holds background reads until a test finishes them.
class ScreenRecordingAccessTest : public ::testing::Test {
protected:
    bool systemAnswer = true;
    int reads = 0;
    double clock = 100;
    std::vector<std::function<void()>> pending;

    // Declared last, so the members its lambdas reach through this are built before it and
    // destroyed after it.
    ScreenRecordingAccess access{[this] {
                                     ++reads;
                                     return systemAnswer;
                                 },
                                 [this] { return clock; },
                                 [this](ScreenRecordingAccess::Read read, std::function<void(bool)> done) {
                                     pending.push_back([read, done] { done(read()); });
                                 }};

    void finishBackground()
    {
        // Takes the list out before running it, so a job that queues another check does not change
        // the vector being walked. The new job waits for the next call.
        auto jobs = std::exchange(pending, {});
        for (auto &job : jobs)
            job();
    }
};

} // namespace

TEST_F(ScreenRecordingAccessTest, AYesIsFreshForUnderTwoSeconds)
{
    EXPECT_TRUE(access.isGranted());
    EXPECT_EQ(reads, 1);

    // The yes was read at 100, so this makes it 1.9 s old and still fresh.
    clock += 1.9;
    EXPECT_TRUE(access.isGranted());
    EXPECT_EQ(reads, 1);
    EXPECT_FALSE(access.isRevalidating());

    clock += 0.1; // 2.0 s old
    systemAnswer = false;
    EXPECT_TRUE(access.isGranted()); // answered from the cache while the check runs
    EXPECT_TRUE(access.isRevalidating());
    EXPECT_EQ(reads, 1);

    finishBackground();
    EXPECT_EQ(reads, 2);
    EXPECT_FALSE(access.isRevalidating());
    EXPECT_EQ(access.cached(), false);
    // The cache now holds a no, so this call asks the system again instead of relying on it.
    EXPECT_FALSE(access.isGranted());
}

TEST_F(ScreenRecordingAccessTest, ANoIsAskedAgainOnEveryCall)
{
    systemAnswer = false;
    EXPECT_FALSE(access.isGranted());
    EXPECT_FALSE(access.isGranted());
    EXPECT_EQ(reads, 2);

    systemAnswer = true; // granted later in the settings
    EXPECT_TRUE(access.isGranted());
    EXPECT_EQ(reads, 3);
    // A no is read again directly in the call, never through the background runner.
    EXPECT_TRUE(pending.empty());
}

TEST_F(ScreenRecordingAccessTest, TwoCallsOnAStaleYesStartOneCheck)
{
    EXPECT_TRUE(access.isGranted());
    clock += 5;
    // The first call on the stale yes starts the check and the second finds it running. Both
    // answer yes from the cache, and a single job is queued.
    EXPECT_TRUE(access.isGranted());
    EXPECT_TRUE(access.isGranted());
    EXPECT_EQ(pending.size(), 1u);

    finishBackground();
    EXPECT_EQ(reads, 2);
    EXPECT_EQ(access.cached(), true);
    EXPECT_TRUE(access.isGranted()); // fresh again: no new check
    EXPECT_TRUE(pending.empty());
}

TEST_F(ScreenRecordingAccessTest, InvalidateDropsTheRunningCheckAndAsksAtOnce)
{
    EXPECT_TRUE(access.isGranted());
    clock -= 1; // a clock that went backwards counts as stale
    EXPECT_TRUE(access.isGranted());
    ASSERT_EQ(pending.size(), 1u);

    access.invalidate();
    EXPECT_FALSE(access.isRevalidating());
    EXPECT_EQ(access.cached(), std::nullopt);
    systemAnswer = false;
    finishBackground(); // the late answer is not kept
    EXPECT_EQ(access.cached(), std::nullopt);

    systemAnswer = true;
    // Counted afresh after the dropped check has run, so the test does not depend on whether that
    // check still asked the system.
    const int before = reads;
    EXPECT_TRUE(access.isGranted());
    EXPECT_EQ(reads, before + 1);
}

TEST(ScreenRecordingAccessLifetimeTest, AnAnswerAfterDestructionIsDropped)
{
    std::function<void()> late;
    {
        double clock = 0;
        ScreenRecordingAccess access([] { return true; }, [&clock] { return clock; },
                                     [&late](ScreenRecordingAccess::Read read, std::function<void(bool)> done) {
                                         late = [read, done] { done(read()); };
                                     });
        // The first call reads at clock 0. At 10 the yes is stale, so the second call hands the
        // runner a check, which is only stored. By the time it runs, both the access and its clock
        // are gone.
        access.isGranted();
        clock = 10;
        access.isGranted();
    }
    ASSERT_TRUE(late);
    late(); // must not touch the destroyed object
}

// The read reaches the system through what the access was given, which may go with the access:
// a read the runner starts after that answers no without it.
TEST(ScreenRecordingAccessLifetimeTest, AReadRunAfterDestructionDoesNotCallTheSystem)
{
    ScreenRecordingAccess::Read held;
    int systemReads = 0;
    {
        double clock = 0;
        ScreenRecordingAccess access(
            [&systemReads] { return ++systemReads > 0; }, [&clock] { return clock; },
            [&held](ScreenRecordingAccess::Read read, std::function<void(bool)>) { held = read; });
        access.isGranted();
        clock = 10;
        access.isGranted();
        ASSERT_TRUE(held);
        EXPECT_TRUE(held()) << "while the access lives the read asks the system";
    }
    // The count is 2 by now: one read from the first call and one from running the held read
    // inside the block. It must stay 2 when the same read runs after the access is destroyed.
    const int before = systemReads;
    EXPECT_FALSE(held());
    EXPECT_EQ(systemReads, before);
}
