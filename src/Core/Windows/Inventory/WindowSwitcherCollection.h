#pragma once

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace Vorazar {

// Keeps the switcher's list and selection steady while it is refreshed.
namespace WindowSwitcherCollection {

// When preserving: the shown identifiers still listed, in their shown order, then the newly
// listed ones in listing order; otherwise the new listing. Repeats are dropped (first kept).
QList<QString> reconciledIDs(const QList<QString> &existing, const QList<QString> &current,
                             bool preservingExistingOrder);

// The preferred identifier's first position when it is listed; otherwise the previous index
// clamped to the list; 0 for an empty list.
qsizetype selectionIndex(const std::optional<QString> &preferredID, qsizetype previousIndex,
                         const QList<QString> &reconciledIDs);

// The item at the index moved to the front, the others in order. No index, one at or before
// the front, or one past the end leaves the list as it is.
template <typename Item>
QList<Item> movingFocusedElementFirst(QList<Item> items, std::optional<qsizetype> focusedIndex)
{
    if (!focusedIndex || *focusedIndex <= 0 || *focusedIndex >= items.size())
        return items;
    items.move(*focusedIndex, 0);
    return items;
}

// Where a backwards selection starts in a list ordered by WindowSwitcherHistory::orderedWindows:
// on the last window of the leading one-window-per-application run (the least recently used
// application's front window); on the last item when no application repeats or there are
// fewer than two applications; 0 for an empty list.
qsizetype reverseInitialSelectionIndex(const QList<std::int32_t> &processIdentifiers);

template <typename Item, typename ProcessIdentifier>
qsizetype reverseInitialSelectionIndex(const QList<Item> &items, ProcessIdentifier processIdentifier)
{
    QList<std::int32_t> owners;
    owners.reserve(items.size());
    for (const Item &item : items)
        owners << std::int32_t(processIdentifier(item));
    return reverseInitialSelectionIndex(owners);
}

} // namespace WindowSwitcherCollection

} // namespace Vorazar
