#pragma once

#include "Features/Layouts/WindowAction.h"
#include "Features/SnapIsland/SnapIslandConfiguration.h"
#include "Features/SnapIsland/SnapIslandPresentation.h"
#include "Shared/Geometry.h"

#include <QList>

#include <optional>

namespace Vorazar {

// The island's static geometry, in the display's y-up space: from the panel's top edge down come
// the connector band (the notch height, 0 when floating), a 32 pt header, an 8 pt gap, the tile
// rows 6 pt apart and a 12 pt bottom margin. Rows are centred; tiles in a row are 6 pt apart.
namespace SnapIslandLayout {

// The default rows (7, 6 and 6 layouts) and the same 19 layouts flattened: the island set.
const QList<QList<WindowAction>> &actionRows();
const QList<WindowAction> &actions();

inline constexpr double headerHeight = 32;
inline constexpr double headerGap = 8;
inline constexpr double tileSpacing = 6;
inline constexpr double bottomMargin = 12;
inline constexpr double horizontalMargin = 14;
inline constexpr double hitSlop = 3; // half the tile spacing: gaps belong to the nearer tile

// The width of a row of `count` tiles of `cellWidth`.
double rowWidth(qsizetype count, double cellWidth);

Size preferredSize(const SnapIslandPresentation &presentation, const SnapIslandConfiguration &configuration);

// The tile at `row`, `column` (from 0, top row first) in a panel frame; the null rectangle when
// there is no such tile.
Rect cellFrame(qsizetype row, qsizetype column, const Rect &panel, const SnapIslandPresentation &presentation,
               const SnapIslandConfiguration &configuration);

// The layout under a point: the first tile, top row first and left to right, whose frame grown by
// 3 pt contains it (half-open). None outside the panel and in the header, connector and margins.
std::optional<WindowAction> action(Point point, const Rect &panel, const SnapIslandPresentation &presentation,
                                   const SnapIslandConfiguration &configuration);

} // namespace SnapIslandLayout

// The visible part of the island while it opens or closes.
namespace SnapIslandRevealGeometry {

// At progress 0 the notch itself (attached) or a bar 92 % wide and 8 pt high (floating); at 1 the
// whole rect. Centred on rect.midX and sharing rect's minY edge. Progress is clamped to 0...1; a
// progress that is not finite counts as 0.
Rect frame(const Rect &rect, const SnapIslandPresentation &presentation, double progress);

} // namespace SnapIslandRevealGeometry

// Reordering on the settings page.
namespace SnapIslandLayoutOrder {

// `action` moved so that it ends at `targetIndex`; the list unchanged when the action is absent,
// already there, or the index is outside 0..<count.
QList<WindowAction> moving(WindowAction action, qsizetype targetIndex, const QList<WindowAction> &list);

} // namespace SnapIslandLayoutOrder

// One layout removed on the settings page, kept so the removal can be undone while nothing else
// has changed.
struct SnapIslandLayoutRemoval {
    WindowAction action;
    SnapIslandConfiguration configurationAfterRemoval;
    QStringList originalLayoutNames;

    // None when the island shows one layout or fewer, or does not show `action`.
    static std::optional<SnapIslandLayoutRemoval> removing(WindowAction action,
                                                           const SnapIslandConfiguration &configuration);

    bool canUndo(const SnapIslandConfiguration &current) const;
    // `current` with the names exactly as stored before the removal; none unless canUndo.
    std::optional<SnapIslandConfiguration> restoring(const SnapIslandConfiguration &current) const;

    bool operator==(const SnapIslandLayoutRemoval &) const = default;
};

} // namespace Vorazar
