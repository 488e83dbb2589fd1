#pragma once

#include "Shared/Geometry.h"

#include <QList>

#include <optional>

namespace Vorazar {

// Which windows of one display a tiling takes. Pure functions over frames and flags: no system
// state, so the rules are tested without a window server.
namespace WindowTilingSelection {

// The positions, ascending, of the windows a tiling on the display takes, at most `limit` of
// them. `frames` is ordered front to back, so these are the frontmost eligible windows. A window
// qualifies when it is on the current Space and on the display: its flag in `isOnDisplay` when
// the caller gives the flags, else its frame's centre inside `display` (left and top edges
// inside, right and bottom edges outside). Empty when a flag list differs in length from
// `frames` or the limit is below 1.
QList<qsizetype> indices(const Rect &display, const QList<Rect> &frames, const QList<bool> &isOnCurrentSpace,
                         const std::optional<QList<bool>> &isOnDisplay, int limit);

} // namespace WindowTilingSelection

} // namespace Vorazar
