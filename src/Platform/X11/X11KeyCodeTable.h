#pragma once

// Free of xcb and xkbcommon headers: the keymap is only named.

#include <cstdint>
#include <optional>
#include <span>

struct xkb_keymap;

namespace Vorazar {

// Where a stored key code (numbered by position as on the platform bindings come from: 0 = A,
// 123 = Left Arrow) sits on a PC keyboard: its XKB key name, its keycode under the evdev rules,
// and the keysym the US layout gives it.
struct X11KeyPosition {
    std::uint16_t keyCode;
    const char *xkbName;
    std::uint8_t evdevKeycode;
    std::uint32_t unitedStatesKeysym;
};

namespace X11KeyCodeTable {

// Every key position with a PC counterpart, by key code.
std::span<const X11KeyPosition> positions();
const X11KeyPosition *position(std::uint16_t keyCode);

// The X keycode of a key position in `keymap`: by XKB key name (aliases included), else by the
// US keysym on any level of the first layout, else the evdev keycode when the keymap has such a
// key. None without a keymap or for a position without a PC counterpart.
std::optional<std::uint8_t> keycode(std::uint16_t keyCode, xkb_keymap *keymap);
// The stored key code of an X keycode, the reverse of keycode().
std::optional<std::uint16_t> keyCode(std::uint8_t keycode, xkb_keymap *keymap);

} // namespace X11KeyCodeTable

} // namespace Vorazar
