#pragma once

#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11KeyboardTap.h"

#include "BenchKeyboard.h"
#include "BenchRootWatch.h"

#include <QString>

#include <cstdint>
#include <memory>

namespace Vorazar {

// What a switcher benchmark presses keys with and watches the screen by: its own keyboard
// connection, the keyboard tap the switcher's key handling reads (a connection of its own), the
// root watch, and the key codes of Super, Tab, Escape, Alt and F11 (openbox's cycling binding).
struct BenchSwitcherKeys {
    BenchKeyboard keys;
    std::unique_ptr<X11KeyboardTap> tap;
    std::unique_ptr<BenchRootWatch> watch;
    std::uint8_t super = 0, tab = 0, escape = 0, alt = 0, f11 = 0;

    // False when a connection cannot be opened or a key has no code on this desktop.
    bool openSwitcherKeys(const QString &displayName)
    {
        if (!keys.open(displayName, false))
            return false;
        const auto keycode = [&](std::uint16_t key) { return keys.layout->keycode(key).value_or(0); };
        super = keycode(55);
        tab = keycode(48);
        escape = keycode(53);
        alt = keycode(58);
        f11 = keycode(103);
        if (!super || !tab || !escape || !alt || !f11)
            return false;
        auto opened = X11Connection::connect(displayName);
        if (!opened)
            return false;
        tap = std::make_unique<X11KeyboardTap>(std::move(*opened), *keys.layout);
        watch = std::make_unique<BenchRootWatch>(displayName);
        return watch->isOpen();
    }
};

} // namespace Vorazar
