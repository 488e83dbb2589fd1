/*
 * Follows the window manager's client list on a connection of its own and publishes each reading
 * as a signal. start() connects, selects property changes on the root, sets up the event pump and
 * reads once; afterwards the pump's handler schedules refresh() whenever the list property
 * changes. m_clients holds the last successful reading and is emptied by a failed one or by
 * stop(). After a lost connection stop() has to run before start() can connect again, as start()
 * returns at once while m_connection is set.
 */
#include "Platform/X11/X11ClientListWatcher.h"

#include "Platform/X11/X11ClientList.h"
#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11EventPump.h"

#include <QTimer>

namespace Vorazar {

X11ClientListWatcher::X11ClientListWatcher(QString displayName, QObject *parent)
    : QObject(parent)
    , m_displayName(std::move(displayName))
{
}

X11ClientListWatcher::~X11ClientListWatcher() { stop(); }

QString X11ClientListWatcher::displayName() const { return m_connection ? m_connection->displayName() : m_displayName; }

std::expected<void, X11ConnectionError> X11ClientListWatcher::start()
{
    if (m_connection)
        return {};
    auto connection = X11Connection::connect(m_displayName);
    if (!connection)
        return std::unexpected(connection.error());
    m_connection = std::move(*connection);
    // Select before the first read, so no change slips between the two.
    if (auto selected = m_connection->selectInput(m_connection->root(), XCB_EVENT_MASK_PROPERTY_CHANGE); !selected) {
        // Puts the object back in its unstarted state, so that start() can be tried again.
        m_connection.reset();
        return std::unexpected(X11ConnectionError::connectionRefused);
    }

    m_pump = std::make_unique<X11EventPump>(*m_connection);
    const xcb_atom_t clientList = m_connection->ewmh()->_NET_CLIENT_LIST;
    m_pump->addHandler([this, clientList](const xcb_generic_event_t &event) {
        if (x11EventType(event) != XCB_PROPERTY_NOTIFY)
            return;
        const auto &notify = reinterpret_cast<const xcb_property_notify_event_t &>(event);
        // A burst of changes (a client mapping several windows) is read once, after the burst.
        if (notify.atom == clientList && !m_refreshQueued) {
            m_refreshQueued = true;
            // A timer still pending when stop() runs does no harm: it clears the flag, and
            // refresh() returns because m_connection is null.
            QTimer::singleShot(0, this, [this] {
                m_refreshQueued = false;
                refresh();
            });
        }
    });
    connect(m_pump.get(), &X11EventPump::connectionLost, this, &X11ClientListWatcher::connectionLost);
    m_pump->start();
    // Emits before start() returns, so receivers must be connected beforehand to get the first
    // list.
    refresh();
    return {};
}

void X11ClientListWatcher::stop()
{
    // The pump works on a reference to the connection and must go first.
    m_pump.reset();
    m_connection.reset();
    m_clients.clear();
}

void X11ClientListWatcher::refresh()
{
    if (!m_connection)
        return;
    auto clients = X11ClientList(*m_connection).managedClients();
    if (!clients) {
        m_clients.clear();
        if (clients.error().kind == X11ErrorKind::connectionLost)
            emit connectionLost();
        else
            emit clientListUnavailable(clients.error());
        return;
    }
    m_clients = *clients;
    emit clientsChanged(m_clients);
}

} // namespace Vorazar
