#pragma once

#include <QString>

#include <cstdint>
#include <iosfwd>

namespace Vorazar {

// A binding as a menu item's keyboard shortcut: the key equivalent (one character; special keys
// use the menu system's private-use characters, such as U+F702 for Left Arrow) and the four
// shortcut modifier bits.
struct MenuKeyboardShortcut {
    QString keyEquivalent;
    std::uint64_t modifiers = 0;

    bool operator==(const MenuKeyboardShortcut &) const = default;
    QString toString() const;
};

// The key equivalents of special keys.
namespace KeyEquivalent {
inline const QString returnKey = QStringLiteral("\r");
inline const QString tab = QStringLiteral("\t");
inline const QString space = QStringLiteral(" ");
inline const QString deleteKey = QString(QChar(0x08));
inline const QString escape = QString(QChar(0x1B));
inline const QString clear = QString(QChar(0xF739));
inline const QString home = QString(QChar(0xF729));
inline const QString pageUp = QString(QChar(0xF72C));
inline const QString deleteForward = QString(QChar(0xF728));
inline const QString end = QString(QChar(0xF72B));
inline const QString pageDown = QString(QChar(0xF72D));
inline const QString upArrow = QString(QChar(0xF700));
inline const QString downArrow = QString(QChar(0xF701));
inline const QString leftArrow = QString(QChar(0xF702));
inline const QString rightArrow = QString(QChar(0xF703));
// F1 is U+F704, F20 is U+F717.
QString functionKey(int number);
} // namespace KeyEquivalent

void PrintTo(const MenuKeyboardShortcut &shortcut, std::ostream *os);

} // namespace Vorazar
