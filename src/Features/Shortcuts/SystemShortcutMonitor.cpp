/*
 * Turns trigger notifications into single delayed loads: each one calls refresh(), which arms one
 * timer, and its callback runs the loader and publishes a result that differs. m_pendingLoad is
 * valid from scheduling until that callback begins and is the guard against a second timer.
 */
#include "Features/Shortcuts/SystemShortcutMonitor.h"

#include "Shared/NotificationCenter.h"
#include "Shared/Scheduler.h"

namespace Vorazar {

SystemShortcutMonitor::SystemShortcutMonitor(Scheduler &scheduler, NotificationCenter &notifications,
                                             QStringList triggers, double delaySeconds, Load load)
    : m_scheduler(scheduler)
    , m_notifications(notifications)
    , m_triggers(std::move(triggers))
    , m_delaySeconds(delaySeconds)
    , m_load(std::move(load))
{
}

SystemShortcutMonitor::~SystemShortcutMonitor() { stop(); }

void SystemShortcutMonitor::start()
{
    if (m_started)
        return;
    m_started = true;
    for (const QString &name : std::as_const(m_triggers))
        m_subscriptions.push_back(m_notifications.observe(name, [this](const Notification &) { refresh(); }));
    refresh();
}

void SystemShortcutMonitor::stop()
{
    m_started = false;
    m_subscriptions.clear();
    // The timer's callback captures this, so destruction relies on this cancel.
    m_scheduler.cancel(std::exchange(m_pendingLoad, TimerId{}));
}

void SystemShortcutMonitor::refresh()
{
    if (m_pendingLoad.isValid())
        return;
    m_pendingLoad = m_scheduler.after(m_delaySeconds, [this] {
        // Cleared before loading, so a trigger during the load can schedule another.
        m_pendingLoad = TimerId{};
        QList<SystemShortcut> loaded = m_load ? m_load() : QList<SystemShortcut>();
        // The first load publishes even an empty list.
        if (!shortcuts.value() || *shortcuts.value() != loaded)
            shortcuts = std::optional<QList<SystemShortcut>>(std::move(loaded));
    });
}

} // namespace Vorazar
