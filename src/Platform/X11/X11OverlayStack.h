#pragma once

// Internal to the X11 backend: brings in xcb.

#include "Platform/X11/X11Backdrop.h"
#include "Platform/X11/X11RestackLimit.h"
#include "Platform/X11/X11WindowState.h"
#include "Shared/Geometry.h"

#include <xcb/xcb.h>

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace Vorazar {

class X11Connection;
class X11EventPump;

// Keeps our override-redirect overlay windows above every client's windows but under the
// menus and tooltips other clients map over them (override-redirect windows of those types): by
// level, the one ordered front last on top within a level. Requests go out on Qt's own connection, so they stay in
// order with Qt's maps and paints; a second connection listens to the root's structure
// changes (restacking after any foreign window moves in the stack), to the owner of the
// compositing-manager selection (through XFixes) and to RandR, for the Cocoa-to-root mapping.
class X11OverlayStack : public QObject {
    Q_OBJECT
public:
    explicit X11OverlayStack(QString displayName, QObject *parent = nullptr);
    ~X11OverlayStack() override;

    // Needs a Qt application on the xcb platform; false without one or without a display.
    bool start();
    void stop(); // safe to call twice
    bool isStarted() const { return m_listener != nullptr; }

    xcb_connection_t *qtConnection() const { return m_qt; }
    xcb_window_t root() const { return m_root; }

    // A shown window goes on top of its level; a hidden one keeps its level for later.
    void orderFront(xcb_window_t window, int level);
    void setLevel(xcb_window_t window, int level);
    void orderOut(xcb_window_t window);
    void remove(xcb_window_t window);
    // Raises every shown window into its place: right above the highest other window that is no
    // menu or tooltip, so that those stay above ours.
    void restack();
    // Shown windows, bottom to top.
    std::vector<xcb_window_t> stackingOrder() const;

    // Whether a compositing manager owns _NET_WM_CM_S<n>.
    bool isCompositing() const { return m_compositing; }
    // Whether the display offers Composite 0.2 or later (known after start()).
    bool hasComposite() const { return m_composite; }
    int addCompositingObserver(std::function<void(bool)> observer);
    void removeCompositingObserver(int id);

    // A Cocoa rectangle in root pixels (integral).
    Rect rootRect(Rect cocoa);

    // Where the desktop behind the windows comes from; read when first asked after the compositor,
    // the root's wallpaper, the desktop windows among the listed clients or the monitors changed,
    // and on the turn after a change of the wallpaper or the desktop windows, so that a key
    // pressed at a new window does not wait for the read. Main thread only.
    X11BackdropSource backdropSource();
    // Reads the process environment unless set (WAYLAND_DISPLAY).
    void setEnvironment(std::function<QString(const char *)> environment);

private:
    struct Entry {
        int level = 0;
        std::uint64_t order = 0;
        bool shown = false;
    };

    void handle(const xcb_generic_event_t &event);
    void scheduleRestack();
    // After a foreign change: raises ours when a foreign window shows above our lowest shown
    // overlay, no sooner than the limit allows.
    void restackOverForeign();
    bool foreignAboveOurs();
    // Whether a foreign override-redirect window is a menu or a tooltip, by its window type.
    bool isPopup(xcb_window_t window);
    void seedPopups();
    // The highest mapped window of another client that is no menu or tooltip.
    std::optional<xcb_window_t> highestClientWindow();
    void setCompositing(bool compositing);
    // Forgets the backdrop's source and reads it again on a later turn.
    void rereadBackdrop();
    // After the client list changed: once a turn, asks the types of the windows it added and
    // reads the backdrop again only when a desktop window came or went.
    void checkDesktopClients();

    QString m_displayName;
    xcb_connection_t *m_qt = nullptr;
    xcb_window_t m_root = XCB_WINDOW_NONE;
    std::unique_ptr<X11Connection> m_listener;
    std::unique_ptr<X11EventPump> m_pump;
    X11Extensions m_extensions;
    std::uint8_t m_xfixesFirstEvent = 0;
    xcb_atom_t m_selection = XCB_ATOM_NONE;
    std::map<xcb_window_t, Entry> m_entries;
    // Other clients' mapped menus and tooltips.
    std::set<xcb_window_t> m_popups;
    std::uint64_t m_lastOrder = 0;
    bool m_restackPending = false;
    bool m_backdropReadPending = false;
    bool m_desktopCheckPending = false;
    X11DesktopClients m_desktopClients;
    bool m_compositing = false;
    X11RestackLimit m_restackLimit;
    std::optional<X11BackdropSource> m_backdrop;
    std::optional<X11BackdropSource> m_lastBackdrop;
    std::function<QString(const char *)> m_environment;
    xcb_atom_t m_rootPixmap = XCB_ATOM_NONE;
    xcb_atom_t m_clientList = XCB_ATOM_NONE;
    bool m_composite = false;
    std::map<int, std::function<void(bool)>> m_observers;
    int m_nextObserver = 1;
    std::optional<X11RootState> m_layout;
    xcb_atom_t m_workArea = XCB_ATOM_NONE;
};

} // namespace Vorazar
