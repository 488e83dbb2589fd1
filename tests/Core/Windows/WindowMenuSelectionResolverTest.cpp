/*
 * Checks, on plain in-memory values, how a window's title is scored against menu item titles and
 * which item is then chosen. The score tests fix the bands that matchScore hands out, and the
 * selection tests build on those numbers: bestMatch and bestCandidate take the highest score and
 * answer nothing on a tie. The command tests cover the set of titles that bestMatch is given so
 * that commands are left out. No state passes between the tests, so they can run in any order.
 */
#include "Core/Windows/WindowMenuSelectionResolver.h"

#include <gtest/gtest.h>

#include <QHash>

using namespace Vorazar;
namespace Resolver = WindowMenuSelectionResolver;

namespace {

// Fills the snapshot by position, so a change in the order of its fields must be followed here.
// The path holds child indices from the top down; an item inside a submenu adds two of them, one
// for the submenu and one for the item, as {0, 0, 0, 0} does below {0, 0}.
WindowMenuItemSnapshot item(const QString &title, QList<int> path, bool enabled = true, bool opensSubmenu = false)
{
    return {title, std::move(path), enabled, std::nullopt, opensSubmenu};
}

// Reduces a match to its title, so that a failed comparison prints text and no match stays
// distinct from an empty title. Two items with the same title cannot be told apart this way.
std::optional<QString> chosenTitle(const std::optional<WindowMenuItemSnapshot> &match)
{
    return match ? std::optional(match->title) : std::nullopt;
}

TEST(WindowMenuSelectionResolverTest, MatchScores)
{
    const QString longTitle = QStringLiteral("Quarterly report for the northern region.txt"); // 44 characters
    struct Case {
        QString target;
        QString candidate;
        std::optional<int> score;
    };
    // The base tells the kind of match and the added number is the count of matching characters.
    // "Report" opens "Report 2024" with 6 characters, giving 600 + 6; "Hello World" inside "My
    // Hello World" gives 450 + 11; "World" inside "Hello World" gives 400 + 5. The ends are
    // trimmed before counting, which is why "Hello " yields 605 and not 606. The cap of 99 keeps a
    // truncated match at 899 or less, below the 900 for titles that differ in case alone.
    const Case cases[] = {
        {"Report.txt", "Report.txt", 1000},
        {"  Report.txt\n", "Report.txt ", 1000},
        {"Report.txt", "report.TXT", 900},
        // 21 characters, the mark, the last 9: 800 + 30.
        {longTitle, longTitle.left(21) + QStringLiteral("\u2026") + longTitle.right(9), 830},
        {longTitle, longTitle.left(21) + QStringLiteral("...") + longTitle.right(9), 830},
        // Prefix and suffix of 99 characters or more count as 99.
        {QString(60, 'a') + QString(60, 'b'), QString(60, 'a') + QStringLiteral("\u2026") + QString(60, 'b'), 899},
        // Only a suffix, 3 characters: enough on its own.
        {"Something.txt", "\u2026txt", 803},
        // Two characters alone mean nothing; one on each side does.
        {"Something.txt", "So\u2026", std::nullopt},
        {"Something.txt", "S\u2026t", 802},
        // The window's title is the truncated one.
        {"Quarterly\u2026final", "Quarterly report final", 750 + 14},
        // The mark twice is no truncation.
        {"alpha\u2026beta\u2026gamma", "alpha one beta two gamma", std::nullopt},
        // A 6-character item with which the 11-character title begins; an item that begins with it.
        {"Report 2024", "Report", 606},
        {"Report 2024", "Report 2024 (copy)", 511},
        {"Hello World", "Hello ", 605},
        {"Hello World", "My Hello World", 461},
        {"Hello World", "World", 405},
        // Two characters match only exactly, ignoring case, or around a mark.
        {"Hi there", "Hi", std::nullopt},
        {"Hi", "Hi", 1000},
        {"Hi", "hI", 900},
        {"ab", "abc", std::nullopt},
        {"", "Report", std::nullopt},
        {"Report", "  ", std::nullopt},
        // A command never scores, whatever the title.
        {"Minimize", "Minimize", std::nullopt},
        {"Bring All to Front", "Bring All to Front", std::nullopt},
        {"Report", "Nothing alike", std::nullopt},
    };
    for (const Case &c : cases) {
        // Names the pair in a failure message, since the cases share one expectation line.
        SCOPED_TRACE((c.target + QStringLiteral(" / ") + c.candidate).toStdString());
        EXPECT_EQ(Resolver::matchScore(c.target, c.candidate), c.score);
    }
}

TEST(WindowMenuSelectionResolverTest, CharacterCountsAreUserPerceived)
{
    // "é" as e + combining accent is one character: "Café " begins the title.
    const QString cafe = QStringLiteral("Cafe\u0301 ");
    // The shared beginning is 4 characters for the accented word, a space and 4 for "menu", so 600
    // + 9. Counting QString's UTF-16 units would give 610, because the accent is a unit of its
    // own.
    EXPECT_EQ(Resolver::matchScore(cafe + QStringLiteral("menu card"), cafe + QStringLiteral("menu")), 609);
}

TEST(WindowMenuSelectionResolverTest, RecognisesWindowMenusAndCommands)
{
    // The sizes guard both tables: an entry added, removed or made equal to another changes the
    // count, and the number here must change with it.
    EXPECT_EQ(Resolver::windowMenuTitles().size(), 46);
    EXPECT_EQ(Resolver::englishCommandTitles().size(), 44);
    for (const QString title : {"Window", " FENÊTRE ", "Fenster", "ウインドウ", "окно", "Cửa sổ"})
        EXPECT_TRUE(Resolver::isWindowMenuTitle(title)) << title.toStdString();
    // The whole title has to match, so a longer word that begins with "Window" is refused, and so
    // is an empty title.
    for (const QString title : {"View", "Windowing", ""})
        EXPECT_FALSE(Resolver::isWindowMenuTitle(title)) << title.toStdString();
    EXPECT_TRUE(Resolver::isStandardCommand(QStringLiteral(" Move & Resize ")));
    EXPECT_TRUE(Resolver::isStandardCommand(QStringLiteral("Tile Window to Left of Screen")));
    EXPECT_FALSE(Resolver::isStandardCommand(QStringLiteral("Report.txt")));
}

TEST(WindowMenuSelectionResolverTest, CommandKeysAndTranslations)
{
    // menuKey turns a lower-case title into the capitalised form under which translations are
    // looked up. Small words such as "to" and "of" stay lower case inside the title, and runs of
    // spaces shrink to one.
    EXPECT_EQ(Resolver::menuKey(QStringLiteral("bring all to front")), QStringLiteral("Bring All to Front"));
    EXPECT_EQ(Resolver::menuKey(QStringLiteral("move & resize")), QStringLiteral("Move & Resize"));
    EXPECT_EQ(Resolver::menuKey(QStringLiteral("tile window to left of screen")),
              QStringLiteral("Tile Window to Left of Screen"));
    EXPECT_EQ(Resolver::menuKey(QStringLiteral("  minimize  all ")), QStringLiteral("Minimize All"));

    const QHash<QString, QString> german{
        {QStringLiteral("Minimize"), QStringLiteral(" Im Dock ablegen ")},
        {QStringLiteral("Bring All to Front"), QStringLiteral("Alle nach vorne bringen")}};
    // The callback receives the capitalised key, and its answer is trimmed and lower-cased before
    // it enters the set. The English titles stay in as well: 44 of them plus 2 German ones make
    // the 46 expected below.
    const QSet<QString> titles = Resolver::commandTitles([&](const QString &key) { return german.value(key, key); });
    EXPECT_TRUE(titles.contains(QStringLiteral("im dock ablegen")));
    EXPECT_TRUE(titles.contains(QStringLiteral("alle nach vorne bringen")));
    // Keys the table lacks come back as themselves and add nothing new.
    EXPECT_EQ(titles.size(), 46);
    // This holds as long as standardCommandTitles finds no translation where the test runs; with
    // translated titles the set would be larger than the English one.
    EXPECT_EQ(Resolver::standardCommandTitles(), Resolver::englishCommandTitles());
}

TEST(WindowMenuSelectionResolverTest, BestMatchInTheWindowMenu)
{
    const QSet<QString> commands = Resolver::standardCommandTitles();
    const QString target = QStringLiteral("Report.txt");
    struct Case {
        const char *name;
        QList<WindowMenuItemSnapshot> items;
        std::optional<QString> chosen;
    };
    // With the target "Report.txt", the items "Rep", "Report" and "report.txt" score 603, 606 and
    // 900. In the tie case the two 606 cancel each other until the 1000 arrives, so a tie must be
    // remembered per score and not end the search. A disabled item is skipped before it can set
    // the best score, which lets 606 win over a disabled 1000. In the submenu case the exact title
    // loses because its path begins with the path of a command.
    const Case cases[] = {
        {"the highest score wins",
         {item("Rep", {0, 0}), item("Report.txt", {0, 1}), item("report.txt", {0, 2})},
         "Report.txt"},
        {"two windows titled alike: nothing", {item("Report.txt", {0, 0}), item("Report.txt", {0, 1})}, std::nullopt},
        {"a later higher score clears the tie",
         {item("Report", {0, 0}), item("Report", {0, 1}), item("Report.txt", {0, 2})},
         "Report.txt"},
        {"a disabled best item is passed over", {item("Report.txt", {0, 0}, false), item("Report", {0, 1})}, "Report"},
        {"nothing in a command's submenu",
         {item("Move & Resize", {0, 0}, true, true), item("Report.txt", {0, 0, 0, 0}), item("Report", {0, 1})},
         "Report"},
        {"fuzzy matches count in the Window menu", {item("Report.txt - Draft", {0, 0})}, "Report.txt - Draft"},
        {"no item scores", {item("Minimize", {0, 0}), item("Other", {0, 1})}, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(chosenTitle(Resolver::bestMatch(target, c.items, commands)), c.chosen);
    }
}

TEST(WindowMenuSelectionResolverTest, OutsideTheWindowMenuOnlyTheWindowsOwnTitleQualifies)
{
    const QSet<QString> commands = Resolver::standardCommandTitles();
    const auto outside = Resolver::MenuScope::otherMenu;
    // A document titled like a command of another menu must not run it.
    EXPECT_EQ(chosenTitle(Resolver::bestMatch(QStringLiteral("Delete All"),
                                              {item("Delete", {0, 0}), item("Delete All Messages", {0, 1})}, commands,
                                              outside)),
              std::nullopt);
    EXPECT_EQ(
        chosenTitle(Resolver::bestMatch(QStringLiteral("Report.txt"),
                                        {item("report.txt", {0, 0}), item("Report.txt", {0, 1})}, commands, outside)),
        QStringLiteral("Report.txt"));
    EXPECT_EQ(chosenTitle(Resolver::bestMatch(QStringLiteral("Quarterly report.txt"),
                                              {item("Quarterly\u2026.txt", {0, 0}), item("Quarterly", {0, 1})},
                                              commands, outside)),
              QStringLiteral("Quarterly\u2026.txt"));
    // An item that opens a submenu is never pressed there, even with the exact title.
    EXPECT_EQ(chosenTitle(Resolver::bestMatch(QStringLiteral("Recent"), {item("Recent", {0, 0}, true, true)}, commands,
                                              outside)),
              std::nullopt);
    // The accepted scores are not one range upwards from a limit: 750 and 830 stand for truncated
    // titles and pass, while the higher 900, a difference in case, does not.
    EXPECT_TRUE(Resolver::isExactTitleScore(1000));
    EXPECT_TRUE(Resolver::isExactTitleScore(830));
    EXPECT_TRUE(Resolver::isExactTitleScore(750));
    EXPECT_FALSE(Resolver::isExactTitleScore(900));
    EXPECT_FALSE(Resolver::isExactTitleScore(699));
}

TEST(WindowMenuSelectionResolverTest, BestCandidate)
{
    struct Window {
        int id;
        QString title;
    };
    // bestCandidate works on any element type and gets the title through this function, so windows
    // need no conversion to menu snapshots.
    auto title = [](const Window &window) { return window.title; };
    const auto best =
        Resolver::bestCandidate(QStringLiteral("Notes"), QList<Window>{{1, "Notes (old)"}, {2, "notes"}}, title);
    // Stops the test when nothing was found, as the next line reads through the result.
    ASSERT_TRUE(best);
    EXPECT_EQ(best->id, 2);
    // Both titles begin with "Notes" and score 505, so neither is chosen.
    EXPECT_FALSE(
        Resolver::bestCandidate(QStringLiteral("Notes"), QList<Window>{{1, "Notes 1"}, {2, "Notes 2"}}, title));
    EXPECT_FALSE(Resolver::bestCandidate(QStringLiteral("Notes"), QList<Window>{}, title));
}

} // namespace
