/*
 * Translates key codes to text from fixed tables: one per layout, plus one for keys that type the
 * same in both. A lookup tries the current layout's table first and the shared one second, then
 * picks one of four layers by the Shift and Option bits. An empty layer counts as no character, so
 * dead keys give no text; the key-cap label fills in the German keys that have none without
 * modifiers. A change of layout is announced by a signal, and later lookups use the new table.
 */
#include "Platform/Sim/SimKeyboardLayout.h"

#include <algorithm>
#include <span>

namespace Vorazar {

namespace {

// Tested with a bitwise and, so other modifier bits in the argument have no effect on the lookup.
constexpr std::uint64_t shiftFlag = 0x20000;
constexpr std::uint64_t optionFlag = 0x80000;

// One key's four layers. An empty layer types nothing there (a dead key or an unmapped layer).
struct KeyRow {
    // Names the key's position, not what it types: code 6 gives z in the US table and y in the
    // German one.
    std::uint16_t keyCode;
    const char16_t *base;
    const char16_t *shift;
    const char16_t *option;
    const char16_t *shiftOption;
};

// Keys both layouts type alike: special keys give their control characters as the platform's
// translation does, and the label policy skips those.
constexpr KeyRow sharedKeys[] = {
    {36, u"\r", u"\r", u"\r", u"\r"},
    {48, u"\t", u"\t", u"\t", u"\t"},
    {49, u" ", u" ", u"\u00A0", u"\u00A0"},
    {51, u"\b", u"\b", u"\b", u"\b"},
    {53, u"\x1B", u"\x1B", u"\x1B", u"\x1B"},
    {76, u"\x03", u"\x03", u"\x03", u"\x03"},
    {123, u"\x1C", u"\x1C", u"\x1C", u"\x1C"},
    {124, u"\x1D", u"\x1D", u"\x1D", u"\x1D"},
    {126, u"\x1E", u"\x1E", u"\x1E", u"\x1E"},
    {125, u"\x1F", u"\x1F", u"\x1F", u"\x1F"},
    {122, u"\x10", u"\x10", u"\x10", u"\x10"},
    {105, u"\x10", u"\x10", u"\x10", u"\x10"},
    {67, u"*", u"*", u"*", u"*"},
    {69, u"+", u"+", u"+", u"+"},
    {75, u"/", u"/", u"/", u"/"},
    {78, u"-", u"-", u"-", u"-"},
    {81, u"=", u"=", u"=", u"="},
    {82, u"0", u"0", u"0", u"0"},
    {83, u"1", u"1", u"1", u"1"},
    {84, u"2", u"2", u"2", u"2"},
    {85, u"3", u"3", u"3", u"3"},
    {86, u"4", u"4", u"4", u"4"},
    {87, u"5", u"5", u"5", u"5"},
    {88, u"6", u"6", u"6", u"6"},
    {89, u"7", u"7", u"7", u"7"},
    {91, u"8", u"8", u"8", u"8"},
    {92, u"9", u"9", u"9", u"9"},
};

// Key 65 is listed per layout and not among the shared keys because it types a period here and a
// comma in the German table.
constexpr KeyRow unitedStatesKeys[] = {
    {0, u"a", u"A", u"å", u"Å"},       {1, u"s", u"S", u"ß", u"Í"},
    {2, u"d", u"D", u"∂", u"Î"},       {3, u"f", u"F", u"ƒ", u"Ï"},
    {4, u"h", u"H", u"˙", u"Ó"},       {5, u"g", u"G", u"©", u"˝"},
    {6, u"z", u"Z", u"Ω", u"¸"},       {7, u"x", u"X", u"≈", u"˛"},
    {8, u"c", u"C", u"ç", u"Ç"},       {9, u"v", u"V", u"√", u"◊"},
    {10, u"§", u"±", u"§", u"±"},      {11, u"b", u"B", u"∫", u"ı"},
    {12, u"q", u"Q", u"œ", u"Œ"},      {13, u"w", u"W", u"∑", u"„"},
    {14, u"e", u"E", u"", u"´"}, // Option-E is the acute dead key
    {15, u"r", u"R", u"®", u"‰"},      {16, u"y", u"Y", u"¥", u"Á"},
    {17, u"t", u"T", u"†", u"ˇ"},      {18, u"1", u"!", u"¡", u"⁄"},
    {19, u"2", u"@", u"™", u"€"},      {20, u"3", u"#", u"£", u"‹"},
    {21, u"4", u"$", u"¢", u"›"},      {22, u"6", u"^", u"§", u"ﬂ"},
    {23, u"5", u"%", u"∞", u"ﬁ"},      {24, u"=", u"+", u"≠", u"±"},
    {25, u"9", u"(", u"ª", u"·"},      {26, u"7", u"&", u"¶", u"‡"},
    {27, u"-", u"_", u"–", u"—"},      {28, u"8", u"*", u"•", u"°"},
    {29, u"0", u")", u"º", u"‚"},      {30, u"]", u"}", u"‘", u"’"},
    {31, u"o", u"O", u"ø", u"Ø"},      {32, u"u", u"U", u"", u"¨"}, // dead umlaut
    {33, u"[", u"{", u"“", u"”"},      {34, u"i", u"I", u"", u"ˆ"}, // dead circumflex
    {35, u"p", u"P", u"π", u"∏"},      {37, u"l", u"L", u"¬", u"Ò"},
    {38, u"j", u"J", u"∆", u"Ô"},      {39, u"'", u"\"", u"æ", u"Æ"},
    {40, u"k", u"K", u"˚", u"\uF8FF"}, {41, u";", u":", u"…", u"Ú"},
    {42, u"\\", u"|", u"«", u"»"},     {43, u",", u"<", u"≤", u"¯"},
    {44, u"/", u"?", u"÷", u"¿"},      {45, u"n", u"N", u"", u"˜"}, // dead tilde
    {46, u"m", u"M", u"µ", u"Â"},      {47, u".", u">", u"≥", u"˘"},
    {50, u"`", u"~", u"", u"`"}, // dead grave
    {65, u".", u".", u".", u"."},
};

// Rows 10 and 24 are the only ones with an empty base layer; capLabel() supplies their labels, so
// a further row of that kind would need a case there too.
constexpr KeyRow germanKeys[] = {
    {0, u"a", u"A", u"å", u"Å"},  {1, u"s", u"S", u"‚", u"Í"},   {2, u"d", u"D", u"∂", u"™"},
    {3, u"f", u"F", u"ƒ", u"Ï"},  {4, u"h", u"H", u"ª", u"Ó"},   {5, u"g", u"G", u"©", u"Ì"},
    {6, u"y", u"Y", u"¥", u"‡"},  {7, u"x", u"X", u"≈", u"Ù"},   {8, u"c", u"C", u"ç", u"Ç"},
    {9, u"v", u"V", u"√", u"◊"},  {10, u"", u"°", u"„", u"“"}, // the circumflex dead key
    {11, u"b", u"B", u"∫", u"‹"}, {12, u"q", u"Q", u"«", u"»"},  {13, u"w", u"W", u"∑", u"„"},
    {14, u"e", u"E", u"€", u"‰"}, {15, u"r", u"R", u"®", u"¸"},  {16, u"z", u"Z", u"Ω", u"ˇ"},
    {17, u"t", u"T", u"†", u"˝"}, {18, u"1", u"!", u"¡", u"¬"},  {19, u"2", u"\"", u"“", u"”"},
    {20, u"3", u"§", u"¶", u"#"}, {21, u"4", u"$", u"¢", u"£"},  {22, u"6", u"&", u"]", u"ˆ"},
    {23, u"5", u"%", u"[", u"ﬁ"}, {24, u"", u"", u"'", u"˘"}, // acute and grave dead keys
    {25, u"9", u")", u"}", u"˜"}, {26, u"7", u"/", u"|", u"\\"}, {27, u"ß", u"?", u"¿", u"˙"},
    {28, u"8", u"(", u"{", u"˛"}, {29, u"0", u"=", u"≠", u"¯"},  {30, u"+", u"*", u"±", u""},
    {31, u"o", u"O", u"ø", u"Ø"}, {32, u"u", u"U", u"", u"Û"}, // dead umlaut
    {33, u"ü", u"Ü", u"•", u"°"}, {34, u"i", u"I", u"⁄", u"Û"},  {35, u"p", u"P", u"π", u"∏"},
    {37, u"l", u"L", u"@", u"ﬂ"}, {38, u"j", u"J", u"º", u"ı"},  {39, u"ä", u"Ä", u"æ", u"Æ"},
    {40, u"k", u"K", u"", u"˚"},  {41, u"ö", u"Ö", u"œ", u"Œ"},  {42, u"#", u"'", u"‘", u"’"},
    {43, u",", u";", u"∞", u"˛"}, {44, u"-", u"_", u"–", u"—"},  {45, u"n", u"N", u"", u"ˆ"}, // dead tilde
    {46, u"m", u"M", u"µ", u"˜"}, {47, u".", u":", u"…", u"÷"},  {50, u"<", u">", u"≤", u"≥"},
    {65, u",", u",", u",", u","},
};

// Scans the rows in order and returns a pointer into the constant table, which stays valid for the
// whole run; null means the table has no such key.
const KeyRow *find(std::span<const KeyRow> rows, std::uint16_t keyCode)
{
    const auto it =
        std::find_if(rows.begin(), rows.end(), [keyCode](const KeyRow &row) { return row.keyCode == keyCode; });
    return it == rows.end() ? nullptr : &*it;
}

} // namespace

SimKeyboardLayout::SimKeyboardLayout(Layout layout, QObject *parent)
    : Platform::KeyboardLayout(parent)
    , m_layout(layout)
{
}

void SimKeyboardLayout::setLayout(Layout layout)
{
    if (layout == m_layout)
        return;
    // Stored before the signal, so a directly connected slot that asks for characters gets the new
    // layout's.
    m_layout = layout;
    emit layoutChanged();
}

std::optional<QString> SimKeyboardLayout::inputSourceID() const
{
    switch (m_layout) {
    case Layout::unitedStates:
        return QStringLiteral("us");
    case Layout::german:
        return QStringLiteral("de");
    case Layout::none:
        return std::nullopt;
    }
    // Reached only for a value outside the enumeration; leaving out a default case lets the
    // compiler warn when a layout is added without an answer.
    return std::nullopt;
}

std::optional<QString> SimKeyboardLayout::character(std::uint16_t keyCode, std::uint64_t modifiers) const
{
    if (m_layout == Layout::none)
        return std::nullopt;
    const KeyRow *row = find(m_layout == Layout::german ? std::span<const KeyRow>(germanKeys)
                                                        : std::span<const KeyRow>(unitedStatesKeys),
                             keyCode);
    // Return, code 36, is in neither layout table and is found here. A layout row with an empty
    // layer does not fall through to the shared keys.
    if (!row)
        row = find(sharedKeys, keyCode);
    if (!row)
        return std::nullopt;
    const bool shift = modifiers & shiftFlag;
    const bool option = modifiers & optionFlag;
    // With the German layout, key 37 and modifiers 0x80000 give the option layer, @; 0xA0000 sets
    // both bits and gives the shiftOption layer instead.
    const char16_t *text = option ? (shift ? row->shiftOption : row->option) : (shift ? row->shift : row->base);
    // An unmapped key and an empty layer give the same absent answer: Option with US key 14 finds
    // a row whose text is empty.
    if (!text || !*text)
        return std::nullopt;
    return QString::fromUtf16(text);
}

std::optional<QString> SimKeyboardLayout::capLabel(std::uint16_t keyCode) const
{
    // The German layout's dead keys without modifiers: the circumflex and the acute accent.
    if (m_layout == Layout::german && keyCode == 10)
        return QStringLiteral("^");
    // The layout check matters: in the US table key 24 types an equals sign, which character()
    // answers.
    if (m_layout == Layout::german && keyCode == 24)
        return QStringLiteral("\u00B4");
    // Without modifiers a letter key is labelled with its lower-case base text: key 0 gives a.
    return character(keyCode, 0);
}

QString toString(SimKeyboardLayout::Layout layout)
{
    switch (layout) {
    case SimKeyboardLayout::Layout::unitedStates:
        return QStringLiteral("unitedStates");
    case SimKeyboardLayout::Layout::german:
        return QStringLiteral("german");
    case SimKeyboardLayout::Layout::none:
        return QStringLiteral("none");
    }
    return {};
}

} // namespace Vorazar
