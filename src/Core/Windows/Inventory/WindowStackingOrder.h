#pragma once

#include <QHash>
#include <QList>
#include <QSet>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <numeric>
#include <optional>

namespace Vorazar {

// Front-to-back order from the window server's list of on-screen window numbers.
namespace WindowStackingOrder {

// On-screen items in stacking order (all items of a number together, at the number's first
// occurrence), then every other item (off screen, minimized, on another Space) in input
// order. One item or an empty on-screen list leaves the items as they are.
template <typename Item, typename IdFunction>
QList<Item> frontToBack(const QList<Item> &items, IdFunction id, const QList<std::uint32_t> &onScreenFrontToBack)
{
    if (items.size() <= 1 || onScreenFrontToBack.isEmpty())
        return items;
    QHash<std::uint32_t, QList<qsizetype>> groups;
    for (qsizetype i = 0; i < items.size(); ++i)
        groups[std::uint32_t(id(items[i]))] << i;
    QList<Item> ordered;
    ordered.reserve(items.size());
    QSet<std::uint32_t> placed;
    for (std::uint32_t number : onScreenFrontToBack) {
        if (placed.contains(number))
            continue;
        placed.insert(number);
        for (qsizetype i : groups.value(number))
            ordered << items[i];
    }
    for (const Item &item : items)
        if (!placed.contains(std::uint32_t(id(item))))
            ordered << item;
    return ordered;
}

// Indices sorted stably by (rank, index); a missing key or one without a rank sorts after
// all ranked ones, in input order.
template <typename Key, typename Rank>
QList<qsizetype> indicesSortedByRank(const QList<std::optional<Key>> &ids, const QHash<Key, Rank> &rank)
{
    QList<qsizetype> indices(ids.size());
    std::iota(indices.begin(), indices.end(), qsizetype(0));
    const auto rankOf = [&](qsizetype i) -> qint64 {
        if (ids[i]) {
            if (const auto it = rank.constFind(*ids[i]); it != rank.constEnd())
                return qint64(*it);
        }
        return std::numeric_limits<qint64>::max();
    };
    std::stable_sort(indices.begin(), indices.end(), [&](qsizetype a, qsizetype b) { return rankOf(a) < rankOf(b); });
    return indices;
}

// The owners of on-screen windows (lists front to back, one entry per window), each once at
// its first occurrence, without the excluded process and only those allowed. Lists of
// different lengths, or an empty allowed set, give an empty list.
QList<std::int32_t> uniqueOnScreenProcessIdentifiers(const QList<std::int32_t> &frontToBack,
                                                     const QList<bool> &onScreen, std::optional<std::int32_t> excluding,
                                                     const QSet<std::int32_t> &allowed);

} // namespace WindowStackingOrder

} // namespace Vorazar
