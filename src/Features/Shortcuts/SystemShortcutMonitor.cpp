#include "Features/Shortcuts/SystemShortcutMonitor.h"

#include "Shared/NotificationCenter.h"
#include "Shared/Scheduler.h"

namespace Vorazar {

SystemShortcutMonitor::SystemShortcutMonitor(Scheduler &scheduler, NotificationCenter &notifications,
                                             QStringList triggers, double delaySeconds, Load load)
    : m_scheduler(scheduler), m_notifications(notifications), m_triggers(std::move(triggers)),
      m_delaySeconds(delaySeconds), m_load(std::move(load))
{
}

SystemShortcutMonitor::~SystemShortcutMonitor() = default;

void SystemShortcutMonitor::start()
{
    if (!m_subscriptions.empty())
        return;
    for (const QString &name : std::as_const(m_triggers))
        m_subscriptions.push_back(m_notifications.observe(name, [this](const Notification &) { refresh(); }));
    // Marks the monitor as started even without triggers.
    if (m_subscriptions.empty())
        m_subscriptions.emplace_back([] {});
    refresh();
}

void SystemShortcutMonitor::refresh()
{
    if (m_refreshPending)
        return;
    m_refreshPending = true;
    const std::weak_ptr<int> alive = m_lifetime;
    m_scheduler.after(m_delaySeconds, [this, alive] {
        if (alive.expired())
            return;
        QList<SystemShortcut> loaded = m_load ? m_load() : QList<SystemShortcut>();
        if (!shortcuts.value() || *shortcuts.value() != loaded)
            shortcuts = std::optional<QList<SystemShortcut>>(std::move(loaded));
        m_refreshPending = false;
    });
}

} // namespace Vorazar
