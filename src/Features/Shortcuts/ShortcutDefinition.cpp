/*
 * Turns bindings into display text, menu key equivalents, hashes and diagnostic strings. tokens(),
 * displayString() and menuShortcut() first reduce the modifiers to the four that count, so stray
 * flag bits never reach the user or a menu. toString() and qHash() keep the modifiers as stored,
 * in line with equality.
 */
#include "Features/Shortcuts/ShortcutDefinition.h"

#include "Features/Shortcuts/ShortcutFormatter.h"
#include "Platform/KeyboardLayout.h"

#include <QHashFunctions>
#include <QTextBoundaryFinder>

#include <map>
#include <ostream>

namespace Vorazar {

QString toString(ShortcutDecodingError error)
{
    switch (error) {
    case ShortcutDecodingError::invalidJson:
        return QStringLiteral("invalidJson");
    case ShortcutDecodingError::notAnObject:
        return QStringLiteral("notAnObject");
    case ShortcutDecodingError::missingMember:
        return QStringLiteral("missingMember");
    case ShortcutDecodingError::notAnInteger:
        return QStringLiteral("notAnInteger");
    case ShortcutDecodingError::outOfRange:
        return QStringLiteral("outOfRange");
    }
    return {};
}

QString description(ShortcutDecodingError error)
{
    switch (error) {
    case ShortcutDecodingError::invalidJson:
        return QStringLiteral("The stored shortcut is not valid JSON.");
    case ShortcutDecodingError::notAnObject:
        return QStringLiteral("The stored shortcut is not a JSON object.");
    case ShortcutDecodingError::missingMember:
        return QStringLiteral("The stored shortcut lacks its key code or its modifiers.");
    case ShortcutDecodingError::notAnInteger:
        return QStringLiteral("The stored shortcut's key code or modifiers is not an integer.");
    case ShortcutDecodingError::outOfRange:
        return QStringLiteral("The stored shortcut's key code or modifiers is out of range.");
    }
    return {};
}

void PrintTo(ShortcutDecodingError error, std::ostream *os) { *os << toString(error).toStdString(); }

QStringList ShortcutDefinition::tokens(const Platform::KeyboardLayout *layout) const
{
    return ShortcutFormatter::tokens(keyCode, normalizedModifiers(), layout);
}

QString ShortcutDefinition::displayString(const Platform::KeyboardLayout *layout) const
{
    return ShortcutFormatter::string(keyCode, normalizedModifiers(), layout);
}

std::optional<MenuKeyboardShortcut> ShortcutDefinition::menuShortcut(const Platform::KeyboardLayout *layout) const
{
    // Consulted before the layout, so these keys have an equivalent even when `layout` is null.
    // Codes 36 and 76 share one equivalent, while 51 and 117 stay distinct.
    static const std::map<std::uint16_t, QString> specialKeys{
        {36, KeyEquivalent::returnKey},      {48, KeyEquivalent::tab},         {49, KeyEquivalent::space},
        {51, KeyEquivalent::deleteKey},      {53, KeyEquivalent::escape},      {71, KeyEquivalent::clear},
        {76, KeyEquivalent::returnKey},      {115, KeyEquivalent::home},       {116, KeyEquivalent::pageUp},
        {117, KeyEquivalent::deleteForward}, {119, KeyEquivalent::end},        {121, KeyEquivalent::pageDown},
        {123, KeyEquivalent::leftArrow},     {124, KeyEquivalent::rightArrow}, {125, KeyEquivalent::downArrow},
        {126, KeyEquivalent::upArrow},
    };
    // F1 to F20 by key code, in order.
    static constexpr std::uint16_t functionKeyCodes[] = {122, 120, 99,  118, 96,  97,  98, 100, 101, 109,
                                                         103, 111, 105, 107, 113, 106, 64, 79,  80,  90};

    const std::uint64_t flags = normalizedModifiers();
    if (const auto it = specialKeys.find(keyCode); it != specialKeys.end())
        return MenuKeyboardShortcut{it->second, flags};
    // The position in the array gives the function key's number: code 96 is at index 4, so it
    // becomes F5. The bound of 20 must stay equal to the array's length.
    for (int i = 0; i < 20; ++i) {
        if (functionKeyCodes[i] == keyCode)
            return MenuKeyboardShortcut{KeyEquivalent::functionKey(i + 1), flags};
    }
    // From here on the result depends on the layout: the same key code can give different
    // equivalents under different layouts, and none without one.
    const std::optional<QString> character = layout ? layout->character(keyCode, 0) : std::nullopt;
    if (!character)
        return std::nullopt;
    const QString lower = character->toLower();
    if (lower.isEmpty())
        return std::nullopt;
    // A key may type more than one character, but the equivalent keeps just the first grapheme.
    // Cutting at a grapheme boundary rather than after one QChar keeps surrogate pairs and
    // combining marks whole. If no boundary is found, the entire string is used.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, lower);
    const qsizetype end = finder.toNextBoundary();
    return MenuKeyboardShortcut{lower.left(end > 0 ? end : lower.size()), flags};
}

QString ShortcutDefinition::toString() const
{
    return QStringLiteral("%1+0x%2").arg(keyCode).arg(quint64(modifiers), 0, 16);
}

size_t qHash(const ShortcutDefinition &definition, size_t seed) noexcept
{
    // Hashes the raw fields because operator== compares them raw. Two bindings that agree only
    // after normalized() are different keys in a hash table, so normalise them before using them
    // as keys.
    return qHashMulti(seed, definition.keyCode, quint64(definition.modifiers));
}

void PrintTo(const ShortcutDefinition &definition, std::ostream *os) { *os << definition.toString().toStdString(); }

QString MenuKeyboardShortcut::toString() const
{
    QString key;
    // Works on code points, so a surrogate pair prints as one value, and a key of several code
    // points prints them back to back, as in "U+0065U+0301". Padding to four digits turns "q" into
    // "U+0071".
    for (const char32_t scalar : keyEquivalent.toUcs4())
        key += QStringLiteral("U+%1").arg(quint32(scalar), 4, 16, QLatin1Char('0')).toUpper();
    return QStringLiteral("%1+0x%2").arg(key).arg(quint64(modifiers), 0, 16);
}

void PrintTo(const MenuKeyboardShortcut &shortcut, std::ostream *os) { *os << shortcut.toString().toStdString(); }

// Expects a number from 1 to 20, as menuShortcut() passes: 1 gives U+F704, 5 gives U+F708 and 20
// gives U+F717. The code points are consecutive, so no table is needed.
QString KeyEquivalent::functionKey(int number) { return QString(QChar(char16_t(0xF704 + number - 1))); }

} // namespace Vorazar
