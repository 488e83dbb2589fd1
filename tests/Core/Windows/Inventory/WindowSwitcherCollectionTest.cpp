/*
 * Checks the list handling behind a window switcher: merging a fresh set of identifiers into the
 * one shown, keeping a selection across that change, moving the focused entry to the front, and
 * choosing where a backwards switch begins. The functions are called with plain values and keep no
 * state between the calls.
 */
#include "Core/Windows/Inventory/WindowSwitcherCollection.h"

#include <gtest/gtest.h>

using namespace Vorazar;

TEST(WindowSwitcherCollectionTest, ReconciledIDs)
{
    const QList<QString> existing{"a", "b", "c"};
    const QList<QString> current{"c", "d", "a"};
    // With true, survivors keep their old order and newcomers follow: b is gone, a and c stay, d
    // is appended. With false the current order wins.
    EXPECT_EQ(WindowSwitcherCollection::reconciledIDs(existing, current, true), (QList<QString>{"a", "c", "d"}));
    EXPECT_EQ(WindowSwitcherCollection::reconciledIDs(existing, current, false), current);
    // Repeats are dropped from either input, and in both modes, so each identifier appears once in
    // the result.
    EXPECT_EQ(WindowSwitcherCollection::reconciledIDs({"a", "a", "b"}, {"b", "a", "b", "e", "e"}, true),
              (QList<QString>{"a", "b", "e"}));
    EXPECT_EQ(WindowSwitcherCollection::reconciledIDs({}, {"x", "x"}, false), (QList<QString>{"x"}));
}

TEST(WindowSwitcherCollectionTest, SelectionIndex)
{
    const QList<QString> ids{"a", "b", "c"};
    EXPECT_EQ(WindowSwitcherCollection::selectionIndex(QString("b"), 0, ids), 1);
    // The preferred one vanished: the previous index, clamped to the new length.
    EXPECT_EQ(WindowSwitcherCollection::selectionIndex(QString("z"), 7, ids), 2);
    // A negative previous index is clamped up to 0. An empty list gives 0 too, which is then no
    // valid position, so a caller must check for emptiness before using it.
    EXPECT_EQ(WindowSwitcherCollection::selectionIndex(std::nullopt, -3, ids), 0);
    EXPECT_EQ(WindowSwitcherCollection::selectionIndex(QString("a"), 5, {}), 0);
}

TEST(WindowSwitcherCollectionTest, MovingFocusedElementFirst)
{
    const QList<int> items{10, 20, 30, 40};
    EXPECT_EQ(WindowSwitcherCollection::movingFocusedElementFirst(items, 2), (QList<int>{30, 10, 20, 40}));
    // No index, an index already in front, a negative one and one just past the end (4 of 4 items)
    // all leave the list as it was.
    for (const std::optional<qsizetype> index : {std::optional<qsizetype>{}, std::optional<qsizetype>{0},
                                                 std::optional<qsizetype>{-1}, std::optional<qsizetype>{4}})
        EXPECT_EQ(WindowSwitcherCollection::movingFocusedElementFirst(items, index), items);
}

TEST(WindowSwitcherCollectionTest, ReverseInitialSelectionIndex)
{
    struct Case {
        QList<std::int32_t> owners;
        qsizetype expected;
    };
    // The values fit the number of entries that share the first entry's owner, capped at the last
    // index: {1, 2, 3, 1} has two, giving 2, while {1, 1, 1} has three, capped to 2. An empty list
    // gives 0.
    const Case cases[] = {
        {{}, 0}, {{1, 2, 3, 1}, 2}, {{1, 1, 1}, 2}, {{1, 2}, 1}, {{1, 2, 2, 3}, 1}, {{5}, 0},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(WindowSwitcherCollection::reverseInitialSelectionIndex(c.owners), c.expected);
        EXPECT_EQ(WindowSwitcherCollection::reverseInitialSelectionIndex(c.owners, [](std::int32_t p) { return p; }),
                  c.expected);
    }
}
