#pragma once

#include <QList>

#include <cstdint>
#include <iosfwd>
#include <optional>

namespace Vorazar {

// Which applications and windows were used most recently, most recent first, and the orders
// the switcher's lists take from it. Kept by the window service for as long as it lives and
// never cleared; both lists are bounded.
struct WindowSwitcherHistory {
    static constexpr qsizetype applicationLimit = 64;
    static constexpr qsizetype windowLimit = 256;

    QList<std::int32_t> applicationOrder; // no duplicates, at most 64
    QList<std::uint32_t> windowOrder; // no duplicates, at most 256

    bool operator==(const WindowSwitcherHistory &) const = default;

    // Moves the process to the front, dropping the least recent beyond the limit.
    void noteApplicationActivation(std::int32_t processIdentifier);
    // The same for a window; no number changes nothing.
    void noteWindowActivation(std::optional<std::uint32_t> windowID);

    // Remembered windows first, most recent first, then the others in their given order. With
    // keepingFirst the first item stays where it is and only the rest is ordered. Fewer than two
    // items or an empty window history leave the items as they are.
    template <typename Item, typename WindowID>
    QList<Item> orderedByUse(const QList<Item> &items, WindowID windowID, bool keepingFirst) const
    {
        return pick(items, orderedIndicesByUse(windowIDs(items, windowID), keepingFirst));
    }

    // The switcher's all-applications order: the first item (after orderedByUse keeping it
    // first), then each other application's most recent window by application recency, then
    // every remaining window by window recency.
    template <typename Item, typename ProcessIdentifier, typename WindowID>
    QList<Item> orderedWindows(const QList<Item> &items, ProcessIdentifier processIdentifier, WindowID windowID) const
    {
        QList<std::int32_t> owners;
        owners.reserve(items.size());
        for (const Item &item : items)
            owners << std::int32_t(processIdentifier(item));
        return pick(items, orderedWindowIndices(owners, windowIDs(items, windowID)));
    }

    // The index forms of the two orders, over the items' window numbers (and owners).
    QList<qsizetype> orderedIndicesByUse(const QList<std::optional<std::uint32_t>> &windowIDs, bool keepingFirst) const;
    QList<qsizetype> orderedWindowIndices(const QList<std::int32_t> &processIdentifiers,
                                          const QList<std::optional<std::uint32_t>> &windowIDs) const;

private:
    template <typename Item, typename WindowID>
    static QList<std::optional<std::uint32_t>> windowIDs(const QList<Item> &items, WindowID windowID)
    {
        QList<std::optional<std::uint32_t>> ids;
        ids.reserve(items.size());
        for (const Item &item : items)
            ids << std::optional<std::uint32_t>(windowID(item));
        return ids;
    }

    template <typename Item>
    static QList<Item> pick(const QList<Item> &items, const QList<qsizetype> &indices)
    {
        QList<Item> picked;
        picked.reserve(indices.size());
        for (const qsizetype index : indices)
            picked << items[index];
        return picked;
    }
};

void PrintTo(const WindowSwitcherHistory &history, std::ostream *os);

} // namespace Vorazar
