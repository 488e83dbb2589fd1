/*
 * Chooses which windows take part in a tiling, in what order, and which tile each one gets. Most
 * results are positions into the caller's lists, so callers can map them back to their own window
 * data. Ordering rests on one rule: a remembered order is reused when it names exactly the same
 * distinct windows, otherwise the incoming order stands. The functions keep no state of their own;
 * the remembered order lives in an optional that the caller passes in and gets back updated.
 * Mismatched or unusable input yields an empty result, no value or the unchanged input.
 */
#include "Core/Windows/Tiling/WindowTilingSelection.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <vector>

namespace Vorazar::WindowTilingSelection {

// Keeps input order and stops once the limit is reached, so earlier frames win. The flag lists are
// parallel to the frames, and a length mismatch gives an empty result rather than an out-of-range
// read. When display flags are supplied they replace the geometric test entirely.
QList<qsizetype> indices(const Rect &display, const QList<Rect> &frames, const QList<bool> &isOnCurrentSpace,
                         const std::optional<QList<bool>> &isOnDisplay, int limit)
{
    QList<qsizetype> selected;
    if (limit < 1 || isOnCurrentSpace.size() != frames.size() || (isOnDisplay && isOnDisplay->size() != frames.size()))
        return selected;
    for (qsizetype i = 0; i < frames.size() && selected.size() < limit; ++i) {
        if (!isOnCurrentSpace[i])
            continue;
        // A frame with a non-finite centre lies on no display.
        const bool onDisplay = isOnDisplay ? (*isOnDisplay)[i] : display.contains(frames[i].center());
        if (onDisplay)
            selected << i;
    }
    return selected;
}

// Shrinks the area once per held frame, each step working on what the previous one left, so the
// order of the held frames can affect the result. It gives no value once nothing remains.
std::optional<Rect> areaBeside(Rect area, const QList<Rect> &held)
{
    for (const Rect &frame : held) {
        const Rect over = area.intersection(frame);
        if (over.isEmpty())
            continue;
        // The strips to the left, right, top and bottom of the overlap, each spanning the full
        // area in the other direction. They overlap at the corners, which is harmless because just
        // one is kept. For an area of 1000 by 600 at the origin and a frame covering its left 300,
        // the right strip wins with 700 by 600.
        const Rect strips[] = {
            {area.minX(), area.minY(), over.minX() - area.minX(), area.height()},
            {over.maxX(), area.minY(), area.maxX() - over.maxX(), area.height()},
            {area.minX(), area.minY(), area.width(), over.minY() - area.minY()},
            {area.minX(), over.maxY(), area.width(), area.maxY() - over.maxY()},
        };
        // Equal sizes go to the earlier strip, so left is preferred, then right, then top. Empty
        // strips count as 0, which keeps two negative sides from multiplying into a positive size.
        area = *std::ranges::max_element(
            strips, {}, [](const Rect &strip) { return strip.isEmpty() ? 0 : strip.width() * strip.height(); });
        if (area.isEmpty())
            return std::nullopt;
    }
    return area;
}

} // namespace Vorazar::WindowTilingSelection

