/*
 * Checks how the catalog of combinations claimed by the system is built and used. Loading starts
 * from built-in defaults, which stored entries replace or remove; if the system can report the hot
 * keys in force, that report decides instead. Menu key equivalents from the global and the
 * application's own domain are added, each marked as reserving its combination or not. The
 * resulting list feeds the recording policy and the search for conflicts with window actions. A
 * fixture supplies the stored domains, the query and the layout from memory, so a test sets these
 * up first and then calls load().
 */
#include "Features/Shortcuts/ShortcutRecordingPolicy.h"
#include "Features/Shortcuts/SystemShortcutCatalog.h"
#include "Platform/HotKeys.h"
#include "Platform/Sim/SimKeyboardLayout.h"
#include "Platform/Sim/SimSymbolicHotKeys.h"
#include "Shared/InMemoryUserDefaults.h"

#include <gtest/gtest.h>

using namespace Vorazar;
using Platform::SymbolicHotKeyInForce;

namespace {

namespace Flag = ModifierFlag;
// These names are for the bits of a stored binding. Hot keys in force use the separate HotKey set,
// which loading has to translate.
constexpr std::uint64_t shift = Flag::shift, control = Flag::control, option = Flag::option, command = Flag::command;
namespace HotKey = Platform::HotKeyModifier;

using Layout = SimKeyboardLayout::Layout;

// Resolves a key equivalent on one layout. For Layout::none the resolver gets a null pointer, not
// an empty layout, because null is what makes a US keyboard stand in. The resolver points at the
// local keyboard, so it must not be kept after this call.
QList<ShortcutDefinition> parse(const QString &keyEquivalent, Layout layout)
{
    const SimKeyboardLayout keyboard(layout);
    return SystemShortcutCatalog::shortcutsFromKeyEquivalent(
        keyEquivalent, SystemShortcutCatalog::keyCodesResolver(layout == Layout::none ? nullptr : &keyboard));
}

TEST(SystemShortcutCatalog, KeyEquivalentsResolveOnTheCurrentLayout)
{
    struct Case {
        const char16_t *keyEquivalent;
        Layout layout;
        QList<ShortcutDefinition> expected;
    };
    // The text is a run of marks and then one character: @ is Command, $ is Shift, ~ is Option and
    // # limits the match to the keypad. "~@1" finds both keys that type 1, 18 and 83, while "#@1"
    // finds 83 alone. No mark, no character or two characters give an empty list. In "$@@" the
    // last @ is the character, found on key 19 with Shift. Arrow and function keys resolve without
    // a layout.
    const Case cases[] = {
        {u"@$k", Layout::unitedStates, {{40, shift | command}}},
        {u"~@1", Layout::unitedStates, {{18, option | command}, {83, option | command}}},
        {u"#@1", Layout::unitedStates, {{83, command}}},
        {u"#1", Layout::unitedStates, {{83, 0}}},
        {u"@\r", Layout::unitedStates, {{36, command}, {76, command}}},
        {u"@\uF700", Layout::german, {{126, command}}},
        {u"@\uF700", Layout::none, {{126, command}}},
        {u"@\uF705", Layout::unitedStates, {{120, command}}},
        {u"k", Layout::unitedStates, {}},
        {u"@", Layout::unitedStates, {}},
        {u"@kk", Layout::unitedStates, {}},
        {u"@y", Layout::german, {{6, command}}},
        // The layout is known and types no ";" without Shift: nothing, though a US keyboard has it.
        {u"@;", Layout::unitedStates, {{41, command}}},
        {u"@;", Layout::german, {}},
        // No layout data: a US keyboard stands in.
        {u"$@@", Layout::none, {{19, shift | command}}},
        {u"$@2", Layout::none, {{19, shift | command}, {84, shift | command}}},
        {u"$@k", Layout::none, {{40, shift | command}}},
        {u"@-", Layout::none, {{27, command}, {78, command}}},
    };
    for (const Case &c : cases) {
        const QString keyEquivalent = QString::fromUtf16(c.keyEquivalent);
        SCOPED_TRACE(keyEquivalent.toStdString() + " on " + toString(c.layout).toStdString());
        EXPECT_EQ(parse(keyEquivalent, c.layout), c.expected);
    }
}

// Holds the in-memory sources that load() reads. With nothing set up, there are no stored tables
// and the query for hot keys in force fails, which is the starting point of these tests.
class SystemShortcutLoadTest : public ::testing::Test {
protected:
    SystemShortcutLoadTest()
        : source(domains, QStringLiteral("app.vorazar.Vorazar"))
    {
    }

