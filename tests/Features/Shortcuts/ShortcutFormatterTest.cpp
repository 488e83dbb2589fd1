#include "Features/Shortcuts/KeyboardLayoutMonitor.h"
#include "Features/Shortcuts/ShortcutDefinition.h"
#include "Features/Shortcuts/ShortcutKeyLabels.h"
#include "Platform/Sim/SimKeyboardLayout.h"

#include <gtest/gtest.h>

namespace Vorazar {
namespace {

using Layout = SimKeyboardLayout::Layout;
namespace Flag = ModifierFlag;

// The names a PC keyboard prints, always in the order Ctrl, Alt, Shift, Super, then one key
// label; the one-string form joins them with "+".
TEST(ShortcutFormatter, LinuxModifierNamesInFixedOrderThenOneKeyLabel)
{
    const SimKeyboardLayout us;
    struct Case {
        std::uint16_t keyCode;
        std::uint64_t modifiers;
        QStringList tokens;
        const char *string;
    };
    const Case cases[] = {
        {48, Flag::command, {"Super", "⇥"}, "Super+⇥"},
        {123,
         Flag::command | Flag::shift | Flag::option | Flag::control,
         {"Ctrl", "Alt", "Shift", "Super", "←"},
         "Ctrl+Alt+Shift+Super+←"},
        {123, 0xC0000, {"Ctrl", "Alt", "←"}, "Ctrl+Alt+←"},
        {126, Flag::control | Flag::option, {"Ctrl", "Alt", "↑"}, "Ctrl+Alt+↑"},
        {36, Flag::option | Flag::control, {"Ctrl", "Alt", "Enter"}, "Ctrl+Alt+Enter"},
        {122, Flag::shift, {"Shift", "F1"}, "Shift+F1"},
        {0, 0, {"A"}, "A"},
        // Caps Lock, numeric pad, help and function bits show nothing.
        {0, 0xFF0000, {"Ctrl", "Alt", "Shift", "Super", "A"}, "Ctrl+Alt+Shift+Super+A"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.string);
        EXPECT_EQ(ShortcutDefinition({c.keyCode, c.modifiers}).tokens(&us), c.tokens);
        EXPECT_EQ(ShortcutDefinition({c.keyCode, c.modifiers}).displayString(&us), QString::fromUtf8(c.string));
    }
}

// The label of a key on each layout: fixed names first, then the layout's character, then
// the US name, then "Key " and the number.
TEST(ShortcutFormatter, KeyLabelsFollowTheLayout)
{
    struct Case {
        std::uint16_t keyCode;
        const char *us;
        const char *german;
        const char *none; // no layout characters at all
    };
    const Case cases[] = {
        {36, "Enter", "Enter", "Enter"},
        {49, "Space", "Space", "Space"},
        {122, "F1", "F1", "F1"},
        {16, "Y", "Z", "Y"},
        {6, "Z", "Y", "Z"},
        {41, ";", "Ö", ";"},
        {39, "'", "Ä", "'"},
        {27, "-", "ß", "-"}, // ß has no one-character upper case
        {24, "=", "´", "="}, // a dead key on the German layout: its accent
        {10, "§", "^", "§"}, // the dead circumflex
        {50, "`", "<", "`"},
        {65, "Keypad .", "Keypad .", "Keypad ."}, // a keypad key is named apart from the key it types as
        {78, "Keypad \u2212", "Keypad \u2212", "Keypad \u2212"},
        {102, "Hanja", "Hanja", "Hanja"},
        {127, "Key 127", "Key 127", "Key 127"}, // no key of the table
    };
    const SimKeyboardLayout us(Layout::unitedStates);
    const SimKeyboardLayout german(Layout::german);
    const SimKeyboardLayout none(Layout::none);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.keyCode);
        EXPECT_EQ(ShortcutDefinition({c.keyCode, 0}).displayString(&us), QString::fromUtf8(c.us));
        EXPECT_EQ(ShortcutDefinition({c.keyCode, 0}).displayString(&german), QString::fromUtf8(c.german));
        EXPECT_EQ(ShortcutDefinition({c.keyCode, 0}).displayString(&none), QString::fromUtf8(c.none));
        EXPECT_EQ(ShortcutDefinition({c.keyCode, 0}).displayString(nullptr), QString::fromUtf8(c.none));
    }
}

