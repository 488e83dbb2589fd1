/*
 * Pins down how raw window-server records become CGWindowListEntry values and how those entries
 * are filtered and searched. A record goes through parse, which rejects it when a required field
 * is absent and fills in defaults for the optional ones. The list readers run against a simulated
 * desktop, while the search by number and owner gets a scripted lookup, so that the queries it
 * makes can be checked along with its answer. The last test covers the policy that accepts an
 * entry for one owner's process.
 */
#include "Core/Windows/Inventory/CGWindowListEntry.h"

#include "Platform/Sim/SimDesktop.h"
#include "Platform/WindowServer.h"

#include <gtest/gtest.h>

using namespace Vorazar;
namespace Option = Platform::WindowListOption;

namespace {

// The valid record the parse cases start from; a case changes at most one field of it, so a wrong
// result points to that field.
Platform::WindowServerWindow complete()
{
    return {.number = 42,
            .ownerProcessIdentifier = 501,
            .ownerName = QStringLiteral("Editor"),
            .name = QStringLiteral("Doc"),
            .bounds = Rect(10, 20, 300, 200),
            .isOnScreen = true,
            .alpha = 0.5,
            .layer = 0};
}

TEST(CGWindowListEntryTest, ParsesRequiredAndOptionalFields)
{
    struct Case {
        const char *name;
        std::function<void(Platform::WindowServerWindow &)> change;
        std::optional<CGWindowListEntry> expected;
    };
    // What parse must make of complete(). The owner's name is set in the record but is not among
    // the values expected here.
    const CGWindowListEntry full{42, 501, QStringLiteral("Doc"), Rect(10, 20, 300, 200), true, 0.5, 0};
    // Edits a copy of full, so one case's expectation cannot leak into another's.
    auto with = [&](auto edit) {
        CGWindowListEntry entry = full;
        edit(entry);
        return std::optional(entry);
    };
    // Number, owner, bounds and layer are required and give nullopt when absent. A missing title
    // reads as empty, a missing on-screen flag as false and a missing alpha as 1. The wide number
    // is 2^32 + 7, whose low 32 bits are 7.
    const Case cases[] = {
        {"complete", [](auto &) {}, full},
        {"no number", [](auto &w) { w.number.reset(); }, std::nullopt},
        {"no owner", [](auto &w) { w.ownerProcessIdentifier.reset(); }, std::nullopt},
        {"no bounds", [](auto &w) { w.bounds.reset(); }, std::nullopt},
        {"no layer", [](auto &w) { w.layer.reset(); }, std::nullopt},
        {"no title", [](auto &w) { w.name.reset(); }, with([](auto &e) { e.title.clear(); })},
        {"no on-screen flag", [](auto &w) { w.isOnScreen.reset(); }, with([](auto &e) { e.isOnScreen = false; })},
        {"no alpha", [](auto &w) { w.alpha.reset(); }, with([](auto &e) { e.alpha = 1.0; })},
        // Numbers are read at the width the system stores them.
        {"wide number", [](auto &w) { w.number = (std::int64_t(1) << 32) + 7; }, with([](auto &e) { e.id = 7; })},
        {"negative layer", [](auto &w) { w.layer = -20; }, with([](auto &e) { e.layer = -20; })},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Platform::WindowServerWindow window = complete();
        c.change(window);
        EXPECT_EQ(CGWindowListEntry::parse(window), c.expected);
    }
}

TEST(CGWindowListEntryTest, ApplicationLayerIsEveryLayerFromZeroUp)
{
    CGWindowListEntry entry;
    // Zero is the boundary and belongs to the application layers; -1 is the first value outside.
    for (const auto &[layer, application] : {std::pair{0, true}, {3, true}, {25, true}, {-1, false}}) {
        entry.layer = layer;
        EXPECT_EQ(entry.isApplicationLayer(), application) << layer;
    }
}

TEST(CGWindowListEntryTest, ReadsTheWindowServerList)
{
    SimDesktop desktop;
    auto &app = desktop.addApplication(QStringLiteral("com.example.editor"));
    // Windows are added back to front, so the expected lists below run the other way: the window
    // added last comes first.
    auto &back = app.addWindow({.title = QStringLiteral("Back")});
    auto &panel = app.addWindow({.title = QStringLiteral("Panel"), .layer = -1});
    auto &front = app.addWindow({.title = QStringLiteral("Front")});
    Platform::WindowServer &server = desktop.windowServer();

    const auto ids = [](const QList<CGWindowListEntry> &entries) {
        QList<std::uint32_t> list;
        for (const auto &entry : entries)
            list << entry.id;
        return list;
    };
    // copy applies no layer rule, so the panel on layer -1 is listed here and gone from
    // applicationWindows below.
    EXPECT_EQ(ids(CGWindowListEntry::copy(server, Option::all, 0)),
              (QList<std::uint32_t>{front.windowNumber(), panel.windowNumber(), back.windowNumber()}));
    EXPECT_EQ(ids(CGWindowListEntry::applicationWindows(server, Option::all, 0)),
              (QList<std::uint32_t>{front.windowNumber(), back.windowNumber()}));
    EXPECT_EQ(CGWindowListEntry::windowIDs(server, Option::includingWindow, back.windowNumber()),
              QList<std::uint32_t>{back.windowNumber()});
    // Records without a number are skipped; nothing else is looked at.
    EXPECT_EQ(CGWindowListEntry::windowIDs({{.number = 5}, {.name = QStringLiteral("x")}, {.number = 6}}),
              (QList<std::uint32_t>{5, 6}));

    // A list that cannot be had is returned as an empty one, not as an error.
    desktop.setWindowListAvailable(false);
    EXPECT_TRUE(CGWindowListEntry::copy(server, Option::all, 0).isEmpty());
}

TEST(CGWindowListEntryTest, FindsAWindowByNumberAndOwner)
{
    const CGWindowListEntry mine{7, 501, {}, Rect(0, 0, 100, 100), true, 1, 0};
    const CGWindowListEntry theirs{7, 777, {}, Rect(0, 0, 100, 100), true, 1, 0};
    QList<std::pair<std::uint32_t, std::uint32_t>> asked;
    // Builds a scripted window list that logs its queries: the includingWindow option is answered
    // with the first list, other options with the second. The lists are captured by value because
    // these parameters are gone by the time the returned callable runs; asked is shared, so the
    // test can inspect and clear it.
    auto lookup = [&](QList<CGWindowListEntry> including, QList<CGWindowListEntry> all) {
        return [&asked, including, all](std::uint32_t options, std::uint32_t relative) {
            asked << std::pair{options, relative};
            return options == Option::includingWindow ? including : all;
        };
    };

    EXPECT_EQ(CGWindowListEntry::window(7, 501, lookup({mine}, {})), mine);
    EXPECT_EQ(asked, (QList<std::pair<std::uint32_t, std::uint32_t>>{{Option::includingWindow, 7}}));

    // The right number with another owner decides: nothing, and the full list is not asked.
    asked.clear();
    EXPECT_EQ(CGWindowListEntry::window(7, 501, lookup({theirs}, {mine})), std::nullopt);
    EXPECT_EQ(asked.size(), 1);

    // Not in the first list: the full list, number and owner both.
    asked.clear();
    EXPECT_EQ(CGWindowListEntry::window(7, 501, lookup({}, {theirs, mine})), mine);
    EXPECT_EQ(asked, (QList<std::pair<std::uint32_t, std::uint32_t>>{{Option::includingWindow, 7}, {Option::all, 0}}));
    // In the full list, too, a matching number is not enough without the matching owner.
    EXPECT_EQ(CGWindowListEntry::window(7, 501, lookup({}, {theirs})), std::nullopt);
}

TEST(WindowExactIdentityPolicyTest, AcceptsTheOwnersApplicationWindowOnly)
{
    // Layer 3 rather than 0 shows that a raised application window is accepted as well.
    const CGWindowListEntry entry{7, 501, {}, Rect(0, 0, 100, 100), true, 1, 3};
    EXPECT_TRUE(WindowExactIdentityPolicy::accepts(entry, 501));
    EXPECT_FALSE(WindowExactIdentityPolicy::accepts(entry, 502));
    // No entry is a refusal, so the result of a failed search can be passed in unchecked.
    EXPECT_FALSE(WindowExactIdentityPolicy::accepts(std::nullopt, 501));
    CGWindowListEntry desktopElement = entry;
    desktopElement.layer = -1;
    EXPECT_FALSE(WindowExactIdentityPolicy::accepts(desktopElement, 501));
}

} // namespace