    // Each call makes a new store that holds this one key. Tests call it again for the same domain
    // to put a new table in the place of the old one.
    void provide(const QString &domain, const QString &key, const QVariantMap &value)
    {
        domains.provide(domain, std::make_shared<InMemoryUserDefaults>(QVariantMap{{key, value}}));
    }
    void storeHotKeys(const QVariantMap &table)
    {
        provide(SimSymbolicHotKeys::symbolicHotKeysDomain, QStringLiteral("AppleSymbolicHotKeys"), table);
    }
    void storeKeyEquivalents(const QString &domain, const QVariantMap &table)
    {
        provide(domain, QStringLiteral("NSUserKeyEquivalents"), table);
    }
    // Builds an entry in the stored form: the key code is the second parameter and the modifiers
    // are the third. An invalid QVariant for enabled leaves that member out altogether.
    static QVariantMap hotKey(QVariant keyCode, std::uint64_t modifiers, QVariant enabled = true)
    {
        QVariantMap entry{
            {"value",
             QVariantMap{{"parameters", QVariantList{65535, keyCode, qulonglong(modifiers)}}, {"type", "standard"}}}};
        if (enabled.isValid())
            entry.insert("enabled", enabled);
        return entry;
    }
    // Without menu titles the load behaves as if there were no main menu, and only the
    // application's own titles count.
    QList<SystemShortcut> load(std::optional<QStringList> menuTitles = std::nullopt)
    {
        return SystemShortcutCatalog::load(source, {&layout, std::move(menuTitles), QStringLiteral("Vorazar")});
    }
    // Returns a pointer into the given list, or null if the identifier is absent. The list must
    // outlive the pointer, so the result of load() has to be stored in a variable first.
    static const SystemShortcut *find(const QList<SystemShortcut> &list, int identifier)
    {
        for (const SystemShortcut &entry : list) {
            if (entry.identifier == identifier)
                return &entry;
        }
        return nullptr;
    }

