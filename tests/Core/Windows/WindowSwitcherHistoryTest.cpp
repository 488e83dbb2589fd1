/*
 * Notes activations in a WindowSwitcherHistory and checks how its two lists, most recent first,
 * sort the windows of a switcher. The first test fills the lists through the note calls; the
 * others set them directly and read the resulting order as names. The functions under test are
 * given callables for a window's number and owner, so the plain Window struct below is enough for
 * them.
 */
#include "Core/Windows/WindowSwitcherHistory.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

using namespace Vorazar;

namespace {

// A window of the test: its name is its application's letter and a number ("A1").
struct Window {
    QString name;
    std::optional<std::uint32_t> id;
    // The process number is the letter's character code, so "A1" and "A2" both belong to 65, the
    // same value as the constant A further down. The name must not be empty.
    std::int32_t pid() const { return name.at(0).unicode(); }
};

QStringList names(const QList<Window> &windows)
{
    QStringList list;
    for (const auto &window : windows)
        list << window.name;
    return list;
}

const auto windowID = [](const Window &w) { return w.id; };
const auto ownerOf = [](const Window &w) { return w.pid(); };

TEST(WindowSwitcherHistoryTest, NotesMoveToTheFrontWithinTheirLimits)
{
    WindowSwitcherHistory history;
    for (std::int32_t pid = 1; pid <= 65; ++pid)
        history.noteApplicationActivation(pid);
    ASSERT_EQ(history.applicationOrder.size(), 64);
    EXPECT_EQ(history.applicationOrder.first(), 65);
    EXPECT_EQ(history.applicationOrder.last(), 2); // the least recent one fell out
    // 30 is already listed, so it moves to the front and the size stays at 64.
    history.noteApplicationActivation(30);
    EXPECT_EQ(history.applicationOrder.size(), 64);
    EXPECT_EQ(history.applicationOrder.first(), 30);
    EXPECT_EQ(history.applicationOrder.count(30), 1);

    // 300 numbers into 256 places: 1 to 44 fall out and 45 is the last one left.
    for (std::uint32_t id = 1; id <= 300; ++id)
        history.noteWindowActivation(id);
    ASSERT_EQ(history.windowOrder.size(), 256);
    EXPECT_EQ(history.windowOrder.first(), 300u);
    EXPECT_EQ(history.windowOrder.last(), 45u);
    history.noteWindowActivation(100);
    // A window without a number changes nothing: 100 stays in front.
    history.noteWindowActivation(std::nullopt);
    EXPECT_EQ(history.windowOrder.first(), 100u);
    EXPECT_EQ(history.windowOrder.count(100), 1);
    EXPECT_EQ(history.windowOrder.size(), 256);
}

TEST(WindowSwitcherHistoryTest, OrderedByUse)
{
    WindowSwitcherHistory history;
    const QList<Window> windows{{"A1", 1}, {"B1", 2}, {"C1", std::nullopt}, {"D1", 4}, {"E1", 5}};
    // No history: unchanged.
    EXPECT_EQ(names(history.orderedByUse(windows, windowID, false)), names(windows));

    // 9 belongs to no window and is passed over. 5 and 2 lead in this order, and the unranked A1,
    // C1 and D1 follow in the order they came in.
    history.windowOrder = {5, 2, 9};
    EXPECT_EQ(names(history.orderedByUse(windows, windowID, false)), (QStringList{"E1", "B1", "A1", "C1", "D1"}));
    // The first item stays first even though it was never used.
    EXPECT_EQ(names(history.orderedByUse(windows, windowID, true)), (QStringList{"A1", "E1", "B1", "C1", "D1"}));
    // One item is returned as it is.
    EXPECT_EQ(names(history.orderedByUse(QList<Window>{{"C1", 3}}, windowID, true)), (QStringList{"C1"}));
}

TEST(WindowSwitcherHistoryTest, OrderedWindows)
{
    struct Case {
        const char *name;
        QList<Window> windows;
        QList<std::uint32_t> windowOrder;
        QList<std::int32_t> applicationOrder;
        QStringList expected;
    };
    const std::int32_t A = 'A', B = 'B', C = 'C';
    // In the second case A1 stays, C1 and B2 follow as the most recent windows of C and B, then
    // A2. B1 comes last because its number 3 is not in the window order.
    const Case cases[] = {
        {"first stays, then the other application's most recent window, then the rest",
         {{"A1", 1}, {"A2", 2}, {"B1", 3}},
         {3, 2, 1},
         {B, A},
         {"A1", "B1", "A2"}},
        {"applications by recency, each by its most recent window",
         {{"A1", 1}, {"B1", 3}, {"B2", 4}, {"C1", 5}, {"A2", 2}},
         {4, 2, 5},
         {C, B, A},
         {"A1", "C1", "B2", "A2", "B1"}},
        {"applications without history follow in order of first occurrence",
         {{"A1", 1}, {"C1", 5}, {"B1", 3}, {"C2", 6}},
         {},
         {},
         {"A1", "C1", "B1", "C2"}},
        {"history entries without windows are skipped",
         {{"A1", 1}, {"B1", 3}, {"C1", 5}},
         {},
         {'Z', C, 'Y'},
         {"A1", "C1", "B1"}},
        {"windows without numbers keep their place among the unranked",
         {{"A1", std::nullopt}, {"A2", std::nullopt}, {"B1", std::nullopt}},
         {7},
         {B},
         {"A1", "B1", "A2"}},
        {"one window", {{"A1", 1}}, {1}, {A}, {"A1"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The history takes the applications first, while Case lists the windows first.
        WindowSwitcherHistory history{c.applicationOrder, c.windowOrder};
        EXPECT_EQ(names(history.orderedWindows(c.windows, ownerOf, windowID)), c.expected);
    }
}

} // namespace