// The keys with a printed name read as a PC keyboard prints them, whatever the layout types on
// them; the arrows and Tab stay arrows.
TEST(ShortcutKeyLabels, NamedKeysReadAsAPcKeyboardPrintsThem)
{
    struct Case {
        std::uint16_t keyCode;
        const char *label;
    };
    const Case cases[] = {
        {36, "Enter"}, {76, "Num Enter"}, {53, "Esc"},   {51, "Backspace"}, {117, "Del"},  {114, "Ins"},
        {115, "Home"}, {119, "End"},      {116, "PgUp"}, {121, "PgDn"},     {49, "Space"}, {74, "Mute"},
        {48, "⇥"},     {123, "←"},        {124, "→"},    {125, "↓"},        {126, "↑"},    {111, "F12"},
    };
    const SimKeyboardLayout us(Layout::unitedStates);
    const SimKeyboardLayout german(Layout::german);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.keyCode);
        const QString expected = QString::fromUtf8(c.label);
        EXPECT_EQ(ShortcutKeyLabels::label(c.keyCode, QStringLiteral("x")), expected);
        EXPECT_EQ(ShortcutDefinition({c.keyCode, 0}).displayString(&us), expected);
        EXPECT_EQ(ShortcutDefinition({c.keyCode, 0}).displayString(&german), expected);
    }
    // None of them is drawn as a glyph that a PC keyboard does not print.
    for (const auto &[keyCode, label] : ShortcutKeyLabels::fixedLabels())
        for (const QChar symbol : QStringLiteral("↩⎋⌫⌦⌤⇞⇟↖↘⌧"))
            EXPECT_FALSE(label.contains(symbol)) << keyCode;
}

// Every key of the key table, which the recorder records, shows a name of its own, whatever the
// layout: never a number, never the name of another key (a keypad digit is not the digit). A key
// code of no key is none of them.
TEST(ShortcutKeyLabels, EveryKeyOfTheTableShowsANameOfItsOwn)
{
    const SimKeyboardLayout us(Layout::unitedStates);
    const SimKeyboardLayout german(Layout::german);
    const SimKeyboardLayout none(Layout::none);
    for (const Platform::KeyboardLayout *layout :
         std::initializer_list<const Platform::KeyboardLayout *>{&us, &german, &none, nullptr}) {
        std::map<QString, std::uint16_t> named;
        for (std::uint16_t keyCode = 0; keyCode < 256; ++keyCode) {
            if (!ShortcutKeyLabels::isKey(keyCode))
                continue;
            SCOPED_TRACE(keyCode);
            const QString label = ShortcutDefinition({keyCode, 0}).displayString(layout);
            EXPECT_FALSE(label.startsWith(u"Key ")) << label.toStdString();
            const auto [other, added] = named.try_emplace(label, keyCode);
            EXPECT_TRUE(added) << label.toStdString() << " is the name of key code " << other->second;
        }
    }
    EXPECT_EQ(ShortcutDefinition({83, 0}).displayString(&us), "Keypad 1");
    EXPECT_EQ(ShortcutDefinition({18, 0}).displayString(&us), "1");
    EXPECT_EQ(ShortcutDefinition({74, 0}).displayString(&us), "Mute");
    for (const std::uint16_t noKey : {52, 63, 66, 68, 70, 71, 77, 108, 112, 127, 128, 4464})
        EXPECT_FALSE(ShortcutKeyLabels::isKey(noKey)) << noKey;
}

