#pragma once

#include "Features/Shortcuts/ShortcutCommand.h"
#include "Features/Shortcuts/ShortcutDefinition.h"

#include <cstdint>
#include <optional>
#include <set>

namespace Vorazar {

namespace Platform {
class KeyboardLayout;
}

// The modifiers that hold the switcher open: always 0, plus the holding modifier of each launch
// binding.
using HoldingModifiers = std::set<std::uint64_t>;

namespace ShortcutBindingConflict {

// Whether two bindings collide; each comes with its command, none for a window action's binding.
// Commands that may share a key (conflicts() false) never collide. Keys match by menu key
// equivalent when an application command is involved and both bindings have one (so Return and
// keypad Enter match), else by key code. Modifiers match when, for some h in `holding`, the
// normalised modifiers are equal after adding h to the side(s) whose command runs during a
// switcher session. An empty `holding` never collides.
bool overlaps(const ShortcutDefinition &a, std::optional<ShortcutCommand> commandA, const ShortcutDefinition &b,
              std::optional<ShortcutCommand> commandB, const HoldingModifiers &holding,
              const Platform::KeyboardLayout *layout);

} // namespace ShortcutBindingConflict

} // namespace Vorazar
