/*
 * Exercises the pool's bookkeeping with a plain struct in place of a real panel, so neither
 * windows nor a scheduler are needed. Idle panels are kept alive by the pool under a display and
 * role, up to a capacity set by the role. Loans are only watched, so a panel that its borrower
 * frees stops counting as lent without being recycled.
 */
#include "Core/Overlays/WindowProxyStagePool.h"

#include <gtest/gtest.h>

using namespace Vorazar;

namespace {

struct Panel {
    int id = 0;
};
using Pool = WindowProxyStagePool<Panel>;
using PoolKey = Pool::Key;
using Role = WindowProxyStageRole;

// Ids start at 1 and follow the order of recycling, so a panel's id tells how recently it came
// back.
std::vector<std::shared_ptr<Panel>> makePanels(int count)
{
    std::vector<std::shared_ptr<Panel>> panels;
    for (int i = 1; i <= count; ++i)
        panels.push_back(std::make_shared<Panel>(Panel{i}));
    return panels;
}

TEST(WindowProxyStagePool, KeepsTheNewestIdlePanelsUpToTheRolesCapacity)
{
    struct Case {
        Role role;
        int recycled;
        std::size_t kept;
        int takenFirst;
    };
    // A visual slot keeps 1 idle panel and a shield slot 4. Of six recycled shields, 3 to 6 remain
    // and take() returns 6; two shields fit, so both stay and 2 comes first.
    const Case cases[] = {
        {Role::visual, 3, 1, 3},
        {Role::inputShield, 6, 4, 6},
        {Role::inputShield, 2, 2, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(toString(c.role).toStdString() + " x" + std::to_string(c.recycled));
        Pool pool;
        std::vector<std::weak_ptr<Panel>> weak;
        {
            // The block ends the test's strong references, so afterwards a weak pointer is alive
            // only if the pool still holds its panel.
            const auto panels = makePanels(c.recycled);
            for (const auto &panel : panels) {
                pool.lend(panel, 5, c.role);
                pool.recycle(panel, 5, c.role);
                weak.push_back(panel);
            }
        }
        EXPECT_EQ(pool.idleCount({5, c.role}), c.kept);
        // The front panel is the oldest and so the first to be evicted. It must be gone when 6
        // were recycled and 4 kept, but alive when 2 of 2 were kept.
        EXPECT_TRUE(weak.front().expired() == (std::size_t(c.recycled) > c.kept)) << "evicted panels are released";
        EXPECT_FALSE(pool.hasLentPanels());

        const auto taken = pool.take(5, c.role);
        ASSERT_TRUE(taken);
        EXPECT_EQ(taken->id, c.takenFirst) << "the most recently recycled first";
        EXPECT_TRUE(pool.hasLentPanels());
        EXPECT_EQ(pool.idleCount({5, c.role}), c.kept - 1);
        EXPECT_FALSE(pool.take(6, c.role)) << "another display has none";
    }
}

TEST(WindowProxyStagePool, RecyclingAnIdlePanelAddsNothingButEndsItsLoan)
{
    Pool pool;
    const auto panel = std::make_shared<Panel>();
    pool.recycle(panel, 1, Role::inputShield);
    // Lends a panel that is already idle in the pool, so the next recycle meets a duplicate: the
    // loan ends, but the idle count stays at 1.
    pool.lend(panel, 1, Role::inputShield);
    EXPECT_TRUE(pool.hasLentPanels());
    pool.recycle(panel, 1, Role::inputShield);
    EXPECT_EQ(pool.idleCount({1, Role::inputShield}), 1u);
    EXPECT_FALSE(pool.hasLentPanels());
}

TEST(WindowProxyStagePool, ShortfallCountsIdleAndLiveLentPanelsInTheOrderGiven)
{
    Pool pool;
    EXPECT_EQ(pool.shortfall({2, 1}),
              (QList<PoolKey>{{2, Role::visual}, {2, Role::inputShield}, {1, Role::visual}, {1, Role::inputShield}}));

    const auto idle = std::make_shared<Panel>();
    pool.recycle(idle, 1, Role::visual);
    auto lent = std::make_shared<Panel>();
    pool.lend(lent, 2, Role::inputShield);
    // Of the four keys, {1, visual} is covered by the idle panel and {2, inputShield} by the loan,
    // which leaves two.
    EXPECT_EQ(pool.shortfall({2, 1}), (QList<PoolKey>{{2, Role::visual}, {1, Role::inputShield}}));

    lent.reset(); // freed without being recycled
    EXPECT_FALSE(pool.hasLentPanels());
    EXPECT_EQ(pool.shortfall({2}), (QList<PoolKey>{{2, Role::visual}, {2, Role::inputShield}}));
    // The temporary panel dies with this statement, but its record remains until a later loan. The
    // count of 1 is that record; without pruning, the earlier dead one would make it 2.
    pool.lend(std::make_shared<Panel>(), 3, Role::visual);
    EXPECT_EQ(pool.lentRecordCount(), 1u) << "the dead record is pruned at the next loan";
}

TEST(WindowProxyStagePool, RemoveAllDropsIdlePanelsAndKeepsLoans)
{
    Pool pool;
    const auto lent = std::make_shared<Panel>();
    pool.lend(lent, 1, Role::visual);
    pool.recycle(std::make_shared<Panel>(), 1, Role::inputShield);
    pool.removeAll();
    EXPECT_EQ(pool.idleCount({1, Role::inputShield}), 0u);
    EXPECT_TRUE(pool.hasLentPanels());
}

} // namespace
