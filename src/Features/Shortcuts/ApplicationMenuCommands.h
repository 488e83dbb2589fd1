#pragma once

#include "Features/Shortcuts/MenuKeyboardShortcut.h"
#include "Features/Shortcuts/ShortcutCommand.h"
#include "Features/Shortcuts/SystemShortcut.h"

#include <QKeySequence>
#include <QList>
#include <QString>

#include <optional>

namespace Vorazar {

namespace Platform {
class KeyboardLayout;
}

// One item of the application menu's own group: its title, the command whose binding it carries
// and the shortcut it shows (none until the system shortcuts are known, or when the binding may
// not be a menu shortcut).
struct ApplicationMenuItem {
    QString title;
    ShortcutCommand command = ShortcutCommand::openSettings;
    std::optional<MenuKeyboardShortcut> shortcut;

    bool operator==(const ApplicationMenuItem &) const = default;
};

namespace ApplicationMenuCommands {

// "Settings…", "Search Settings" and "Quit <applicationName>", each with the shortcut of its
// command's binding as the recording policy allows it. Without a loaded system-shortcut list no
// item carries a shortcut.
QList<ApplicationMenuItem> items(const CommandShortcuts &bindings,
                                 const std::optional<QList<SystemShortcut>> &systemShortcuts,
                                 const Platform::KeyboardLayout *layout, const QString &applicationName);

// The key sequence of a menu shortcut, modifiers as the X11 backend maps them (Command is the
// Super key, Option is Alt); empty for a key equivalent Qt has no key for.
QKeySequence keySequence(const MenuKeyboardShortcut &shortcut);

// The key sequence of a command's item given the system shortcuts; empty when it carries none.
QKeySequence keySequence(const CommandShortcuts &bindings, ShortcutCommand command,
                         const QList<SystemShortcut> &systemShortcuts, const Platform::KeyboardLayout *layout);

} // namespace ApplicationMenuCommands

} // namespace Vorazar
