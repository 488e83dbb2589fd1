#pragma once

#include "Shared/Signal.h"
#include "Shared/Subscription.h"

#include <QString>
#include <QVariantMap>

#include <functional>

namespace Vorazar {

struct Notification {
    QString name;
    const void *sender = nullptr; // identity only; never dereferenced
    QVariantMap userInfo;
    bool operator==(const Notification &) const = default;
};

// A notification centre owned by whoever builds the services and passed to them; there is no
// shared default instance. Observers run synchronously on the posting thread, in the order they
// subscribed. Single-thread use.
class NotificationCenter {
public:
    using Observer = std::function<void(const Notification &)>;

    NotificationCenter() = default;
    NotificationCenter(const NotificationCenter &) = delete;
    NotificationCenter &operator=(const NotificationCenter &) = delete;

    // A post without a name reaches nobody.
    void post(const QString &name, const void *sender = nullptr, const QVariantMap &userInfo = {});

    // An empty name observes every notification; a null sender observes every sender.
    [[nodiscard]] Subscription observe(const QString &name, const void *sender, Observer observer);
    [[nodiscard]] Subscription observe(const QString &name, Observer observer)
    {
        return observe(name, nullptr, std::move(observer));
    }

private:
    Signal<Notification> m_posted;
};

} // namespace Vorazar
