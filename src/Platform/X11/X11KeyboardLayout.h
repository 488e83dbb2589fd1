#pragma once

// Free of xcb and xkbcommon headers: other folders may include it.

#include "Platform/KeyboardLayout.h"

#include <QString>

#include <cstdint>
#include <expected>
#include <optional>

struct xkb_context;
struct xkb_keymap;
struct xkb_state;

namespace Vorazar {

class X11Connection;
class X11EventPump;

enum class X11KeyboardLayoutError {
    extensionMissing, // the server has no usable XKEYBOARD extension
    keymapUnavailable, // the core keyboard's keymap could not be read
};

QString toString(X11KeyboardLayoutError error);
QString description(X11KeyboardLayoutError error);

// The core keyboard's layout, read through XKB: the keymap of all its layouts (groups) and the
// one in force. Follows keymap replacements (setxkbmap) and group switches as they happen, and
// sends layoutChanged() after each. Events arrive through the pump, whose owner starts it.
//
// Shift selects the shifted level and Option the third level (AltGr), the layer that types a
// layout's additional characters; Control, Command (Super) and locks are ignored.
class X11KeyboardLayout final : public Platform::KeyboardLayout {
    Q_OBJECT
public:
    X11KeyboardLayout(X11Connection &connection, X11EventPump &pump, QObject *parent = nullptr);
    ~X11KeyboardLayout() override;

    // Reads the keymap and the current group and subscribes to their changes.
    std::expected<void, X11KeyboardLayoutError> start();
    void stop(); // safe to call twice

    // The name the keymap gives the layout in force ("English (US)", "German"); absent before
    // start().
    std::optional<QString> inputSourceID() const override;
    std::optional<QString> character(std::uint16_t keyCode, std::uint64_t modifiers = 0) const override;
    std::optional<QString> capLabel(std::uint16_t keyCode) const override;

    // The X keycode at a key position in the current keymap, for grabs, and back.
    std::optional<std::uint8_t> keycode(std::uint16_t keyCode) const;
    std::optional<std::uint16_t> keyCode(std::uint8_t keycode) const;
    // The index of the layout in force; absent before start().
    std::optional<std::uint32_t> currentLayoutIndex() const;

private:
    // The keysym the key types with the modifier flags in the layout in force; absent for none.
    std::optional<std::uint32_t> keysym(std::uint16_t keyCode, std::uint64_t modifiers) const;
    bool reloadKeymap();
    void handleXkbEvent(std::uint8_t xkbType, const void *event);
    void releaseKeymap();

    X11Connection &m_connection;
    X11EventPump &m_pump;
    xkb_context *m_context = nullptr;
    xkb_keymap *m_keymap = nullptr;
    xkb_state *m_state = nullptr;
    std::int32_t m_deviceId = -1;
    std::uint8_t m_eventBase = 0;
    std::uint32_t m_shiftMask = 0;
    std::uint32_t m_levelThreeMask = 0;
    int m_handler = 0;
};

} // namespace Vorazar
