#pragma once

#include <QString>

#include <cstdint>
#include <map>
#include <optional>

// The label on a key cap: a fixed symbol for special keys, else what the current layout types on
// the key, else the key's US name, else "Key " and the number.
namespace Vorazar::ShortcutKeyLabels {

// Enter, Tab, Space, Backspace, Esc, keypad Clear and Enter, Insert, the navigation keys, the
// arrows and F1 to F20: 37 keys that never show a layout character. Named as a PC keyboard prints
// them ("Esc", "Del", "PgUp"); the arrows and Tab are drawn as arrows.
const std::map<std::uint16_t, QString> &fixedLabels();
// The ANSI US layout's labels, used when the layout yields nothing usable: 65 keys.
const std::map<std::uint16_t, QString> &unitedStatesLabels();

QString label(std::uint16_t keyCode, const std::optional<QString> &layoutCharacter);

// A layout character fit for a key cap: trimmed, exactly one character that is neither a
// control, an unassigned nor a white-space character, upper-cased when its upper case is still one
// character (ä gives Ä, ß stays ß). None otherwise.
std::optional<QString> normalized(const std::optional<QString> &character);

} // namespace Vorazar::ShortcutKeyLabels
