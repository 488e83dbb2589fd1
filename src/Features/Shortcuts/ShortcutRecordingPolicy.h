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
