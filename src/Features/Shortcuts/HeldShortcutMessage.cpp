/*
 * Words the message about a shortcut another program holds and posts it as a notification with the
 * text under "message".
 */
#include "Features/Shortcuts/HeldShortcutMessage.h"

#include "Shared/NotificationCenter.h"

namespace Vorazar {

QString heldShortcutMessage(const QString &combination, const QString &commandTitle)
{
    // Both texts go in through one arg call, so a "%2" inside the combination is not replaced by
    // the title.
    return QStringLiteral("The shortcut %1 for \"%2\" is held by another program, usually the window manager's own "
                          "binding for the same keys; it does nothing here until that binding is freed.")
        .arg(combination, commandTitle);
}

void postHeldShortcut(NotificationCenter &notifications, const void *sender, const QString &message)
{
    notifications.post(shortcutHeldNotification, sender, {{QStringLiteral("message"), message}});
}

} // namespace Vorazar
