/*
 * Merges a refreshed listing into the shown one and works out which index to select. reconciledIDs
 * produces the list that selectionIndex then searches, while reverseInitialSelectionIndex works on
 * owner processes alone. All are pure functions.
 */
#include "Core/Windows/Inventory/WindowSwitcherCollection.h"

#include <QSet>

#include <algorithm>

namespace Vorazar::WindowSwitcherCollection {

QList<QString> reconciledIDs(const QList<QString> &existing, const QList<QString> &current,
                             bool preservingExistingOrder)
{
    QList<QString> result;
    QSet<QString> taken;
    const auto take = [&](const QString &id) {
        if (!taken.contains(id)) {
            taken.insert(id);
            result << id;
        }
    };
    if (preservingExistingOrder) {
        const QSet<QString> listed(current.cbegin(), current.cend());
        // Shown b, a, c against a listing of c, d, a: b is dropped, a and c keep their places, and
        // the loop below appends d.
        for (const QString &id : existing) {
            if (listed.contains(id))
                take(id);
        }
    }
    for (const QString &id : current)
        take(id);
    return result;
}

qsizetype selectionIndex(const std::optional<QString> &preferredID, qsizetype previousIndex,
                         const QList<QString> &reconciledIDs)
{
    // Must come before the clamp, whose upper bound would be -1 here, below its lower bound.
    if (reconciledIDs.isEmpty())
        return 0;
    if (preferredID) {
        if (const qsizetype index = reconciledIDs.indexOf(*preferredID); index >= 0)
            return index;
    }
    return std::clamp(previousIndex, qsizetype(0), reconciledIDs.size() - 1);
}

qsizetype reverseInitialSelectionIndex(const QList<std::int32_t> &processIdentifiers)
{
    if (processIdentifiers.isEmpty())
        return 0;
    const qsizetype last = processIdentifiers.size() - 1;
    const QSet<std::int32_t> distinct(processIdentifiers.cbegin(), processIdentifiers.cend());
    // With a single application the loop below would stop at its second window and return 0, so
    // this case is settled first.
    if (distinct.size() < 2)
        return last;
    QSet<std::int32_t> seen;
    for (qsizetype i = 0; i < processIdentifiers.size(); ++i) {
        // Owners 4, 7, 9, 4, 7 repeat first at index 3, so the answer is 2. A repeat cannot occur
        // at index 0, so the result is never negative.
        if (seen.contains(processIdentifiers[i]))
            return i - 1;
        seen.insert(processIdentifiers[i]);
    }
    return last;
}

} // namespace Vorazar::WindowSwitcherCollection
