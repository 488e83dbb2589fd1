#pragma once

// Internal to the X11 backend: brings in xcb.

#include "Platform/X11/X11HotKeyProbe.h"

#include <xcb/xcb.h>

#include <QObject>

#include <atomic>
#include <set>

namespace Vorazar {

class X11Connection;

// Key combinations grabbed on the root, held again as passive grabs on each managed client
// window. A window manager that holds a modifier key synchronously and hands the key typed after
// it on with ReplayKeyboard (icewm's bare Super) has that key processed again past every grab on
// the root; the same grab on the focused window's client still takes it, as long as the pointer
// is inside a window on the root (over the bare root the server looks at no grab in a replay).
// In normal processing the grab on the root comes first, so these only act in such a replay.
//
// The windows are the live windows of _NET_CLIENT_LIST (X11LiveClients bounds what another
// client can write there), followed from the first combination on: the root's PropertyChange is
// selected on the connection (its mask there only widened), and the owner hands every event it
// reads to noteEvent(). A window that refuses a grab (gone: BadWindow; its own client holds the
// combination there: BadAccess) is left as it is. Each combination is held with every lock
// variant, in `keyboardMode`. Main thread, noteEvent() aside.
class X11ClientKeyGrabs final : public QObject {
public:
    X11ClientKeyGrabs(X11Connection &connection, std::uint8_t keyboardMode, QObject *parent = nullptr);
    ~X11ClientKeyGrabs() override; // releases every grab
    X11ClientKeyGrabs(const X11ClientKeyGrabs &) = delete;
    X11ClientKeyGrabs &operator=(const X11ClientKeyGrabs &) = delete;

    // Grabs the combination on every client window, and on later ones. The requests are sent,
    // not flushed.
    void add(X11GrabCombination combination);
    // Releases it on every client window; sent, not flushed.
    void remove(X11GrabCombination combination);

    // Whether the grabs are sent to `window`, a client window as the list was last read (that
    // read ends with a round trip, so the server holds the ones there were then).
    bool holdsOn(xcb_window_t window) const { return !m_combinations.empty() && m_windows.contains(window); }

    // Any event of the connection, from any thread: a change of the client list has the list
    // read again on this object's thread, once per burst.
    void noteEvent(const xcb_generic_event_t &event);
    // Reads the list now: grabs the new windows and releases the ones that left it. Where the
    // server does not answer within X11Connection::serverAnswerBound (another client holds it: a
    // window manager taking the display grabs it while it manages the windows), the list is read
    // again X11Connection::readAgainAfter later, so the thread is held up for the bound, not for
    // the grab.
    void refresh();

private:
    void startWatching();
    void grab(xcb_window_t window, X11GrabCombination combination);
    void ungrab(xcb_window_t window, X11GrabCombination combination);

    X11Connection &m_connection;
    const std::uint8_t m_keyboardMode;
    const xcb_atom_t m_clientList;
    std::set<X11GrabCombination> m_combinations;
    std::set<xcb_window_t> m_windows;
    bool m_watching = false;
    std::atomic<bool> m_refreshQueued{false};
    bool m_retryQueued = false;
};

} // namespace Vorazar
