#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

namespace Vorazar {

namespace Platform {
class KeyboardLayout;
}

// The display tokens of a key combination: one name per modifier in the fixed order Ctrl, Alt,
// Shift, Super (the keys a PC keyboard labels), whatever the bits' order, then exactly one key
// label in the current layout. Bits other than the four shortcut modifiers show nothing. The
// one-string form joins the tokens with "+": "Ctrl+Alt+←".
namespace ShortcutFormatter {

QStringList tokens(std::uint16_t keyCode, std::uint64_t modifiers, const Platform::KeyboardLayout *layout);
QString string(std::uint16_t keyCode, std::uint64_t modifiers, const Platform::KeyboardLayout *layout);

} // namespace ShortcutFormatter

} // namespace Vorazar
