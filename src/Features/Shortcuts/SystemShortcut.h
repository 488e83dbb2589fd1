#pragma once

#include "Features/Shortcuts/ShortcutDefinition.h"

#include <QString>

#include <optional>

namespace Vorazar {

// A combination the system or a menu of some application already takes.
struct SystemShortcut {
    int identifier = 0;
    ShortcutDefinition shortcut;
    std::optional<QString> name;
    // Set when the entry is a menu item's key equivalent rather than a system-wide hot key.
    std::optional<QString> menuCommandTitle;
    // The combination also blocks application menu commands that would use it.
    bool reservesMatchingMenuCommand = false;

    bool operator==(const SystemShortcut &) const = default;
};

} // namespace Vorazar
