#pragma once

#include "Features/Diagnostics/WindowTransitionReport.h"

#include <QString>

#include <optional>

namespace Vorazar {

// What the user is told when the window manager refused a placement: a window it does not let
// move (a tiled window, say), or a frame it did not take (a monitor it does not use). Nothing for
// a placement that did not fail, or failed for a reason of ours that has its own text.
std::optional<QString> windowPlacementRefusal(const WindowTransitionReport &report);

} // namespace Vorazar
