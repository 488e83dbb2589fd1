#pragma once

#include <cstdint>

namespace Vorazar::X11ModifierFlags {

// An X modifier mask (core event state or XKB mods) in the event-flag layout: Shift, Lock,
// Control, Mod1 (Alt, Option) and Mod4 (Super, Command). Button bits are left out.
std::uint64_t fromX(std::uint16_t state);

} // namespace Vorazar::X11ModifierFlags
