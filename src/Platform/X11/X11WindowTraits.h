#pragma once

// Internal to the X11 backend: brings in xcb.

#include "Platform/X11/X11WindowState.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace Vorazar {

// What a managed client is, in the system's terms, from its EWMH and ICCCM properties.
namespace X11WindowTraits {

// The layer of desktop windows (file-manager backgrounds): below every application window.
inline constexpr std::int64_t desktopLayer = -2147483623;
inline constexpr std::int64_t floatingLayer = 3;
inline constexpr std::int64_t dockLayer = 20;

// The window's type: the first of its _NET_WM_WINDOW_TYPE atoms that EWMH defines, as EWMH
// says (a client may list a type of its own vocabulary first, and a fallback after it);
// XCB_ATOM_NONE when it lists none. Every reader of a window's type asks this.
xcb_atom_t windowType(const xcb_ewmh_connection_t &ewmh, std::span<const xcb_atom_t> types);
xcb_atom_t windowType(const xcb_ewmh_connection_t &ewmh, const X11WindowState &window);

// The window type decides: normal is "AXStandardWindow", dialog
// "AXDialog", utility, toolbar and menu "AXFloatingWindow", the rest "AXUnknown". Without a
// known type a transient window is a dialog (as EWMH says), any other a standard window.
QString subrole(const xcb_ewmh_connection_t &ewmh, const std::vector<xcb_atom_t> &types,
                const std::optional<xcb_window_t> &transientFor);

// The window-list layer: desktop windows below 0, docks and keep-above windows above it,
// every other window 0.
std::int64_t layer(const xcb_ewmh_connection_t &ewmh, const X11WindowState &window);
bool isDesktopElement(const xcb_ewmh_connection_t &ewmh, const X11WindowState &window);

// The same minimum and maximum size: the window cannot be resized.
bool hasFixedSize(const std::optional<xcb_size_hints_t> &hints);

// Whether the window manager lets the attribute change: position, size, minimized and full
// screen by _NET_WM_ALLOWED_ACTIONS (and the size by WM_NORMAL_HINTS), focus always.
bool isSettable(const xcb_ewmh_connection_t &ewmh, const X11WindowState &window, const QString &attribute);

} // namespace X11WindowTraits

} // namespace Vorazar
