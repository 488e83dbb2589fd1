/*
 * Words the message for a taken combination and decides whether an entry blocks an application
 * command.
 */
#include "Features/Shortcuts/SystemShortcut.h"

namespace Vorazar {

QString SystemShortcut::describedName() const { return name.value_or(QStringLiteral("a built-in system shortcut")); }

bool SystemShortcut::reservesApplicationCommand(ShortcutCommand command) const
{
    // Without a menu title the entry is a system-wide hot key, which blocks commands of every
    // scope.
    if (!menuCommandTitle)
        return true;
    return reservesMatchingMenuCommand && scope(command) == ShortcutCommandScope::application;
}

QString SystemShortcutConflict::message() const
{
    return QStringLiteral("The system uses this combination for %1.").arg(systemShortcut.describedName());
}

} // namespace Vorazar
