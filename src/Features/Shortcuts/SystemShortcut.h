#pragma once

#include "Features/Layouts/WindowAction.h"
#include "Features/Shortcuts/ShortcutCommand.h"
#include "Features/Shortcuts/ShortcutDefinition.h"

#include <QString>

#include <optional>

namespace Vorazar {

// A combination the system or a menu of some application already takes.
struct SystemShortcut {
    // The system's number for a hot key (0 or more); -1, -2, ... for a hot key in force with no
    // numbered counterpart; -10000, ... for the global menu key equivalents and -20000, ... for
    // this application's own.
    int identifier = 0;
    ShortcutDefinition shortcut; // normalized
    // Completes "The system uses this combination for ..."; none when unknown.
    std::optional<QString> name;
    // Set when the entry is a menu item's key equivalent rather than a system-wide hot key.
    std::optional<QString> menuCommandTitle;
    // The combination also blocks application menu commands that would use it.
    bool reservesMatchingMenuCommand = false;

    bool operator==(const SystemShortcut &) const = default;

    QString describedName() const;
    // Whether this entry takes the combination from `command`'s own menu item.
    bool reservesApplicationCommand(ShortcutCommand command) const;
};

// A window action bound to a combination that a catalogue entry already takes.
struct SystemShortcutConflict {
    WindowAction action;
    ShortcutDefinition shortcut; // the action's binding, normalized
    SystemShortcut systemShortcut;

    bool operator==(const SystemShortcutConflict &) const = default;

    QString message() const;
};

} // namespace Vorazar
