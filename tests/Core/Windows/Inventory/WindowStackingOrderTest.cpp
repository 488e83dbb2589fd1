/*
 * Checks the ordering rules used to put windows front to back: arranging items by a list of
 * on-screen numbers, sorting indices by a rank table, and reducing window owners to a list of
 * distinct processes. In the first two, entries without a known position go last in their input
 * order, so no input is dropped and the result is repeatable.
 */
#include "Core/Windows/Inventory/WindowStackingOrder.h"

#include <gtest/gtest.h>

#include <QString>

using namespace Vorazar;

namespace {

struct Item {
    std::uint32_t number;
    QString name;
    bool operator==(const Item &) const = default;
};

// Comparing names rather than numbers shows the order among items that share a number.
QStringList names(const QList<Item> &items)
{
    QStringList list;
    for (const auto &item : items)
        list << item.name;
    return list;
}

TEST(WindowStackingOrderTest, FrontToBack)
{
    // The function under test knows nothing of Item and reads its number through this callable.
    const auto id = [](const Item &item) { return item.number; };
    struct Case {
        const char *name;
        QList<Item> items;
        QList<std::uint32_t> onScreen;
        QStringList expected;
    };
    // In the second case 7 comes first, then both items numbered 3 in input order, giving b, a, c;
    // the repeated 7 must not emit b again. An on-screen number without an item, such as 9, leaves
    // no gap.
    const Case cases[] = {
        {"on screen first, others in input order", {{3, "a"}, {5, "b"}, {7, "c"}}, {7, 3}, {"c", "a", "b"}},
        {"a number listed twice counts once; items sharing a number stay together",
         {{3, "a"}, {7, "b"}, {3, "c"}},
         {7, 3, 7},
         {"b", "a", "c"}},
        {"numbers on screen without items are skipped", {{1, "a"}, {2, "b"}}, {9, 2}, {"b", "a"}},
        {"empty on-screen list keeps the order", {{3, "a"}, {5, "b"}}, {}, {"a", "b"}},
        {"one item stays", {{3, "a"}}, {4}, {"a"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(names(WindowStackingOrder::frontToBack(c.items, id, c.onScreen)), c.expected);
    }
}

TEST(WindowStackingOrderTest, IndicesSortedByRank)
{
    // The result holds positions in this list, not window numbers: 4 has rank 0 and sits at index
    // 2, so 2 comes first.
    const QList<std::optional<std::uint32_t>> ids{std::nullopt, 9u, 4u};
    const QHash<std::uint32_t, qsizetype> rank{{4u, 0}, {9u, 1}};
    EXPECT_EQ(WindowStackingOrder::indicesSortedByRank(ids, rank), (QList<qsizetype>{2, 1, 0}));

    // Unranked and missing keys keep their input order after the ranked ones; equal ranks too.
    const QList<std::optional<std::uint32_t>> mixed{7u, std::nullopt, 5u, 6u, 8u};
    // 8 has the lowest rank, so index 4 leads. 5 and 6 tie at 3 and stay as 2, 3; then come the
    // unranked 7 at index 0 and the missing key at 1.
    const QHash<std::uint32_t, qsizetype> ties{{5u, 3}, {6u, 3}, {8u, 1}};
    EXPECT_EQ(WindowStackingOrder::indicesSortedByRank(mixed, ties), (QList<qsizetype>{4, 2, 3, 0, 1}));
}

TEST(WindowStackingOrderTest, UniqueOnScreenProcessIdentifiers)
{
    // The two lists are parallel: entry i of onScreen belongs to pids[i].
    const QList<std::int32_t> pids{10, 20, 10, 30, 40, 20};
    const QList<bool> onScreen{true, false, true, true, true, true};
    // 20 is off screen at index 1 but counts at index 5. The second 10 is a repeat, 30 is the
    // excluded process and 40 is not among the permitted ones, which leaves 10, 20.
    EXPECT_EQ(WindowStackingOrder::uniqueOnScreenProcessIdentifiers(pids, onScreen, 30, {10, 20, 30}),
              (QList<std::int32_t>{10, 20}));
    EXPECT_EQ(WindowStackingOrder::uniqueOnScreenProcessIdentifiers(pids, onScreen, std::nullopt, {10, 20, 30, 40}),
              (QList<std::int32_t>{10, 30, 40, 20}));
    // An empty permitted set lets nothing through; it does not mean "no restriction".
    EXPECT_TRUE(WindowStackingOrder::uniqueOnScreenProcessIdentifiers(pids, onScreen, 30, {}).isEmpty());
    // With five flags for six processes the lists can't be paired, so the answer is empty rather
    // than a result from the part that overlaps.
    EXPECT_TRUE(WindowStackingOrder::uniqueOnScreenProcessIdentifiers(pids, onScreen.mid(1), 30, {10}).isEmpty());
}

} // namespace
