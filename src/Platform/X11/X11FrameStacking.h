#pragma once

// Internal to the X11 backend: brings in xcb.

#include "Platform/X11/X11Connection.h"

#include <optional>
#include <span>
#include <vector>

namespace Vorazar {

// The clients of a stacking list reordered front to back as the server stacks the root's
// children that hold them (`topLevels[i]` holds `listed[i]`; `rootChildren` bottom to top): a
// window manager may leave its list unchanged when it raises a window. Clients that share a root
// child keep the listed order; those whose root child is unknown follow, in the listed order.
std::vector<xcb_window_t> x11OrderedByFrames(std::span<const xcb_window_t> listedFrontToBack,
                                             std::span<const std::optional<xcb_window_t>> topLevels,
                                             std::span<const xcb_window_t> rootChildren);

// x11OrderedByFrames with the root's children and each client's root child read from the server:
// one round trip for the root's children and one per level of frames between a client and the
// root (at most a few). The list as given when the root's children cannot be read.
std::vector<xcb_window_t> x11StackedAsTheServerShows(X11Connection &connection,
                                                     std::vector<xcb_window_t> listedFrontToBack);

} // namespace Vorazar
