/*
 * apply() edits the table it receives by value and returns it together with the displaced actions,
 * so a caller adopts the result by storing it.
 */
#include "Features/Shortcuts/ShortcutAssignment.h"

#include <algorithm>

namespace Vorazar {

void sortByRawValue(QList<WindowAction> &actions)
{
    std::sort(actions.begin(), actions.end(), [](WindowAction a, WindowAction b) { return rawValue(a) < rawValue(b); });
}

namespace ShortcutAssignment {

ShortcutAssignmentOutcome apply(const std::optional<ShortcutDefinition> &definition, WindowAction action,
                                WindowActionShortcuts shortcuts)
{
    if (!definition) {
        shortcuts.erase(action);
        return {std::move(shortcuts), {}};
    }
    const ShortcutDefinition normalized = definition->normalized();
    QList<WindowAction> displaced;
    // Collects first and erases afterwards, because erasing the current map entry here would
    // invalidate the loop's iterator. The action's own old binding is skipped, so it is never
    // reported as displaced.
    for (const auto &[other, binding] : shortcuts) {
        if (other != action && binding.keyCode == normalized.keyCode
            && binding.normalizedModifiers() == normalized.modifiers)
            displaced.append(other);
    }
    sortByRawValue(displaced);
    for (const WindowAction other : displaced)
        shortcuts.erase(other);
    shortcuts[action] = normalized;
    return {std::move(shortcuts), std::move(displaced)};
}

} // namespace ShortcutAssignment

} // namespace Vorazar
