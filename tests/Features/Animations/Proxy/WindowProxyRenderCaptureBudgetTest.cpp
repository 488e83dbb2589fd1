/*
 * Pins down how the budget hands out capture leases: at most two at a time and at most 4,000,000
 * pixels together. A request either gets its lease at once from acquire or queues a callback
 * through waitForAvailability, and a release of a real lease is what makes the queue move. The
 * tests watch this through the order in which callbacks fire and through the counts the budget
 * reports afterwards.
 */
#include "Features/Animations/Proxy/WindowProxyRenderCaptureBudget.h"

#include <QStringList>

#include <gtest/gtest.h>

using namespace Vorazar;

namespace {

using Budget = WindowProxyRenderCaptureBudget;

TEST(RenderCaptureBudgetTest, AcquireAdmitsByRangeCountAndPixels)
{
    struct Case {
        const char *name;
        QList<std::int64_t> held;
        std::int64_t asked;
        bool granted;
    };
    const Case cases[] = {
        {"the whole budget", {}, 4'000'000, true},
        {"over the limit", {}, 4'000'001, false},
        {"nothing", {}, 0, false},
        {"negative", {}, -5, false},
        {"fills the rest", {3'000'000}, 1'000'000, true},
        {"one pixel too many", {3'000'000}, 1'000'001, false},
        {"two leases already", {1, 1}, 1, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Budget budget;
        // The returned identifier is dropped on purpose: a lease stays held until release is
        // called with it, which the count below relies on.
        for (const std::int64_t pixels : c.held)
            ASSERT_TRUE(budget.acquire(pixels));
        EXPECT_EQ(budget.acquire(c.asked).has_value(), c.granted);
        // A refused request must leave the count as it was.
        EXPECT_EQ(budget.activeCount(), c.held.size() + (c.granted ? 1 : 0));
    }
}

TEST(RenderCaptureBudgetTest, AcquireIgnoresTheQueueAndWaitingNeverGrantsAtOnce)
{
    Budget budget;
    QStringList granted;
    budget.waitForAvailability(100, [&](QUuid) { granted << "waiter"; });
    EXPECT_TRUE(granted.isEmpty()) << "queued even though the budget has room";
    EXPECT_TRUE(budget.acquire(100)) << "a request that fits overtakes the queue";
    EXPECT_EQ(budget.waiterCount(), 1);
}

TEST(RenderCaptureBudgetTest, ReleaseGrantsWaitersStrictlyInOrder)
{
    Budget budget;
    const QUuid large = *budget.acquire(2'000'000);
    QStringList granted;
    QList<QUuid> leases;
    budget.waitForAvailability(3'000'000, [&](QUuid lease) {
        granted << "A";
        leases << lease;
    });
    budget.waitForAvailability(100'000, [&](QUuid lease) {
        granted << "B";
        leases << lease;
    });
    // Frees 2,000,000, so A fits at 3,000,000 and B after it at 3,100,000, both within this one
    // call.
    budget.release(large);
    EXPECT_EQ(granted, QStringList({"A", "B"}));
    EXPECT_EQ(budget.activePixels(), 3'100'000);
    EXPECT_EQ(budget.waiterCount(), 0);
    EXPECT_NE(leases[0], leases[1]);

    // With a second lease held, B would fit alone but may not pass A.
    Budget busy;
    const QUuid first = *busy.acquire(2'000'000);
    ASSERT_TRUE(busy.acquire(1'500'000));
    granted.clear();
    busy.waitForAvailability(3'000'000, [&](QUuid) { granted << "A"; });
    busy.waitForAvailability(100'000, [&](QUuid) { granted << "B"; });
    // Leaves 1,500,000 held. A would need 4,500,000 and stays at the head; B would reach just
    // 1,600,000 but waits behind it.
    busy.release(first);
    EXPECT_TRUE(granted.isEmpty());
    EXPECT_EQ(busy.waiterCount(), 2);
}

TEST(RenderCaptureBudgetTest, UnknownReleasesAndWithdrawalsExamineNothing)
{
    // The budget has room for both waiters throughout.
    Budget budget;
    QStringList granted;
    const QUuid head = budget.waitForAvailability(10, [&](QUuid) { granted << "head"; });
    budget.waitForAvailability(10, [&](QUuid) { granted << "next"; });

    budget.release(QUuid::createUuid());
    budget.release(head); // a waiter's identifier is no lease
    EXPECT_TRUE(granted.isEmpty());

    budget.cancelWaiter(head);
    EXPECT_TRUE(granted.isEmpty()) << "withdrawing the head re-examines nothing";
    EXPECT_EQ(budget.waiterCount(), 1);

    // Neither the unknown releases nor the withdrawal moved the queue, so a genuine lease is taken
    // and given back to set it going.
    const QUuid lease = *budget.acquire(10);
    budget.release(lease);
    EXPECT_EQ(granted, QStringList({"next"}));
    budget.release(lease); // released twice: nothing
    // The one lease left is the one granted to "next"; the second release must not take it away.
    EXPECT_EQ(budget.activeCount(), 1);
}

TEST(RenderCaptureBudgetTest, ReadyReleasingAtOnceLetsTheSameReleaseGoOn)
{
    Budget budget;
    const QUuid a = *budget.acquire(3'000'000);
    ASSERT_TRUE(budget.acquire(1'000'000));
    QStringList granted;
    budget.waitForAvailability(3'000'000, [&](QUuid lease) {
        granted << "A";
        budget.release(lease);
    });
    budget.waitForAvailability(2'000'000, [&](QUuid) { granted << "B"; });
    // Leaves 1,000,000 held, so A fills the budget exactly, in pixels and in leases. B fits just
    // because A's callback gives its lease back: 1,000,000 plus 2,000,000 makes the total below.
    budget.release(a);
    EXPECT_EQ(granted, QStringList({"A", "B"}));
    EXPECT_EQ(budget.activePixels(), 3'000'000);
}

} // namespace
