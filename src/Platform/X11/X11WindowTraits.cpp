/*
 * Classifies a window from its type atoms, states, allowed actions and size hints. The windowType
 * overloads reduce a list of type atoms to one, and subrole, layer and isDesktopElement branch on
 * that single answer, so they cannot disagree about a window's type. isSettable instead starts
 * from the allowed actions and combines them with canBeUnmaximized and hasFixedSize. Nothing is
 * kept between calls, so they may come in any order.
 */
#include "Platform/X11/X11WindowTraits.h"

#include "Platform/AXNames.h"

#include <algorithm>
#include <iterator>

namespace Vorazar::X11WindowTraits {

namespace AXName = Platform::AXName;

xcb_atom_t windowType(const xcb_ewmh_connection_t &ewmh, std::span<const xcb_atom_t> types)
{
    // The order of this table has no effect: the loop below walks the client's list, so the
    // client's order decides. A list of an unlisted atom, DOCK, NORMAL gives DOCK.
    const xcb_atom_t known[] = {
        ewmh._NET_WM_WINDOW_TYPE_NORMAL,  ewmh._NET_WM_WINDOW_TYPE_DIALOG,        ewmh._NET_WM_WINDOW_TYPE_UTILITY,
        ewmh._NET_WM_WINDOW_TYPE_TOOLBAR, ewmh._NET_WM_WINDOW_TYPE_MENU,          ewmh._NET_WM_WINDOW_TYPE_DESKTOP,
        ewmh._NET_WM_WINDOW_TYPE_DOCK,    ewmh._NET_WM_WINDOW_TYPE_SPLASH,        ewmh._NET_WM_WINDOW_TYPE_NOTIFICATION,
        ewmh._NET_WM_WINDOW_TYPE_TOOLTIP, ewmh._NET_WM_WINDOW_TYPE_DROPDOWN_MENU, ewmh._NET_WM_WINDOW_TYPE_POPUP_MENU,
        ewmh._NET_WM_WINDOW_TYPE_COMBO,   ewmh._NET_WM_WINDOW_TYPE_DND,
    };
    // None is skipped before the search; if a table entry were none too, it would match and end
    // the loop ahead of a usable type later in the list.
    for (const xcb_atom_t type : types)
        if (type != XCB_ATOM_NONE && std::ranges::find(known, type) != std::end(known))
            return type;
    return XCB_ATOM_NONE;
}

xcb_atom_t windowType(const xcb_ewmh_connection_t &ewmh, const X11WindowState &window)
{
    return windowType(ewmh, window.types);
}

QString subrole(const xcb_ewmh_connection_t &ewmh, const std::vector<xcb_atom_t> &types,
                const std::optional<xcb_window_t> &transientFor)
{
    const xcb_atom_t type = windowType(ewmh, types);
    // The transient hint counts only here, so a window typed NORMAL stays standard even when it
    // has an owner window. A hint that holds XCB_WINDOW_NONE counts as no hint.
    if (type == XCB_ATOM_NONE)
        return transientFor && *transientFor != XCB_WINDOW_NONE ? AXName::dialogSubrole : AXName::standardWindowSubrole;
    if (type == ewmh._NET_WM_WINDOW_TYPE_NORMAL)
        return AXName::standardWindowSubrole;
    if (type == ewmh._NET_WM_WINDOW_TYPE_DIALOG)
        return AXName::dialogSubrole;
    if (type == ewmh._NET_WM_WINDOW_TYPE_UTILITY || type == ewmh._NET_WM_WINDOW_TYPE_TOOLBAR
        || type == ewmh._NET_WM_WINDOW_TYPE_MENU)
        return AXName::floatingWindowSubrole;
    return AXName::unknownSubrole;
}

bool isDesktopElement(const xcb_ewmh_connection_t &ewmh, const X11WindowState &window)
{
    return windowType(ewmh, window) == ewmh._NET_WM_WINDOW_TYPE_DESKTOP;
}

std::int64_t layer(const xcb_ewmh_connection_t &ewmh, const X11WindowState &window)
{
    const xcb_atom_t type = windowType(ewmh, window);
    // The type is tested before the state, so a dock that is also keep-above gets 20, not 3, and a
    // desktop window stays at the bottom.
    if (type == ewmh._NET_WM_WINDOW_TYPE_DESKTOP)
        return desktopLayer;
    if (type == ewmh._NET_WM_WINDOW_TYPE_DOCK)
        return dockLayer;
    if (window.hasState(ewmh._NET_WM_STATE_ABOVE))
        return floatingLayer;
    return 0;
}

bool hasFixedSize(const std::optional<xcb_size_hints_t> &hints)
{
    if (!hints)
        return false;
    const std::uint32_t both = XCB_ICCCM_SIZE_HINT_P_MIN_SIZE | XCB_ICCCM_SIZE_HINT_P_MAX_SIZE;
    // Both flags are required because a size without its flag was not supplied. 300 x 200 for both
    // limits is fixed; a maximum of 300 x 400 is not, as the height can still vary.
    return (hints->flags & both) == both && hints->min_width == hints->max_width
        && hints->min_height == hints->max_height && hints->max_width > 0 && hints->max_height > 0;
}

namespace {

// A window manager may withhold moves and resizes while a window is maximized (marco drops
// RESIZE); one that lets each maximized direction be undone lets the frame be written, which
// restores the window first.
bool canBeUnmaximized(const xcb_ewmh_connection_t &ewmh, const X11WindowState &window)
{
    const bool vertical = window.hasState(ewmh._NET_WM_STATE_MAXIMIZED_VERT);
    const bool horizontal = window.hasState(ewmh._NET_WM_STATE_MAXIMIZED_HORZ);
    // Only the directions in force need permission: a window maximized vertically needs
    // MAXIMIZE_VERT alone. One that is not maximized gives false, which leaves the decision to the
    // plain move or resize action.
    return (vertical || horizontal) && (!vertical || window.allows(ewmh._NET_WM_ACTION_MAXIMIZE_VERT))
        && (!horizontal || window.allows(ewmh._NET_WM_ACTION_MAXIMIZE_HORZ));
}

} // namespace

bool isSettable(const xcb_ewmh_connection_t &ewmh, const X11WindowState &window, const QString &attribute)
{
    // Tiling overrules both routes, the allowed action and the unmaximizing.
    if (attribute == AXName::position)
        return (window.allows(ewmh._NET_WM_ACTION_MOVE) || canBeUnmaximized(ewmh, window))
            && !window.tiledByWindowManager;
    if (attribute == AXName::size)
        return (window.allows(ewmh._NET_WM_ACTION_RESIZE) || canBeUnmaximized(ewmh, window))
            && !window.tiledByWindowManager && !hasFixedSize(window.normalHints);
    if (attribute == AXName::minimized)
        return window.allows(ewmh._NET_WM_ACTION_MINIMIZE);
    if (attribute == AXName::fullScreen)
        return window.allows(ewmh._NET_WM_ACTION_FULLSCREEN);
    // An attribute not named in this function is not settable.
    return attribute == AXName::main || attribute == AXName::focused;
}

} // namespace Vorazar::X11WindowTraits
