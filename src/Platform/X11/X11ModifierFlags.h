#pragma once

#include <xcb/xcb.h>

#include <array>
#include <cstdint>

namespace Vorazar::X11ModifierFlags {

// An X modifier mask (core event state or XKB mods) in the event-flag layout: Shift, Lock,
// Control, Mod1 (Alt, Option) and Mod4 (Super, Command). Button bits are left out.
std::uint64_t fromX(std::uint16_t state);

// Num Lock sits on Mod2 in every keymap the X servers we run on ship.
inline constexpr std::uint16_t numLockMask = XCB_MOD_MASK_2;
// A grab holds for one modifier state only, so each is made with every lock state.
inline constexpr std::array<std::uint16_t, 4> lockVariants{0, XCB_MOD_MASK_LOCK, numLockMask,
                                                           XCB_MOD_MASK_LOCK | numLockMask};

} // namespace Vorazar::X11ModifierFlags
