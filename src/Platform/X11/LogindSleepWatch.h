#pragma once

#include <QDBusConnection>
#include <QObject>

#include <functional>

namespace Vorazar {

// Hears logind's PrepareForSleep on the given (system) bus, from logind's own bus name only, and
// calls `woke` when the system has come back (the signal's argument false). A bus that is not
// connected is heard from never.
class LogindSleepWatch final : public QObject {
    Q_OBJECT
public:
    LogindSleepWatch(QDBusConnection bus, std::function<void()> woke, QObject *parent = nullptr);
    ~LogindSleepWatch() override;

    bool isWatching() const { return m_watching; }

private slots:
    void prepareForSleep(bool sleeping);

private:
    QDBusConnection m_bus;
    std::function<void()> m_woke;
    bool m_watching = false;
};

} // namespace Vorazar
