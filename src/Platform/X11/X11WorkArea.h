#pragma once

#include "Shared/Geometry.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace Vorazar {

// A strut as a window published it, with the window as read beside it.
struct X11Strut {
    // left, right, top, bottom, then (partial struts) the start and end of each along its edge.
    std::vector<std::uint32_t> values;
    Rect window; // the window's outer frame, root coordinates
    bool mapped = true;
};

// What of the root's monitors windows may use: the struts docks publish and the window manager's
// _NET_WORKAREA. Both are written by other programs, so each is judged before it counts.
namespace X11WorkArea {

// The band one side of a strut reserves, in root coordinates; null for a side it leaves alone.
// Sides: 0 left, 1 right, 2 top, 3 bottom.
Rect band(const X11Strut &strut, int side, Size root);

// Whether a strut is believable: its window is mapped; on no monitor does it reserve all that
// monitor's depth along its side; and the window is not far smaller than what it reserves on
// the monitors.
bool isTrusted(const X11Strut &strut, Size root, std::span<const Rect> monitors);

// Whether a _NET_WORKAREA is believable beside the trusted struts: inside the root, not
// degenerate (leaving at least half of each monitor's width and height), and on each side some
// trusted strut reserves, inset by exactly the deepest of them.
bool isTrusted(const Rect &workArea, Size root, std::span<const Rect> monitors, std::span<const X11Strut> struts);

// The monitor less what the trusted struts reserve of it, and less what a trusted work area
// keeps on the sides no strut explains (a panel that publishes no strut: fluxbox's toolbar).
// Struts that would leave nothing of the monitor together are all ignored there.
Rect visibleFrame(const Rect &monitor, Size root, std::span<const X11Strut> struts,
                  const std::optional<Rect> &workArea);

// Which monitors the window manager uses: those meeting the desktop it publishes
// (_NET_DESKTOP_GEOMETRY, from the root's top left) where that desktop is smaller than the root.
// xfwm4 sizes its desktop to the monitors it knows (those with an output) and paints nothing
// beyond. Every monitor where there is no such desktop, or where it would leave out the primary.
std::vector<bool> monitorsInUse(std::span<const Rect> monitors, std::size_t primary, Size root,
                                const std::optional<Size> &desktop);

} // namespace X11WorkArea

} // namespace Vorazar