    // The source is constructed from the domains, and members are initialized in the order of
    // declaration, so the domains must stay above it.
    InMemoryUserDefaultsDomains domains;
    SimSymbolicHotKeys source;
    SimKeyboardLayout layout;
};

TEST_F(SystemShortcutLoadTest, WithoutADomainAndAFailingQueryTheBuiltInDefaultsStand)
{
    const QList<SystemShortcut> list = load();
    ASSERT_EQ(list.size(), 29);
    EXPECT_EQ(list.first(), (SystemShortcut{7, {120, control}, "moving focus to the menu bar", std::nullopt, true}));
    EXPECT_EQ(list.last().identifier, 184);
    EXPECT_TRUE(std::is_sorted(list.begin(), list.end(),
                               [](const auto &a, const auto &b) { return a.identifier < b.identifier; }));
    for (const SystemShortcut &entry : list)
        EXPECT_TRUE(entry.name.has_value()) << entry.identifier;
    // Names also exist for identifiers outside the defaults: 237 and 251 lie beyond 184, the last
    // default.
    EXPECT_EQ(SystemShortcutCatalog::name(237), QStringLiteral("Move & Resize \u2014 Fill"));
    EXPECT_EQ(SystemShortcutCatalog::name(251), QStringLiteral("Arrange \u2014 Bottom & Top"));
    EXPECT_EQ(SystemShortcutCatalog::name(123), QStringLiteral("switching to Desktop 6"));
}

TEST_F(SystemShortcutLoadTest, StoredEntriesReplaceOrRemoveTheirDefaults)
{
    const ShortcutDefinition commandSpace{49, command};
    struct Case {
        const char *what;
        QVariantMap entry;
        bool defaultStands;
    };
    // An entry whose parameters are a list replaces the default even if it yields no usable
    // combination, so a disabled entry, key code 65535 or a list of two removes it. An entry
    // without a value, or with parameters that are no list, is passed over and the default stays.
    const Case cases[] = {
        {"disabled", hotKey(49, command, false), false},
        {"key code 65535", hotKey(65535, command), false},
        {"too few parameters", QVariantMap{{"value", QVariantMap{{"parameters", QVariantList{1, 2}}}}}, false},
        {"no value", QVariantMap{{"enabled", true}}, true},
        {"parameters not a list", QVariantMap{{"value", QVariantMap{{"parameters", "49"}}}}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        storeHotKeys({{"64", c.entry}});
        const QList<SystemShortcut> list = load();
        const SystemShortcut *spotlight = find(list, 64);
        EXPECT_EQ(spotlight != nullptr, c.defaultStands);
        if (spotlight) {
            EXPECT_EQ(spotlight->shortcut, commandSpace);
        }
    }

    // Of the 29 defaults, 64 is replaced in place and 999 is added, which makes 30. Entry 999
    // loses its Caps Lock bit and has no known name.
    storeHotKeys({{"999", hotKey(0, control | option | Flag::capsLock)},
                  {"64", hotKey(40, command, "yes")},
                  {"x12", hotKey(1, command)}});
    const QList<SystemShortcut> list = load();
    const SystemShortcut *unnamed = find(list, 999);
    ASSERT_NE(unnamed, nullptr);
    EXPECT_EQ(unnamed->shortcut, (ShortcutDefinition{0, control | option}));
    EXPECT_EQ(unnamed->name, std::nullopt);
    EXPECT_EQ(unnamed->describedName(), QStringLiteral("a built-in system shortcut"));
    EXPECT_EQ(find(list, 64)->shortcut, (ShortcutDefinition{40, command})) << "a non-boolean enabled lets it through";
    EXPECT_EQ(list.size(), 30) << "a key that is no number is skipped";
}

TEST_F(SystemShortcutLoadTest, HotKeysInForceTakeTheirNamedEntriesInKeyCodeOrder)
{
    // Eight reports leave four entries: the two on key 126 are one combination, and the rows with
    // false, without a modifier and with key code 65535 are dropped. Control with 125 and 126 is
    // recognized as 33 and 32, while the others get -1 and -2 and keep the reported name, if there
    // is one. Bit 0x4000 comes out as Option.
    source.setHotKeysInForce(QList<SymbolicHotKeyInForce>{
        {true, 126, HotKey::control, std::nullopt},
        {true, 126, 0x8000, std::nullopt}, // right Control: the same combination
        {true, 125, HotKey::control, std::nullopt},
        {true, 0, HotKey::control | HotKey::option, QStringLiteral("another program's shortcut")},
        {true, 1, HotKey::command | 0x4000, std::nullopt},
        {false, 2, HotKey::command, std::nullopt},
        {true, 3, 0, std::nullopt}, // no modifier
        {true, 65535, HotKey::command, std::nullopt},
    });
    const QList<SystemShortcut> list = load();
    ASSERT_EQ(list.size(), 4);
    EXPECT_EQ(list[0], (SystemShortcut{-1, {0, control | option}, "another program's shortcut", std::nullopt, true}));
    EXPECT_EQ(list[1], (SystemShortcut{-2, {1, option | command}, std::nullopt, std::nullopt, true}));
    EXPECT_EQ(list[2].identifier, 33);
    EXPECT_EQ(list[2].shortcut.keyCode, 125);
    EXPECT_EQ(list[3].identifier, 32);
    EXPECT_EQ(list[3].name, QStringLiteral("Mission Control"));

    // An empty answer is not a failed query: it leaves no entries at all, whereas a failure brings
    // back the built-in defaults.
    source.setHotKeysInForce(QList<SymbolicHotKeyInForce>{});
    EXPECT_TRUE(load().isEmpty()) << "a query that answers leaves out what it does not report";
}

TEST_F(SystemShortcutLoadTest, KeyEquivalentsReserveAsTheirDomainsDecide)
{
    const QString settings = QStringLiteral("Settings\u2026");
    const ShortcutDefinition commandComma{43, command};

    // A global key equivalent for one of our menu titles reserves the combination.
    storeKeyEquivalents(SimSymbolicHotKeys::globalDomain, {{settings, "@,"}, {"Zoom", "@z"}, {"Bad", "k"}});
    // Global entries are numbered down from -10000 in title order. "Bad" sorts first but has no
    // modifier, so it is skipped without using up a number, and the Settings title gets -10000.
    QList<SystemShortcut> list = load();
    const SystemShortcut *global = find(list, -10000);
    ASSERT_NE(global, nullptr);
    EXPECT_EQ(*global, (SystemShortcut{-10000, commandComma, "the " + settings + " menu command", settings, true}));
    EXPECT_EQ(find(list, -10001)->reservesMatchingMenuCommand, false) << "Zoom is no menu title of ours";
    EXPECT_EQ(find(list, -10002), nullptr);
    EXPECT_EQ(ShortcutRecordingPolicy::systemReservation(commandComma, ShortcutCommand::quitApp, list, &layout),
              "The system uses this combination for the " + settings + " menu command.");

    // Our own domain's assignment for the same title wins: the global one reserves nothing.
    storeKeyEquivalents(QStringLiteral("app.vorazar.Vorazar"), {{settings, "@;"}, {"Not Ours", "@j"}});
    // The assignment replaces the entries that the earlier pointer refers to, so both are looked
    // up again. Entries from the application's own domain are numbered down from -20000.
    list = load();
    EXPECT_FALSE(find(list, -10000)->reservesMatchingMenuCommand);
    const SystemShortcut *own = find(list, -20000);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->shortcut, (ShortcutDefinition{41, command}));
    EXPECT_TRUE(own->reservesMatchingMenuCommand);
    EXPECT_EQ(find(list, -20001), nullptr) << "a title none of our menus carries is ignored";
    // The comma combination is free again, because the global entry stays in the list without
    // reserving and the own entry sits on key 41.
    EXPECT_FALSE(ShortcutRecordingPolicy::systemReservation(commandComma, ShortcutCommand::quitApp, list, &layout));

    // The same title and combination in both: one entry in the global one's place.
    storeKeyEquivalents(SimSymbolicHotKeys::globalDomain, {{"Left Half", "@k"}, {"Other", "@j"}});
    storeKeyEquivalents(QStringLiteral("app.vorazar.Vorazar"), {{"Left Half", "@k"}, {"Other", "@j"}});
    list = load({QStringList{"Window", "Left Half"}});
    QList<SystemShortcut> equivalents;
    // The built-in hot keys are in the list as well; only key equivalents have a menu title.
    for (const SystemShortcut &entry : list) {
        if (entry.menuCommandTitle)
            equivalents << entry;
    }
    ASSERT_EQ(equivalents.size(), 2);
    EXPECT_EQ(equivalents[0].identifier, -20000) << "ours replaces the global one, which reserved nothing";
    EXPECT_TRUE(equivalents[0].reservesMatchingMenuCommand);
    EXPECT_EQ(equivalents[1].identifier, -10001);
    EXPECT_FALSE(equivalents[1].reservesMatchingMenuCommand);
}

TEST(SystemShortcutCatalog, MenuTitlesWithoutAMainMenuAreOursAlone)
{
    const QSet<QString> ours = SystemShortcutCatalog::vorazarMenuCommandTitles(QStringLiteral("Vorazar Dev"));
    EXPECT_EQ(SystemShortcutCatalog::menuCommandTitles(std::nullopt, ours), ours);
    EXPECT_EQ(ours.size(), 34);
    EXPECT_TRUE(ours.contains(QStringLiteral("Quit Vorazar Dev")));
    EXPECT_TRUE(ours.contains(QStringLiteral("Hide Other Windows")));
    EXPECT_FALSE(ours.contains(QStringLiteral("Cycle Left Split")));
    const QSet<QString> withMenu = SystemShortcutCatalog::menuCommandTitles(QStringList{"File", "", "Open"}, ours);
    // 34 titles plus "File" and "Open" make 36; the empty title is dropped.
    EXPECT_EQ(withMenu.size(), 36);
}

TEST(SystemShortcutCatalog, ConflictsAreSortedAndNeedAModifier)
{
    const QList<SystemShortcut> catalog{
        {32, {126, control}, "Mission Control", std::nullopt, true},
        {-1, {1, command}, std::nullopt, std::nullopt, true},
        {-2, {12, 0}, std::nullopt, std::nullopt, true},
        {-3, {126, control}, "later", std::nullopt, true},
    };
    // Three of the six are conflicts. Key 12 is in the catalog, but rightHalf has no modifier and
    // maximize has only Caps Lock, which does not count, so neither is reported; center matches no
    // entry. leftHalf matches once Caps Lock and the function bit are removed.
    const WindowActionShortcuts bindings{
        {WindowAction::topHalf, {126, control}},
        {WindowAction::leftHalf, {1, command | Flag::capsLock | Flag::function}},
        {WindowAction::bottomHalf, {126, control}},
        {WindowAction::rightHalf, {12, 0}},
        {WindowAction::maximize, {12, Flag::capsLock}},
        {WindowAction::center, {2, command}},
    };
    const QList<SystemShortcutConflict> conflicts = SystemShortcutCatalog::conflicts(bindings, catalog);
    ASSERT_EQ(conflicts.size(), 3);
    // The result is sorted by action, so bottomHalf comes first although topHalf was listed before
    // it.
    EXPECT_EQ(conflicts[0].action, WindowAction::bottomHalf);
    EXPECT_EQ(conflicts[1].action, WindowAction::leftHalf);
    EXPECT_EQ(conflicts[1].shortcut, (ShortcutDefinition{1, command}));
    EXPECT_EQ(conflicts[1].message(),
              QStringLiteral("The system uses this combination for a built-in system shortcut."));
    EXPECT_EQ(conflicts[2].action, WindowAction::topHalf);
    // Two catalog entries share this combination, and the message names the earlier one, not
    // "later".
    EXPECT_EQ(conflicts[2].message(), QStringLiteral("The system uses this combination for Mission Control."));
    EXPECT_TRUE(SystemShortcutCatalog::conflicts(bindings, {}).isEmpty());
}

} // namespace
