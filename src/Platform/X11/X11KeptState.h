#pragma once

// Internal to the X11 backend: brings in xcb.

#include "Platform/X11/X11WindowState.h"

#include <QHash>
#include <QSet>

#include <cstdint>
#include <optional>

namespace Vorazar {

// Root and window state read from the server and kept while the events of a connection that
// watches the root (its structure, substructure and property changes: a monitor set or deleted
// tells only through the root's ConfigureNotify) and the windows (structure and property
// changes) say nothing about it: each event drops only the fields it may have changed, and the
// next read asks the server for those alone. An event it cannot judge drops everything.
//
// A window's fields hold past the turn of the event loop they were read in only when the window
// was watched before the read (`kept`); the others hold until forgetTurn().
//
// A window manager's frame shown, hidden, moved or resized changes the place or the viewability
// of the clients it holds alone. Which clients those are, the root's events tell as they come
// (a client reparented from the root into a root child, or the client's own reparent event):
// such a frame change drops only its clients' geometry. A client whose frame was not told (one
// framed before the watch began, or nested deeper than a child of the root) loses its geometry
// at any frame's change, as before.
class X11KeptState {
public:
    struct Window {
        X11WindowState state;
        std::uint32_t fields = 0; // X11WindowField bits of `state` that still hold
        bool kept = false;
        // Where a frame's move would have put the window's client area: the frame moved while
        // the geometry held, and it holds again once the window manager announces the client
        // there (see observe).
        std::optional<Point> movedBy;
    };

    // `atoms` names the properties of the connection whose events are observed; the RandR
    // events start at `randrFirstEvent` (0: no RandR).
    void setConnection(const xcb_ewmh_connection_t *ewmh, const X11Atoms &atoms, xcb_window_t root,
                       std::uint8_t randrFirstEvent);

    // Drops what `event` may have changed.
    void observe(const xcb_generic_event_t &event);
    // The window an event says is gone: destroyed, or named by a BadWindow error (a watch set
    // on a window that was already gone).
    static std::optional<xcb_window_t> goneWindow(const xcb_generic_event_t &event);

    const X11RootState &root() const { return m_root; }
    std::uint32_t rootFields() const { return m_rootFields; }
    bool holdsRoot(std::uint32_t fields) const { return (m_rootFields & fields) == fields; }
    const Window *window(xcb_window_t window) const;
    bool holdsWindow(xcb_window_t window, std::uint32_t fields) const;

    // Takes what a read brought: `rootFields` of its root, `windowFields` of each window (a
    // window gone is forgotten), kept past the turn where `kept` says so. Lists read with ids
    // left unchecked are not kept.
    void store(const X11RootState &root, std::uint32_t rootFields);
    void store(const X11WindowState &state, std::uint32_t windowFields, bool kept);

    // Drops fields the caller knows may have changed (its own writes).
    void invalidateRoot(std::uint32_t fields) { m_rootFields &= ~fields; }
    void invalidateWindow(xcb_window_t window, std::uint32_t fields);
    // A frame the caller saw its own write land at (client area and outer frame, root
    // coordinates), kept as a read of the window's geometry would; nothing for a window not kept.
    void keepLanded(xcb_window_t window, const Rect &clientFrame, const Rect &outerFrame);
    void forgetWindow(xcb_window_t window) { m_windows.remove(window); }
    // Drops the windows the root's client list no longer holds.
    void forgetNonClients();
    // Drops the windows that hold for a turn only.
    void forgetTurn();
    // Drops every read; what the events told of frames and their clients stays.
    void forgetReads();
    // Drops every read and what is known of frames: after a time events may have been missed.
    void forgetAll();
    // The root child holding `window` as the root's events told (the window itself when the root
    // holds it); absent when not told.
    std::optional<xcb_window_t> topLevelOf(xcb_window_t window) const;

    // The root fields a property of the root feeds, and the window fields a property of a
    // client feeds (0: none read).
    std::uint32_t rootFieldsOf(xcb_atom_t property) const;
    std::uint32_t windowFieldsOf(xcb_atom_t property) const;

private:
    struct TopLevel {
        std::int16_t x = 0, y = 0;
        std::uint16_t width = 0, height = 0, border = 0;
        xcb_window_t above = XCB_WINDOW_NONE; // the sibling below it
        bool sameArea(const TopLevel &other) const
        {
            return x == other.x && y == other.y && width == other.width && height == other.height
                && border == other.border;
        }
    };
    void topLevelConfigured(const xcb_configure_notify_event_t &event);
    void announced(const xcb_configure_notify_event_t &event);
    void dropGeometry(Window &window);
    // Whether a change of the root child `topLevel` may change the place of `window`.
    bool mayHold(xcb_window_t topLevel, xcb_window_t window) const;
    void reparented(const xcb_reparent_notify_event_t &event);
    void topLevelGone(xcb_window_t topLevel);

    const xcb_ewmh_connection_t *m_ewmh = nullptr;
    X11Atoms m_atoms;
    xcb_window_t m_rootWindow = XCB_WINDOW_NONE;
    std::uint8_t m_randrFirstEvent = 0;

    X11RootState m_root;
    std::uint32_t m_rootFields = 0;
    QHash<xcb_window_t, Window> m_windows;
    // The last place, size and sibling below the root's children (window manager frames) were
    // told to have: a ConfigureNotify that only restacks one changes no client's place, only the
    // stacking.
    QHash<xcb_window_t, TopLevel> m_topLevels;
    // The root's children the root's events told of, and the root child each client was
    // reparented into.
    QSet<xcb_window_t> m_rootChildren;
    QHash<xcb_window_t, xcb_window_t> m_frames;
};

// Copies the `fields` of `from` into `into` (the fields a partial read brought).
void mergeRootFields(X11RootState &into, const X11RootState &from, std::uint32_t fields);
void mergeWindowFields(X11WindowState &into, const X11WindowState &from, std::uint32_t fields);

} // namespace Vorazar