namespace Vorazar::WindowTilingSelection {

namespace {

bool isDistinct(const QList<std::uint32_t> &ids)
{
    return QSet<std::uint32_t>(ids.cbegin(), ids.cend()).size() == ids.size();
}

constexpr qsizetype maximumAssignedWindows = 8;

} // namespace

// Entries without an ID are skipped, but the returned positions still refer to the full input
// list.
QList<qsizetype> participantIndices(const QList<std::optional<std::uint32_t>> &windowIDs,
                                    const QSet<std::uint32_t> &restrictingTo)
{
    QList<qsizetype> result;
    for (qsizetype i = 0; i < windowIDs.size(); ++i) {
        if (windowIDs[i] && restrictingTo.contains(*windowIDs[i]))
            result << i;
    }
    return result;
}

// Returns positions into the current list, arranged in the previous order. With current 10, 20, 30
// and previous 30, 10, 20 the result is 2, 0, 1.
QList<qsizetype> stableIndices(const QList<std::uint32_t> &currentWindowIDs,
                               const std::optional<QList<std::uint32_t>> &previousWindowIDs)
{
    const QSet<std::uint32_t> current(currentWindowIDs.cbegin(), currentWindowIDs.cend());
    // Equal sets of distinct IDs guarantee that each lookup below finds a position and that no
    // window is dropped or repeated.
    const bool honoured = previousWindowIDs && isDistinct(currentWindowIDs) && isDistinct(*previousWindowIDs)
        && current == QSet<std::uint32_t>(previousWindowIDs->cbegin(), previousWindowIDs->cend());
    QList<qsizetype> result;
    if (honoured) {
        for (const auto id : *previousWindowIDs)
            result << currentWindowIDs.indexOf(id);
    } else {
        for (qsizetype i = 0; i < currentWindowIDs.size(); ++i)
            result << i;
    }
    return result;
}

QList<qsizetype> stableIndices(const QList<std::uint32_t> &currentWindowIDs, const Owners &currentOwners,
                               std::uint32_t displayID, const std::optional<Order> &previousOrder)
{
    std::optional<QList<std::uint32_t>> previous;
    // Owners are compared as well as IDs, so an ID now held by another process does not inherit
    // the old order.
    if (previousOrder && previousOrder->displayID == displayID && previousOrder->owners == currentOwners)
        previous = previousOrder->windowIDs;
    return stableIndices(currentWindowIDs, previous);
}

// All or nothing: a single window that is missing, added, duplicated or differently owned gives no
// value. At least two windows are required.
std::optional<QList<qsizetype>> retainedParticipantIndices(const QList<std::uint32_t> &expectedWindowIDs,
                                                           const Owners &expectedOwners,
                                                           const QList<std::optional<std::uint32_t>> &currentWindowIDs,
                                                           const Owners &currentOwners, const Owners &liveOwners,
                                                           const QSet<std::uint32_t> &onScreenWindowIDs,
                                                           const QSet<std::uint32_t> &matchingAccessibilityIDs)
{
    const QSet<std::uint32_t> expected(expectedWindowIDs.cbegin(), expectedWindowIDs.cend());
    if (expected.size() < 2 || !isDistinct(expectedWindowIDs))
        return std::nullopt;
    if (QSet<std::uint32_t>(expectedOwners.keyBegin(), expectedOwners.keyEnd()) != expected)
        return std::nullopt;
    if (std::any_of(expectedOwners.cbegin(), expectedOwners.cend(), [](std::int32_t owner) { return owner < 1; }))
        return std::nullopt;
    QList<std::uint32_t> current;
    for (const auto &id : currentWindowIDs) {
        if (!id)
            return std::nullopt;
        current << *id;
    }
    if (!isDistinct(current) || QSet<std::uint32_t>(current.cbegin(), current.cend()) != expected)
        return std::nullopt;
    // Extra on-screen windows are tolerated, since that set need only include the expected IDs,
    // while the accessibility IDs must match exactly.
    if (currentOwners != expectedOwners || matchingAccessibilityIDs != expected
        || !onScreenWindowIDs.contains(expected))
        return std::nullopt;
    for (const auto id : expected) {
        if (!liveOwners.contains(id) || liveOwners.value(id) != expectedOwners.value(id))
            return std::nullopt;
    }
    // The checks above already prove both lists distinct and equal as sets, so the expected order
    // is certain to be honoured here.
    return stableIndices(current, expectedWindowIDs);
}

// The remembered order is both input and output. It is cleared when the display or any window ID
// is unknown, because no order could then be matched later.
QList<WindowDescriptor> stableTilingWindows(const QList<WindowDescriptor> &windows,
                                            const std::optional<std::uint32_t> &displayID,
                                            const std::optional<QList<std::uint32_t>> &retainingWindowOrder,
                                            std::optional<Order> &tilingWindowOrder,
                                            std::optional<std::uint32_t> leadingWindowID)
{
    if (!displayID) {
        tilingWindowOrder.reset();
        return windows;
    }
    QList<std::uint32_t> ids;
    Owners owners;
    for (const auto &window : windows) {
        if (!window.windowID) {
            tilingWindowOrder.reset();
            return windows;
        }
        ids << *window.windowID;
        if (!owners.contains(*window.windowID))
            owners.insert(*window.windowID, window.processIdentifier);
    }
    // An explicit order takes precedence over the remembered one, even if it does not match and
    // the incoming order ends up being used.
    QList<qsizetype> order = retainingWindowOrder ? stableIndices(ids, retainingWindowOrder)
                                                  : stableIndices(ids, owners, *displayID, tilingWindowOrder);
    if (leadingWindowID) {
        const auto leading = std::find_if(order.begin(), order.end(),
                                          [&](qsizetype position) { return ids[position] == *leadingWindowID; });
        // Moves the leading window to the front while the others keep their relative order: A, B,
        // C led by C becomes C, A, B. The rotated order is what gets remembered below.
        if (leading != order.end())
            std::rotate(order.begin(), leading, std::next(leading));
    }
    QList<WindowDescriptor> arranged;
    QList<std::uint32_t> arrangedIDs;
    for (const auto position : order) {
        arranged << windows[position];
        arrangedIDs << ids[position];
    }
    tilingWindowOrder = Order{*displayID, arrangedIDs, owners};
    return arranged;
}

// Element i of the result is the tile for source i, chosen to minimise the total squared distance
// between centres. Unsuitable input returns the destinations in their given order.
QList<Rect> nearestDestinations(const QList<Rect> &sources, const QList<Rect> &destinations,
                                const std::optional<WindowTilingArrangement> &arrangement)
{
    const qsizetype n = destinations.size();
    if (sources.size() != n || n == 0 || n > maximumAssignedWindows)
        return destinations;
    const auto finiteCentre = [](const Rect &r) { return std::isfinite(r.midX()) && std::isfinite(r.midY()); };
    if (!std::all_of(sources.cbegin(), sources.cend(), finiteCentre)
        || !std::all_of(destinations.cbegin(), destinations.cend(), finiteCentre))
        return destinations;

    if (arrangement == WindowTilingArrangement::mainLeft || arrangement == WindowTilingArrangement::mainRight) {
        // The first window keeps the main area; the rest share the other tiles.
        QList<Rect> result{destinations.first()};
        // Passing no arrangement makes the recursive call search all remaining tiles instead of
        // fixing another main window.
        result << nearestDestinations(sources.mid(1), destinations.mid(1), std::nullopt);
        return result;
    }

    // Exact search over subsets of tiles: a state with m tiles taken has placed windows 0 ..< m.
    const std::size_t states = std::size_t(1) << n;
    std::vector<double> cost(states, std::numeric_limits<double>::infinity());
    std::vector<QList<qsizetype>> chosen(states);
    cost[0] = 0;
    // Adding a tile always gives a larger state number, so ascending order means each state's cost
    // is final when it is visited. With the limit of 8 windows there are at most 256 states.
    for (std::size_t state = 0; state < states; ++state) {
        if (!std::isfinite(cost[state]))
            continue;
        // The count of taken tiles is also the index of the next window: state 0b101 has placed
        // windows 0 and 1, so window 2 follows.
        const qsizetype window = std::popcount(state);
        if (window >= n)
            continue;
        for (qsizetype tile = 0; tile < n; ++tile) {
            const std::size_t bit = std::size_t(1) << tile;
            if (state & bit)
                continue;
            const double dx = sources[window].midX() - destinations[tile].midX();
            const double dy = sources[window].midY() - destinations[tile].midY();
            const double next = cost[state] + dx * dx + dy * dy;
            QList<qsizetype> list = chosen[state];
            list << tile;
            const std::size_t to = state | bit;
            // Equal costs go to the lexicographically smaller tile list, which keeps the outcome
            // deterministic.
            if (next < cost[to] || (next == cost[to] && list < chosen[to])) {
                cost[to] = next;
                chosen[to] = std::move(list);
            }
        }
    }
    const QList<qsizetype> &full = chosen[states - 1];
    // Finite centres can still be so far apart that the squared distance overflows to infinity.
    // Such a step is never recorded, so the full state may have no assignment.
    if (full.size() != n)
        return destinations;
    QList<Rect> result;
    for (const auto tile : full)
        result << destinations[tile];
    return result;
}

} // namespace Vorazar::WindowTilingSelection
