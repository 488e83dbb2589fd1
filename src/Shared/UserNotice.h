#pragma once

#include <QString>

namespace Vorazar {

class NotificationCenter;

// Something the user is told where they are, not only in the log or a settings page (a
// recording that stopped itself, no window manager): the tray shows it. Posted with userInfo
// "title" and "message".
inline const QString userNoticeNotification = QStringLiteral("VorazarUserNotice");
void postUserNotice(NotificationCenter &notifications, const void *sender, const QString &title,
                    const QString &message);

// What a notice said no longer holds (the window manager answers again): the tray takes its
// note down while it still shows it. Posted with userInfo "title".
inline const QString userNoticeWithdrawnNotification = QStringLiteral("VorazarUserNoticeWithdrawn");
void withdrawUserNotice(NotificationCenter &notifications, const void *sender, const QString &title);

} // namespace Vorazar