TEST(ShortcutKeyLabels, NormalisesALayoutCharacterToOneUsableUpperCaseCharacter)
{
    struct Case {
        std::optional<QString> character;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt},
        {"ä", "Ä"},
        {"é", "É"},
        {"e\u0301", "E\u0301"}, // one character made of two scalars
        {"ß", "ß"},
        {" q\n", "Q"},
        {"1", "1"},
        {"", std::nullopt},
        {" ", std::nullopt},
        {"\u00A0", std::nullopt},
        {"\r", std::nullopt},
        {"\x1C", std::nullopt},
        {"\u200B", std::nullopt}, // a format character
        {"ab", std::nullopt},
        {"\uFFFF", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.character.value_or("none").toStdString());
        EXPECT_EQ(ShortcutKeyLabels::normalized(c.character), c.expected);
    }
    EXPECT_EQ(ShortcutKeyLabels::fixedLabels().size(), 70u);
    EXPECT_EQ(ShortcutKeyLabels::unitedStatesLabels().size(), 65u);
    EXPECT_EQ(ShortcutKeyLabels::label(16, "ab"), "Y");
}

TEST(SimKeyboardLayout, OnlyShiftAndOptionChooseALayer)
{
    const SimKeyboardLayout german(Layout::german);
    EXPECT_EQ(german.character(37, 0), "l");
    EXPECT_EQ(german.character(37, Flag::command | Flag::control | Flag::capsLock), "l");
    EXPECT_EQ(german.character(37, Flag::shift), "L");
    EXPECT_EQ(german.character(37, Flag::option), "@");
    EXPECT_EQ(german.character(26, Flag::option | Flag::shift | Flag::command), "\\");
    EXPECT_EQ(german.character(24, 0), std::nullopt); // dead key
    EXPECT_EQ(german.character(102, 0), std::nullopt); // unmapped
}

TEST(MenuKeyboardShortcut, SpecialKeysByTableOtherKeysByTheirLowerCaseCharacter)
{
    const SimKeyboardLayout us(Layout::unitedStates);
    const SimKeyboardLayout german(Layout::german);
    const SimKeyboardLayout none(Layout::none);
    using M = MenuKeyboardShortcut;
    EXPECT_EQ(ShortcutDefinition({36, Flag::command}).menuShortcut(&us), (M{"\r", Flag::command}));
    EXPECT_EQ(ShortcutDefinition({76, Flag::command}).menuShortcut(&us), (M{"\r", Flag::command}));
    EXPECT_EQ(ShortcutDefinition({105, 0}).menuShortcut(&none), (M{QString(QChar(0xF710)), 0}));
    EXPECT_EQ(ShortcutDefinition({90, 0}).menuShortcut(&none), (M{QString(QChar(0xF717)), 0}));
    EXPECT_EQ(ShortcutDefinition({123, 0}).menuShortcut(&none), (M{QString(QChar(0xF702)), 0}));
    EXPECT_EQ(ShortcutDefinition({0, Flag::shift | Flag::command | Flag::function}).menuShortcut(&us),
              (M{"a", Flag::shift | Flag::command}));
    EXPECT_EQ(ShortcutDefinition({16, Flag::command}).menuShortcut(&german), (M{"z", Flag::command}));
    EXPECT_EQ(ShortcutDefinition({0, Flag::command}).menuShortcut(&none), std::nullopt);
    EXPECT_EQ(ShortcutDefinition({24, Flag::command}).menuShortcut(&german), std::nullopt); // dead key
}

TEST(KeyboardLayoutMonitor, PublishesWhenTheLayoutIdentifierChanges)
{
    SimKeyboardLayout platform(Layout::unitedStates);
    KeyboardLayoutMonitor monitor(platform);
    monitor.start();
    QList<std::optional<QString>> published;
    const auto subscription =
        monitor.layout.subscribe([&](const KeyboardLayout &layout) { published.append(layout.inputSourceID); });
    platform.setLayout(Layout::german);
    platform.setLayout(Layout::none);
    emit platform.layoutChanged(); // the same layout again: nothing new
    monitor.stop();
    platform.setLayout(Layout::unitedStates);
    EXPECT_EQ(published, (QList<std::optional<QString>>{"us", "de", std::nullopt}));
}

} // namespace
} // namespace Vorazar
