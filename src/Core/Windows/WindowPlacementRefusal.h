#pragma once

#include "Features/Diagnostics/WindowTransitionReport.h"

#include <QString>

#include <optional>

namespace Vorazar {

// What the user is told when the window manager refused a placement: a window it does not let
// move (a tiled window, say), or a frame it did not take (a monitor it does not use). Nothing for
// a placement that did not fail, or failed for a reason of ours that has its own text.
std::optional<QString> windowPlacementRefusal(const WindowTransitionReport &report);

// The refusal of a window the window manager holds in its side tile, with both ways the user
// frees it; a tiling names the window it left there.
QString heldInTileRefusal(const std::optional<QString> &tiledAroundTitle = std::nullopt);

} // namespace Vorazar
