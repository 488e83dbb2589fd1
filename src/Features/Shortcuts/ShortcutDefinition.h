#pragma once

#include "Features/Shortcuts/MenuKeyboardShortcut.h"
#include "Platform/ModifierFlags.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <expected>
#include <iosfwd>
#include <optional>

namespace Vorazar {

namespace Platform {
class KeyboardLayout;
}

// Why a stored binding (or a table of them) could not be read.
enum class ShortcutDecodingError {
    invalidJson, // not JSON, truncated, trailing garbage or not UTF-8
    notAnObject, // the document or a binding is not a JSON object
    missingMember, // "keyCode" or "modifiers" is absent
    notAnInteger, // a member is not an integer number (a string, a fraction, an exponent...)
    outOfRange, // negative, a key code above 65535 or modifiers above 2^64 - 1
};

QString toString(ShortcutDecodingError error);
QString description(ShortcutDecodingError error);
void PrintTo(ShortcutDecodingError error, std::ostream *os);

// One key binding: a virtual key code (numbered by key position: 0 = A, 48 = Tab, 123 = Left
// Arrow) and the raw modifier flags. Equality compares both fields as stored, every bit
// included; comparisons between bindings go through normalized().
struct ShortcutDefinition {
    std::uint16_t keyCode = 0;
    std::uint64_t modifiers = 0;

    bool operator==(const ShortcutDefinition &) const = default;

    std::uint64_t normalizedModifiers() const { return modifiers & ModifierFlag::shortcutMask; }
    // The same key with only Shift, Control, Option and Command kept.
    ShortcutDefinition normalized() const { return {keyCode, normalizedModifiers()}; }

    // Modifier names in the order Ctrl, Alt, Shift, Super, then the key's label in `layout` (none: no layout
    // characters, so the fixed and US labels).
    QStringList tokens(const Platform::KeyboardLayout *layout) const;
    QString displayString(const Platform::KeyboardLayout *layout) const;

    // The binding as a menu key equivalent: special keys and F1 to F20 by table (keypad Enter is
    // Return), any other key by the lower-cased character it types in `layout`. None when the
    // layout gives the key no character.
    std::optional<MenuKeyboardShortcut> menuShortcut(const Platform::KeyboardLayout *layout) const;

    // {"keyCode":K,"modifiers":M}, modifiers as stored (unmasked). Members other than these two
    // are ignored when reading; integers are read exactly, never through a double.
    QByteArray encodeJson() const;
    static std::expected<ShortcutDefinition, ShortcutDecodingError> decodeJson(QByteArrayView data);

    QString toString() const; // "48+0x100000"
};

size_t qHash(const ShortcutDefinition &definition, size_t seed = 0) noexcept;
void PrintTo(const ShortcutDefinition &definition, std::ostream *os);

} // namespace Vorazar
