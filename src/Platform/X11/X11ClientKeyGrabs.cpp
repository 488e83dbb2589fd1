/*
 * Holds a set of key combinations on a set of client windows, so what the server has is the
 * product of m_combinations and m_windows. add() and remove() change the first set and send
 * requests for the windows already known, while refresh() reads the client list and sends requests
 * for the windows that came or went. The first add() starts the watching; from then on noteEvent()
 * turns a change of the list into one queued refresh(). The connection is kept by reference and
 * must outlive the object.
 */
#include "Platform/X11/X11ClientKeyGrabs.h"

#include "Platform/X11/X11ClientList.h"
#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11ModifierFlags.h"
#include "Platform/X11/X11WindowState.h"

#include <QTimer>

#include <algorithm>
#include <iterator>
#include <vector>

namespace Vorazar {

using X11ModifierFlags::lockVariants;

X11ClientKeyGrabs::X11ClientKeyGrabs(X11Connection &connection, std::uint8_t keyboardMode, QObject *parent)
    : QObject(parent)
    , m_connection(connection)
    , m_keyboardMode(keyboardMode)
    , m_clientList(connection.ewmh()->_NET_CLIENT_LIST)
{
}

X11ClientKeyGrabs::~X11ClientKeyGrabs()
{
    // The server drops a client's grabs when its connection closes, so after a break there is
    // nothing left to release.
    if (!m_connection.isConnected())
        return;
    for (const xcb_window_t window : m_windows)
        for (const X11GrabCombination &combination : m_combinations)
            ungrab(window, combination);
    m_connection.flush();
}

void X11ClientKeyGrabs::add(X11GrabCombination combination)
{
    if (!m_combinations.insert(combination).second)
        return;
    if (!m_watching) {
        startWatching(); // grabs the windows it finds
        return;
    }
    // While the first read is still waiting for its retry, m_windows is empty and this sends
    // nothing. The refresh() that succeeds then grabs all of m_combinations on the windows it
    // finds.
    for (const xcb_window_t window : m_windows)
        grab(window, combination);
}

void X11ClientKeyGrabs::remove(X11GrabCombination combination)
{
    // Watching goes on after the last combination is removed, which keeps m_windows current for
    // the next add().
    if (m_combinations.erase(combination) == 0)
        return;
    for (const xcb_window_t window : m_windows)
        ungrab(window, combination);
}

void X11ClientKeyGrabs::startWatching()
{
    m_watching = true;
    // Selected before the first read, so no change slips between the two.
    (void)m_connection.widenInput(m_connection.root(), XCB_EVENT_MASK_PROPERTY_CHANGE);
    refresh();
}

void X11ClientKeyGrabs::noteEvent(const xcb_generic_event_t &event)
{
    if (x11EventType(event) != XCB_PROPERTY_NOTIFY)
        return;
    const auto &notify = reinterpret_cast<const xcb_property_notify_event_t &>(event);
    // The exchange has to come last: run for an unrelated property, it would set the flag with no
    // refresh queued, and later list changes would be ignored.
    if (notify.atom != m_clientList || notify.window != m_connection.root() || m_refreshQueued.exchange(true))
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the read, so a change that arrives during the read queues another
            // one.
            m_refreshQueued = false;
            refresh();
        },
        Qt::QueuedConnection);
}

void X11ClientKeyGrabs::refresh()
{
    if (!m_watching || !m_connection.isConnected())
        return;
    if (!m_connection.answersWithin(X11Connection::serverAnswerBound)) {
        if (!std::exchange(m_retryQueued, true))
            QTimer::singleShot(X11Connection::readAgainAfter, this, [this] {
                m_retryQueued = false;
                refresh();
            });
        return;
    }
    std::set<xcb_window_t> live;
    // No list (no EWMH window manager): no client window is held.
    if (const auto listed = X11ClientList(m_connection).listed(m_clientList)) {
        live.insert(listed->begin(), listed->end());
    } else if (listed.error().kind == X11ErrorKind::connectionLost) {
        // m_windows stays as it was, unlike in the case of a missing list, where the empty `live`
        // releases every window.
        return;
    }
    // A grab or ungrab on the root would replace or drop the grabs this connection has there
    // itself.
    live.erase(m_connection.root());

    std::vector<xcb_window_t> gone;
    // set_difference needs sorted input, which both std::sets give. With m_windows {3, 5} and live
    // {5, 7}, gone is {3} and added is {7}; window 5 gets no request.
    std::ranges::set_difference(m_windows, live, std::back_inserter(gone));
    std::vector<xcb_window_t> added;
    std::ranges::set_difference(live, m_windows, std::back_inserter(added));
    for (const xcb_window_t window : gone)
        for (const X11GrabCombination &combination : m_combinations)
            ungrab(window, combination);
    for (const xcb_window_t window : added)
        for (const X11GrabCombination &combination : m_combinations)
            grab(window, combination);
    // A round trip, so a window known here is one the server holds the grabs on.
    (void)m_connection.sync();
    m_windows = std::move(live);
}

void X11ClientKeyGrabs::grab(xcb_window_t window, X11GrabCombination combination)
{
    xcb_connection_t *c = m_connection.xcb();
    for (const std::uint16_t variant : lockVariants) {
        // owner_events false: the press is reported on the client window itself. A refusal is
        // dropped unread.
        const auto cookie = xcb_grab_key_checked(c, 0, window, combination.modifiers | variant, combination.keycode,
                                                 XCB_GRAB_MODE_ASYNC, m_keyboardMode);
        xcb_discard_reply(c, cookie.sequence);
    }
}

void X11ClientKeyGrabs::ungrab(xcb_window_t window, X11GrabCombination combination)
{
    xcb_connection_t *c = m_connection.xcb();
    for (const std::uint16_t variant : lockVariants) {
        // The key code comes before the window here, the reverse of xcb_grab_key. A window that
        // has already gone answers with an error, which is discarded like a refused grab.
        const auto cookie = xcb_ungrab_key_checked(c, combination.keycode, window, combination.modifiers | variant);
        xcb_discard_reply(c, cookie.sequence);
    }
}

} // namespace Vorazar
