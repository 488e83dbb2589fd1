/*
 * Broadcasts named notifications over one signal; every observer is a connection whose own filter
 * decides at delivery whether a post reaches it.
 */
#include "Shared/NotificationCenter.h"

namespace Vorazar {

void NotificationCenter::post(const QString &name, const void *sender, const QVariantMap &userInfo)
{
    if (name.isEmpty())
        return;
    m_posted.send(Notification{name, sender, userInfo});
}

Subscription NotificationCenter::observe(const QString &name, const void *sender, Observer observer)
{
    return m_posted.connect([name, sender, observer = std::move(observer)](const Notification &notification) {
        if (!name.isEmpty() && notification.name != name)
            return;
        // A post without a sender fails this too once the observer has named one.
        if (sender && notification.sender != sender)
            return;
        observer(notification);
    });
}

} // namespace Vorazar
