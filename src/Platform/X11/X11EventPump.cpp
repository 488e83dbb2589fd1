/*
 * Moves events from the X connection to the registered handlers, woken either by the socket or by
 * the event loop about to sleep. Both paths end in the same drain loop, which also notices a
 * broken connection, stops the pump and reports the loss once until the next start.
 */
#include "Platform/X11/X11EventPump.h"

#include "Platform/X11/X11Connection.h"

#include <QAbstractEventDispatcher>
#include <QSocketNotifier>
#include <QThread>

#include <vector>

namespace Vorazar {

X11EventPump::X11EventPump(X11Connection &connection, QObject *parent)
    : QObject(parent)
    , m_connection(connection)
{
}

X11EventPump::~X11EventPump() { stop(); }

int X11EventPump::addHandler(Handler handler)
{
    // Identifiers are never reused, so one removed during a dispatch cannot come to mean a newer
    // handler.
    const int id = m_nextHandlerId++;
    m_handlers.emplace(id, std::move(handler));
    return id;
}

void X11EventPump::removeHandler(int id) { m_handlers.erase(id); }

void X11EventPump::start()
{
    if (m_notifier)
        return;
    m_lost = false;
    m_notifier = std::make_unique<QSocketNotifier>(m_connection.fileDescriptor(), QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] { dispatchPending(); });
    if (auto *dispatcher = QAbstractEventDispatcher::instance(thread()))
        m_aboutToBlock = connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] {
            // Requests still buffered in xcb would otherwise wait for as long as the loop sleeps.
            m_connection.flush();
            dispatchPending();
        });
    m_connection.flush();
}

void X11EventPump::stop()
{
    disconnect(m_aboutToBlock);
    m_notifier.reset();
}

bool X11EventPump::dispatchPending()
{
    if (m_lost)
        return false;
    while (X11Event event = m_connection.pollEvent())
        dispatch(*event);
    if (!m_connection.isConnected()) {
        // Set before the signal, so a slot that calls back in gets false and no second signal.
        m_lost = true;
        stop();
        emit connectionLost();
        return false;
    }
    return true;
}

void X11EventPump::dispatch(const xcb_generic_event_t &event)
{
    // The identifiers are copied because handlers may change the map; a handler added now is not
    // run for this event.
    std::vector<int> ids;
    ids.reserve(m_handlers.size());
    for (const auto &[id, handler] : m_handlers)
        ids.push_back(id);
    for (const int id : ids) {
        auto it = m_handlers.find(id);
        if (it == m_handlers.end())
            continue; // removed by an earlier handler
        Handler handler = it->second; // a copy: the handler may remove itself
        handler(event);
    }
}

} // namespace Vorazar
