#pragma once

#include <QString>

#include <cstdint>
#include <map>
#include <optional>

// The label on a key cap: a fixed name for special keys, else what the current layout types on
// the key, else the key's US name, else "Key " and the number (no key of the table).
namespace Vorazar::ShortcutKeyLabels {

// The keys that never show a layout character, 70 of them: Enter, Tab, Space, Backspace, Esc,
// keypad Enter, Insert, the navigation keys, the arrows and F1 to F20, named as a PC keyboard
// prints them ("Esc", "Del", "PgUp"; the arrows and Tab drawn as arrows); the modifiers, the media
// and language keys and Menu by their names ("Mute", "Hangul"); and every keypad key apart from the
// key that types the same character ("Keypad 1").
const std::map<std::uint16_t, QString> &fixedLabels();
// The ANSI US layout's labels, used when the layout yields nothing usable: 65 keys.
const std::map<std::uint16_t, QString> &unitedStatesLabels();

// The key table: a key code a binding may be on names a key of a PC keyboard that the platform
// maps (X11KeyCodeTable), and each has a name in one of the tables above. Any other is no key's.
bool isKey(std::uint16_t keyCode);

QString label(std::uint16_t keyCode, const std::optional<QString> &layoutCharacter);

// A layout character fit for a key cap: trimmed, exactly one character that is neither a
// control, an unassigned nor a white-space character, upper-cased when its upper case is still one
// character (ä gives Ä, ß stays ß). None otherwise.
std::optional<QString> normalized(const std::optional<QString> &character);

} // namespace Vorazar::ShortcutKeyLabels
