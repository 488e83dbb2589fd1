/*
 * Finds the text for a key cap from two constant tables and the character a layout reports. The
 * tables are keyed by key code, and label asks them in turn, with normalized filtering the
 * layout's character in between. The keypad codes stand in both tables, so the order of the
 * lookups decides what such a key shows. isKey uses the same tables as the list of known keys, so
 * adding or removing an entry changes which codes count as keys as well as their labels.
 */
#include "Features/Shortcuts/ShortcutKeyLabels.h"

#include <QList>
#include <QTextBoundaryFinder>

namespace Vorazar::ShortcutKeyLabels {

namespace {

// Counts what a reader sees as characters, not QChars: an e followed by a combining accent is 1,
// "ab" is 2. The finder starts at position 0 and reports each later boundary, the end of the text
// included, so the number of boundaries is the number of characters. Empty text gives 0.
int graphemeCount(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

// Refuses scalars that would leave a key cap blank or have no assigned meaning. Private-use
// characters have a category of their own and pass.
bool isUsableScalar(char32_t scalar)
{
    switch (QChar::category(scalar)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_NotAssigned:
    case QChar::Other_Surrogate:
        return false;
    default:
        break;
    }
    // Besides white space this drops Unicode's noncharacters: U+FDD0 to U+FDEF and the last two
    // code points of each plane. The mask ignores the plane and the lowest bit, so 0x1FFFE and
    // 0x1FFFF both give 0xFFFE, while 0xFFFD gives 0xFFFC and passes.
    return !QChar::isSpace(scalar) && !(scalar >= 0xFDD0 && scalar <= 0xFDEF) && (scalar & 0xFFFE) != 0xFFFE;
}

} // namespace

const std::map<std::uint16_t, QString> &fixedLabels()
{
    // Built on the first call and kept until the program ends, so references and iterators into it
    // stay valid, and label may compare a find from one call with the end from another. A key code
    // listed twice would silently keep its first text.
    static const std::map<std::uint16_t, QString> table{
        {36, QStringLiteral("Enter")},
        {48, QStringLiteral("⇥")},
        {49, QStringLiteral("Space")},
        {51, QStringLiteral("Backspace")},
        {53, QStringLiteral("Esc")},
        {76, QStringLiteral("Num Enter")},
        {114, QStringLiteral("Ins")},
        {115, QStringLiteral("Home")},
        {116, QStringLiteral("PgUp")},
        {117, QStringLiteral("Del")},
        {119, QStringLiteral("End")},
        {121, QStringLiteral("PgDn")},
        {123, QStringLiteral("←")},
        {124, QStringLiteral("→")},
        {125, QStringLiteral("↓")},
        {126, QStringLiteral("↑")},
        {122, QStringLiteral("F1")},
        {120, QStringLiteral("F2")},
        {99, QStringLiteral("F3")},
        {118, QStringLiteral("F4")},
        {96, QStringLiteral("F5")},
        {97, QStringLiteral("F6")},
        {98, QStringLiteral("F7")},
        {100, QStringLiteral("F8")},
        {101, QStringLiteral("F9")},
        {109, QStringLiteral("F10")},
        {103, QStringLiteral("F11")},
        {111, QStringLiteral("F12")},
        {105, QStringLiteral("F13")},
        {107, QStringLiteral("F14")},
        {113, QStringLiteral("F15")},
        {106, QStringLiteral("F16")},
        {64, QStringLiteral("F17")},
        {79, QStringLiteral("F18")},
        {80, QStringLiteral("F19")},
        {90, QStringLiteral("F20")},
        // Modifiers, which a binding may take as its key
        {54, QStringLiteral("Right Super")},
        {55, QStringLiteral("Left Super")},
        {56, QStringLiteral("Left Shift")},
        {57, QStringLiteral("Caps Lock")},
        {58, QStringLiteral("Left Alt")},
        {59, QStringLiteral("Left Ctrl")},
        {60, QStringLiteral("Right Shift")},
        {61, QStringLiteral("Right Alt")},
        {62, QStringLiteral("Right Ctrl")},
        // Media and language keys
        {72, QStringLiteral("Volume Up")},
        {73, QStringLiteral("Volume Down")},
        {74, QStringLiteral("Mute")},
        {93, QStringLiteral("Yen")},
        {94, QStringLiteral("Ro")},
        {102, QStringLiteral("Hanja")},
        {104, QStringLiteral("Hangul")},
        {110, QStringLiteral("Menu")},
        // Keypad: named apart from the keys that type the same characters
        {65, QStringLiteral("Keypad .")},
        {67, QStringLiteral("Keypad *")},
        {69, QStringLiteral("Keypad +")},
        {75, QStringLiteral("Keypad /")},
        {78, QStringLiteral("Keypad \u2212")},
        {81, QStringLiteral("Keypad =")},
        {82, QStringLiteral("Keypad 0")},
        {83, QStringLiteral("Keypad 1")},
        {84, QStringLiteral("Keypad 2")},
        {85, QStringLiteral("Keypad 3")},
        {86, QStringLiteral("Keypad 4")},
        {87, QStringLiteral("Keypad 5")},
        {88, QStringLiteral("Keypad 6")},
        {89, QStringLiteral("Keypad 7")},
        {91, QStringLiteral("Keypad 8")},
        {92, QStringLiteral("Keypad 9")},
        {95, QStringLiteral("Keypad ,")},
    };
    return table;
}

// Code 0 is a key, the A, so zero cannot stand for "no key". Code 52 is in neither table and gives
// false.
bool isKey(std::uint16_t keyCode) { return fixedLabels().contains(keyCode) || unitedStatesLabels().contains(keyCode); }

const std::map<std::uint16_t, QString> &unitedStatesLabels()
{
    // The keypad entries repeat codes of fixedLabels. label stops at the fixed name for those, so
    // the bare characters here are seen only by callers that read this table directly.
    static const std::map<std::uint16_t, QString> table{
        // Letters
        {0, QStringLiteral("A")},
        {1, QStringLiteral("S")},
        {2, QStringLiteral("D")},
        {3, QStringLiteral("F")},
        {4, QStringLiteral("H")},
        {5, QStringLiteral("G")},
        {6, QStringLiteral("Z")},
        {7, QStringLiteral("X")},
        {8, QStringLiteral("C")},
        {9, QStringLiteral("V")},
        {11, QStringLiteral("B")},
        {12, QStringLiteral("Q")},
        {13, QStringLiteral("W")},
        {14, QStringLiteral("E")},
        {15, QStringLiteral("R")},
        {16, QStringLiteral("Y")},
        {17, QStringLiteral("T")},
        {31, QStringLiteral("O")},
        {32, QStringLiteral("U")},
        {34, QStringLiteral("I")},
        {35, QStringLiteral("P")},
        {37, QStringLiteral("L")},
        {38, QStringLiteral("J")},
        {40, QStringLiteral("K")},
        {45, QStringLiteral("N")},
        {46, QStringLiteral("M")},
        // Digit row
        {18, QStringLiteral("1")},
        {19, QStringLiteral("2")},
        {20, QStringLiteral("3")},
        {21, QStringLiteral("4")},
        {23, QStringLiteral("5")},
        {22, QStringLiteral("6")},
        {26, QStringLiteral("7")},
        {28, QStringLiteral("8")},
        {25, QStringLiteral("9")},
        {29, QStringLiteral("0")},
        // Punctuation
        {10, QStringLiteral("§")},
        {24, QStringLiteral("=")},
        {27, QStringLiteral("-")},
        {30, QStringLiteral("]")},
        {33, QStringLiteral("[")},
        {39, QStringLiteral("'")},
        {41, QStringLiteral(";")},
        {42, QStringLiteral("\\")},
        {43, QStringLiteral(",")},
        {44, QStringLiteral("/")},
        {47, QStringLiteral(".")},
        {50, QStringLiteral("`")},
        // Keypad
        {65, QStringLiteral(".")},
        {67, QStringLiteral("*")},
        {69, QStringLiteral("+")},
        {75, QStringLiteral("/")},
        {78, QStringLiteral("\u2212")},
        {81, QStringLiteral("=")},
        {82, QStringLiteral("0")},
        {83, QStringLiteral("1")},
        {84, QStringLiteral("2")},
        {85, QStringLiteral("3")},
        {86, QStringLiteral("4")},
        {87, QStringLiteral("5")},
        {88, QStringLiteral("6")},
        {89, QStringLiteral("7")},
        {91, QStringLiteral("8")},
        {92, QStringLiteral("9")},
        {95, QStringLiteral(",")},
    };
    return table;
}

// Each test relies on the one before: trimming comes first so that padding does not count as a
// character, and the count makes sure there is a first scalar to look at.
std::optional<QString> normalized(const std::optional<QString> &character)
{
    if (!character)
        return std::nullopt;
    const QString trimmed = character->trimmed();
    if (trimmed.isEmpty() || graphemeCount(trimmed) != 1)
        return std::nullopt;
    // Only the first scalar is tested; combining marks after it belong to the same character.
    if (!isUsableScalar(trimmed.toUcs4().value(0)))
        return std::nullopt;
    const QString upper = trimmed.toUpper();
    // Upper-casing can lengthen the text: ß becomes "SS", which counts as 2, so the trimmed form
    // is kept.
    return graphemeCount(upper) == 1 ? upper : trimmed;
}

// Code 83 gives "Keypad 1" even when the layout reports "1", because the fixed name is found
// first. Code 0 shows "Q" on a layout that types q there, and "A" when the layout yields nothing
// usable.
QString label(std::uint16_t keyCode, const std::optional<QString> &layoutCharacter)
{
    if (const auto it = fixedLabels().find(keyCode); it != fixedLabels().end())
        return it->second;
    if (auto character = normalized(layoutCharacter))
        return *character;
    if (const auto it = unitedStatesLabels().find(keyCode); it != unitedStatesLabels().end())
        return it->second;
    // Reached only by a code in neither table and without a usable character, such as "Key 52".
    return QStringLiteral("Key %1").arg(keyCode);
}

} // namespace Vorazar::ShortcutKeyLabels
