#pragma once

#include <QString>

namespace Vorazar {

class NotificationCenter;

// What the terminal, the log and the user are told of a shortcut another program holds (the
// window manager, mostly): the combination and what it would do here.
QString heldShortcutMessage(const QString &combination, const QString &commandTitle);

// Posted once for each combination a service finds held, with userInfo "message" (the text
// above), so that the user hears of it where they look, not only in the terminal.
inline const QString shortcutHeldNotification = QStringLiteral("VorazarShortcutHeld");
void postHeldShortcut(NotificationCenter &notifications, const void *sender, const QString &message);

} // namespace Vorazar
