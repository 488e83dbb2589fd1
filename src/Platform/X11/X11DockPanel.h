#pragma once

// Internal to the X11 backend: brings in xcb.

#include "Platform/X11/X11WindowState.h"

#include <QString>

#include <optional>
#include <vector>

namespace Vorazar {

// The desktop's panel as the system's Dock: a viewable _NET_WM_WINDOW_TYPE_DOCK client along
// the bottom, left or right edge of its monitor (a top panel is no Dock). Its items are the task
// buttons it advertises through _NET_WM_ICON_GEOMETRY on the client windows.
struct X11DockPanel {
    enum class Edge { bottom, left, right };

    const X11WindowState *window = nullptr;
    Edge edge = Edge::bottom;
    // Across the edge, in pixels.
    double thickness = 0;
    bool onPrimaryMonitor = false;

    static QString toString(Edge edge);

    // The panel a client is, when it is one; needs geometry and window type read.
    static std::optional<X11DockPanel> of(const xcb_ewmh_connection_t &ewmh, const X11RootState &root,
                                          const X11WindowState &window);
    // The panels among the clients, those of the primary monitor first.
    static std::vector<X11DockPanel> find(const xcb_ewmh_connection_t &ewmh, const X11RootState &root,
                                          const std::vector<X11WindowState> &clients);
    // The client whose task button lies in this panel and holds the point (root coordinates);
    // needs icon geometry read.
    const X11WindowState *itemAt(const std::vector<X11WindowState> &clients, Point rootPoint) const;
    // Whether a client's task button lies in this panel.
    bool holdsItemOf(const X11WindowState &client) const;
};

} // namespace Vorazar
