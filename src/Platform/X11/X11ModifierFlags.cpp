/*
 * Translates an X modifier mask bit by bit into the platform's event flags; bits without a
 * counterpart here are dropped, so Shift with Mod2 (0x11) gives the shift flag alone.
 */
#include "Platform/X11/X11ModifierFlags.h"

#include "Platform/ModifierFlags.h"

#include <xcb/xproto.h>

namespace Vorazar::X11ModifierFlags {

std::uint64_t fromX(std::uint16_t state)
{
    std::uint64_t flags = 0;
    if (state & XCB_MOD_MASK_SHIFT)
        flags |= ModifierFlag::shift;
    if (state & XCB_MOD_MASK_LOCK)
        flags |= ModifierFlag::capsLock;
    if (state & XCB_MOD_MASK_CONTROL)
        flags |= ModifierFlag::control;
    if (state & XCB_MOD_MASK_1)
        flags |= ModifierFlag::option;
    if (state & XCB_MOD_MASK_4)
        flags |= ModifierFlag::command;
    return flags;
}

} // namespace Vorazar::X11ModifierFlags
