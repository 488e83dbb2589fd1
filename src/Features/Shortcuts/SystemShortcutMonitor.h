#pragma once

#include "Features/Shortcuts/SystemShortcut.h"
#include "Shared/Published.h"
#include "Shared/Scheduler.h"
#include "Shared/Subscription.h"

#include <QList>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace Vorazar {

class NotificationCenter;

// The combinations the system and other menus already take, kept as one observable list that
// reloads itself shortly after each trigger notification (the application becoming active, a
// menu changing). Bursts of triggers cost one load. Main thread only.
//
// X11 desktops have no catalogue of system shortcuts to read, so the application loads an empty
// list; the list still has to arrive once before menu items carry their shortcuts.
class SystemShortcutMonitor {
public:
    using Load = std::function<QList<SystemShortcut>()>;

    static constexpr double defaultDelaySeconds = 0.06;

    // `triggers` are the notification names that schedule a reload.
    SystemShortcutMonitor(Scheduler &scheduler, NotificationCenter &notifications, QStringList triggers,
                          double delaySeconds = defaultDelaySeconds, Load load = {});
    ~SystemShortcutMonitor();
    SystemShortcutMonitor(const SystemShortcutMonitor &) = delete;
    SystemShortcutMonitor &operator=(const SystemShortcutMonitor &) = delete;

    // Begins watching and schedules the first load; again does nothing.
    void start();
    // Stops watching and drops a pending load; the list keeps its last value.
    void stop();
    // Schedules a load unless one is pending.
    void refresh();
    bool isRefreshPending() const { return m_pendingLoad.isValid(); }

    // None until the first load; afterwards replaced only by a list that differs.
    Published<std::optional<QList<SystemShortcut>>> shortcuts;

private:
    Scheduler &m_scheduler;
    NotificationCenter &m_notifications;
    QStringList m_triggers;
    double m_delaySeconds;
    Load m_load;
    std::vector<Subscription> m_subscriptions;
    bool m_started = false;
    TimerId m_pendingLoad;
};

} // namespace Vorazar
