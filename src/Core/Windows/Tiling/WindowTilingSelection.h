#pragma once

#include "Core/Windows/WindowDescriptor.h"
#include "Features/Layouts/WindowTilingArrangement.h"
#include "Shared/Geometry.h"

#include <QHash>
#include <QList>
#include <QSet>

#include <cstdint>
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

// What is left of `area` for a tiling beside the frames the window manager holds in place (its
// side tiles): for each held frame over the area, the widest of the strips of the area to its
// left, right, top and bottom. Nothing when no strip is left.
std::optional<Rect> areaBeside(Rect area, const QList<Rect> &held);

using Owners = QHash<std::uint32_t, std::int32_t>;

// The committed order of one tiling: its display, its windows first tile first, their owners.
struct Order {
    std::uint32_t displayID = 0;
    QList<std::uint32_t> windowIDs;
    Owners owners;

    bool operator==(const Order &) const = default;
};

// The positions, ascending, whose window ID is present and allowed.
QList<qsizetype> participantIndices(const QList<std::optional<std::uint32_t>> &windowIDs,
                                    const QSet<std::uint32_t> &restrictingTo);

// The current windows in the previous order when both lists are distinct and hold the same
// windows; otherwise the current (front-to-back) order.
QList<qsizetype> stableIndices(const QList<std::uint32_t> &currentWindowIDs,
                               const std::optional<QList<std::uint32_t>> &previousWindowIDs);
// The same against a committed order, honoured only for the same display and the same owners.
QList<qsizetype> stableIndices(const QList<std::uint32_t> &currentWindowIDs, const Owners &currentOwners,
                               std::uint32_t displayID, const std::optional<Order> &previousOrder);

// The current windows in the expected order, when they are exactly the expected group of at
// least two with the same owners, unchanged accessibility elements, on screen and listed with
// the same owners; otherwise nothing.
std::optional<QList<qsizetype>> retainedParticipantIndices(const QList<std::uint32_t> &expectedWindowIDs,
                                                           const Owners &expectedOwners,
                                                           const QList<std::optional<std::uint32_t>> &currentWindowIDs,
                                                           const Owners &currentOwners, const Owners &liveOwners,
                                                           const QSet<std::uint32_t> &onScreenWindowIDs,
                                                           const QSet<std::uint32_t> &matchingAccessibilityIDs);

// The windows in tiling order, recorded in tilingWindowOrder: a retried request keeps the order
// it was asked to retain, any other the stored order where it still applies. `leadingWindowID`,
// when among the windows, goes first and the others keep that order (the active window takes
// the main tile). Without a display or with a window without an ID the windows stay as they are
// and the stored order is cleared.
QList<WindowDescriptor> stableTilingWindows(const QList<WindowDescriptor> &windows,
                                            const std::optional<std::uint32_t> &displayID,
                                            const std::optional<QList<std::uint32_t>> &retainingWindowOrder,
                                            std::optional<Order> &tilingWindowOrder,
                                            std::optional<std::uint32_t> leadingWindowID = std::nullopt);

// The tiles rearranged so that entry i is the tile of window i: the assignment with the least
// total of squared centre distances (ties to the lexicographically smallest choice of tiles).
// The main area stays with the first window for mainLeft and mainRight. Unchanged for lists of
// different lengths, empty lists, more than 8 windows or a centre that is not finite.
QList<Rect> nearestDestinations(const QList<Rect> &sources, const QList<Rect> &destinations,
                                const std::optional<WindowTilingArrangement> &arrangement);

} // namespace WindowTilingSelection

} // namespace Vorazar
