#pragma once

// Internal to the X11 backend: brings in xcb.

#include "Shared/Geometry.h"

#include <xcb/xcb.h>

#include <QString>

#include <cstdint>
#include <functional>
#include <span>
#include <unordered_set>
#include <vector>

namespace Vorazar {

class X11Connection;

// Where the desktop behind the windows comes from, as far as a display still can tell. A still
// composes the root's background and the X windows; it reproduces the screen only where the
// desktop is made of those.
enum class X11BackdropSource {
    rootPixmap, // a wallpaper pixmap published on the root (_XROOTPMAP_ID)
    desktopWindow, // windows of type desktop cover every monitor
    flatRoot, // the root shows one colour wherever no window covers it
    xwayland, // an X server inside a Wayland session: the compositor draws the desktop
    drawnByCompositor, // the uncovered root shows more than one colour: drawn by someone else
};
QString toString(X11BackdropSource source);
// Whether a display still shows the desktop as the screen does.
bool reproducesDisplay(X11BackdropSource source);

struct X11BackdropFacts {
    bool xwayland = false;
    bool rootPixmap = false;
    bool desktopWindowsCoverMonitors = false;
    // RGB of a few root pixels no window covers or comes near (its shadow).
    std::vector<std::uint32_t> uncoveredRootPixels;
};

// How far beyond a window a compositing manager may draw its shadow (picom's default reaches
// 27 px up and left). Root pixels this close to a window tell nothing about the desktop.
inline constexpr int x11ShadowReach = 48;

// Pure: in that order, XWayland, a root pixmap, desktop windows, then the sampled root.
X11BackdropSource x11BackdropSource(const X11BackdropFacts &facts);

// Whether the session runs on XWayland: WAYLAND_DISPLAY in `environment`, or a monitor named
// after XWayland's outputs ("XWAYLAND0").
bool isXWaylandSession(const std::function<QString(const char *)> &environment,
                       const std::vector<QString> &monitorNames);

// The desktop windows among the root's listed clients, followed from one client list to the
// next. A new list asks only about the windows it adds, so a window mapped and unmapped in a loop
// costs one question a change, not a read of every window; the backdrop is read again only when
// a desktop window came or went.
class X11DesktopClients {
public:
    // The windows of `list` the last list taken did not hold, each once, in the list's order:
    // their window types are to be asked.
    std::vector<xcb_window_t> added(std::span<const xcb_window_t> list) const;
    // Takes `list` with those of its added windows that are desktop windows. True when a desktop
    // window came or went.
    bool take(std::span<const xcb_window_t> list, std::span<const xcb_window_t> addedDesktops);

private:
    std::unordered_set<xcb_window_t> m_listed;
    std::unordered_set<xcb_window_t> m_desktops;
};

// Reads the facts from the server. `showsNothing` tells windows that are mapped yet show nothing
// (our hidden overlays): they cover nothing.
X11BackdropFacts readX11BackdropFacts(X11Connection &connection, const std::function<bool(xcb_window_t)> &showsNothing,
                                      const std::function<QString(const char *)> &environment);

} // namespace Vorazar
