#pragma once

#include "Features/Shortcuts/MenuKeyboardShortcut.h"
#include "Features/Shortcuts/ShortcutCommand.h"
#include "Features/Shortcuts/ShortcutDefinition.h"
#include "Features/Shortcuts/SystemShortcut.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>
#include <set>

namespace Vorazar {

namespace Platform {
class KeyboardLayout;
}

// Which combinations the recorder refuses, with the reason shown to the user.
namespace ShortcutRecordingPolicy {

// The recorder's modifier rule, which every stored binding passes too: a binding of a target that
// takes no key alone (a window action, `command` none, or a command whose allowsUnmodified is
// false) needs at least one of Shift, Control, Option and Command among its normalized modifiers.
bool needsModifier(const ShortcutDefinition &binding, std::optional<ShortcutCommand> command);
// Why a stored binding is not one the recorder records for its target: modifier flags beyond the
// four it keeps, or none of them where the target needs one. None where it is.
std::optional<QString> notRecordable(const ShortcutDefinition &binding, std::optional<ShortcutCommand> command);

// Delete, Home, Page Up, Forward Delete, End, Page Down and the four arrows.
const std::set<std::uint16_t> &navigationKeyCodes();

// Command-A, -Z, -X, -C, -V, -B, -U, -I and Command-Shift-Z (text editing); Command-H, -W, -M,
// -grave accent and Command-Shift-grave accent (standard menu commands).
std::optional<QString> standardMenuReservation(const MenuKeyboardShortcut &shortcut);

// Why an application menu command may not take `definition`; none when it may, and always none
// for commands of the other scopes.
std::optional<QString> systemReservation(const ShortcutDefinition &definition, ShortcutCommand command,
                                         const QList<SystemShortcut> &systemShortcuts,
                                         const Platform::KeyboardLayout *layout);

// The shortcut an application command's own menu item carries: the binding's menu shortcut
// unless the command is of another scope or systemReservation() gives a reason.
std::optional<MenuKeyboardShortcut> applicationMenuShortcut(const ShortcutDefinition &definition,
                                                            ShortcutCommand command,
                                                            const QList<SystemShortcut> &systemShortcuts,
                                                            const Platform::KeyboardLayout *layout);

} // namespace ShortcutRecordingPolicy

} // namespace Vorazar
