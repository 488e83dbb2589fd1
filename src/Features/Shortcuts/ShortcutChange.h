#pragma once

#include "Features/Layouts/WindowAction.h"
#include "Features/Shortcuts/ShortcutAssignment.h"
#include "Features/Shortcuts/ShortcutCommand.h"
#include "Features/Shortcuts/ShortcutDefinition.h"
#include "Features/Shortcuts/ShortcutPreset.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace Vorazar {

namespace Platform {
class KeyboardLayout;
}

// One change to the bindings that can be undone: a recorded binding or an applied preset, with
// the tables as they were before it. Two changes are equal exactly when their ids are.
struct ShortcutChange {
    QUuid id;
    std::optional<WindowAction> action; // the action that received a binding
    std::optional<ShortcutDefinition> shortcut; // the combination assigned; none for a preset or a clear
    QList<WindowAction> displaced; // actions that lost their binding
    WindowActionShortcuts previousShortcuts;
    std::optional<ShortcutCommand> command; // the command that received a binding
    QList<ShortcutCommand> displacedCommands; // commands that lost their binding
    std::optional<CommandShortcuts> previousCommandShortcuts;
    std::optional<ShortcutPreset> preset;

    bool operator==(const ShortcutChange &other) const { return id == other.id; }

    // It took the combination from at least one other action or command.
    bool hasDisplacements() const { return !displaced.isEmpty() || !displacedCommands.isEmpty(); }
    // Worth a banner: something was displaced, or a preset was applied.
    bool needsAttention() const { return hasDisplacements() || preset.has_value(); }

    // The banner text: "Ctrl+Alt+Enter was taken from Top Half.", "... and 2 more.", the preset sentence
    // "Applying the layout preset cleared the shortcut for A, B.", "Magnet applied.", or empty.
    QString message(const Platform::KeyboardLayout *layout) const;
};

} // namespace Vorazar
