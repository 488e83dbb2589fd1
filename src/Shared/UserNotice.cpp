/*
 * Turns a notice and its withdrawal into posts on the notification center; the withdrawal carries
 * no message, so a receiver has just sender and title to match them.
 */
#include "Shared/UserNotice.h"

#include "Shared/NotificationCenter.h"

namespace Vorazar {

void postUserNotice(NotificationCenter &notifications, const void *sender, const QString &title, const QString &message)
{
    notifications.post(userNoticeNotification, sender,
                       {{QStringLiteral("title"), title}, {QStringLiteral("message"), message}});
}

void withdrawUserNotice(NotificationCenter &notifications, const void *sender, const QString &title)
{
    notifications.post(userNoticeWithdrawnNotification, sender, {{QStringLiteral("title"), title}});
}

} // namespace Vorazar
