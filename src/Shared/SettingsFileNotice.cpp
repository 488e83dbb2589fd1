/*
 * Packs a settings-file notice into a notification's user info and rebuilds it on the receiving
 * side, so both directions must keep the same keys.
 */
#include "Shared/SettingsFileNotice.h"

#include "Shared/ApplicationNotifications.h"
#include "Shared/NotificationCenter.h"

namespace Vorazar {

void SettingsFileNotice::post(NotificationCenter &notifications) const
{
    notifications.post(
        ApplicationNotifications::settingsFileNotice, nullptr,
        {{QStringLiteral("kind"), int(kind)}, {QStringLiteral("title"), title}, {QStringLiteral("message"), text}});
}

std::optional<SettingsFileNotice> SettingsFileNotice::from(const Notification &notification)
{
    if (notification.name != ApplicationNotifications::settingsFileNotice)
        return std::nullopt;
    // A missing or non-numeric kind becomes 0 here and is then judged by the range check like any
    // other number.
    const int kind = notification.userInfo.value(QStringLiteral("kind")).toInt();
    // Kinds declared outside these two ends would be posted but dropped here.
    if (kind < int(Kind::notSaved) || kind > int(Kind::notRead))
        return std::nullopt;
    return SettingsFileNotice{Kind(kind), notification.userInfo.value(QStringLiteral("title")).toString(),
                              notification.userInfo.value(QStringLiteral("message")).toString()};
}

} // namespace Vorazar
