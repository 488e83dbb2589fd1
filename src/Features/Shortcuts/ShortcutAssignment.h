#pragma once

#include "Features/Layouts/WindowAction.h"
#include "Features/Shortcuts/ShortcutDefinition.h"

#include <QList>

#include <map>
#include <optional>

namespace Vorazar {

// Window-action bindings; an action without an entry is unbound.
using WindowActionShortcuts = std::map<WindowAction, ShortcutDefinition>;

struct ShortcutAssignmentOutcome {
    WindowActionShortcuts shortcuts;
    // Actions that lost the combination, by raw value ascending.
    QList<WindowAction> displaced;

    bool didDisplace() const { return !displaced.isEmpty(); }
    bool operator==(const ShortcutAssignmentOutcome &) const = default;
};

namespace ShortcutAssignment {

// Gives `action` the normalised `definition` (none clears it) and takes the exact same combination
// (key code and the four modifier bits) from every other action. Held-modifier overlaps with
// commands are the store's concern.
ShortcutAssignmentOutcome apply(const std::optional<ShortcutDefinition> &definition, WindowAction action,
                                WindowActionShortcuts shortcuts);

} // namespace ShortcutAssignment

// Sorts actions by raw value, comparing the strings by code point.
void sortByRawValue(QList<WindowAction> &actions);

} // namespace Vorazar
