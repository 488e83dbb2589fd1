/*
 * Ties a subscription to logind's sleep signal to the lifetime of one object and passes on only
 * the resume half of each sleep cycle; the subscription is tried once, at construction.
 */
#include "Platform/X11/LogindSleepWatch.h"

namespace Vorazar {

namespace {

const QString logindService = QStringLiteral("org.freedesktop.login1");
const QString logindPath = QStringLiteral("/org/freedesktop/login1");
const QString logindManager = QStringLiteral("org.freedesktop.login1.Manager");
const QString sleepSignal = QStringLiteral("PrepareForSleep");

} // namespace

LogindSleepWatch::LogindSleepWatch(QDBusConnection bus, std::function<void()> woke, QObject *parent)
    : QObject(parent)
    , m_bus(std::move(bus))
    , m_woke(std::move(woke))
{
    // Naming the service makes the bus library match the sender against its current owner.
    m_watching = m_bus.isConnected()
        && m_bus.connect(logindService, logindPath, logindManager, sleepSignal, this, SLOT(prepareForSleep(bool)));
}

LogindSleepWatch::~LogindSleepWatch()
{
    // QtDBus finds the connection to drop by these same strings and slot, so they must match the
    // constructor's.
    if (m_watching)
        m_bus.disconnect(logindService, logindPath, logindManager, sleepSignal, this, SLOT(prepareForSleep(bool)));
}

void LogindSleepWatch::prepareForSleep(bool sleeping)
{
    // Calling an empty std::function would throw, so a missing callback is skipped.
    if (!sleeping && m_woke)
        m_woke();
}

} // namespace Vorazar
