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
// A tiling's note of a window it left where it stands because the window manager did not answer
// whether it holds the window in its side tile (a stopped window manager).
QString unansweredTileRefusal(const QString &title);

} // namespace Vorazar
