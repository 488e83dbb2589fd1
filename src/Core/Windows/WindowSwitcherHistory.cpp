/*
 * Keeps two bounded recency lists, one of processes and one of windows, and derives the switcher's
 * orders from them. Activations move an entry to the front of its list; the ordering methods are
 * const and return indices into the caller's items, which the header's templates turn back into
 * items. The application-aware order is built on top of the plain use order.
 */
#include "Core/Windows/WindowSwitcherHistory.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <limits>
#include <numeric>
#include <ostream>

namespace Vorazar {

namespace {

// The value is taken by copy, so it stays valid through removeAll even if the caller passed an
// element of the same list.
template <typename T>
void moveToFront(QList<T> &list, T value, qsizetype limit)
{
    list.removeAll(value);
    list.prepend(value);
    if (list.size() > limit)
        list.resize(limit);
}

} // namespace

void WindowSwitcherHistory::noteApplicationActivation(std::int32_t processIdentifier)
{
    moveToFront(applicationOrder, processIdentifier, applicationLimit);
}

void WindowSwitcherHistory::noteWindowActivation(std::optional<std::uint32_t> windowID)
{
    if (windowID)
        moveToFront(windowOrder, *windowID, windowLimit);
}

QList<qsizetype> WindowSwitcherHistory::orderedIndicesByUse(const QList<std::optional<std::uint32_t>> &windowIDs,
                                                            bool keepingFirst) const
{
    QList<qsizetype> indices(windowIDs.size());
    std::iota(indices.begin(), indices.end(), qsizetype(0));
    if (windowIDs.size() < 2 || windowOrder.isEmpty())
        return indices;

    QHash<std::uint32_t, qsizetype> rank;
    rank.reserve(windowOrder.size());
    // Filled from the oldest entry forward, because insert replaces an earlier value for the same
    // number.
    for (qsizetype i = windowOrder.size() - 1; i >= 0; --i)
        rank.insert(windowOrder[i], i); // the first position wins
    const auto rankOf = [&](qsizetype index) {
        if (const auto &id = windowIDs[index]) {
            if (const auto it = rank.constFind(*id); it != rank.constEnd())
                return *it;
        }
        // Windows without a number and windows not remembered share this last rank, so the stable
        // sort leaves them in their given order.
        return std::numeric_limits<qsizetype>::max();
    };
    // With history [30, 10] and windows [10, 20, 30] the result is [2, 0, 1], or [0, 2, 1] when
    // the first is kept. The early return above guarantees that there is a first item to skip.
    std::stable_sort(indices.begin() + (keepingFirst ? 1 : 0), indices.end(),
                     [&](qsizetype a, qsizetype b) { return rankOf(a) < rankOf(b); });
    return indices;
}

QList<qsizetype> WindowSwitcherHistory::orderedWindowIndices(const QList<std::int32_t> &processIdentifiers,
                                                             const QList<std::optional<std::uint32_t>> &windowIDs) const
{
    Q_ASSERT(processIdentifiers.size() == windowIDs.size());
    const QList<qsizetype> byUse = orderedIndicesByUse(windowIDs, true);
    if (byUse.size() < 2)
        return byUse;

    // The history may name processes that own none of these windows. Without this filter they
    // would reach the lookup in frontWindow below, which yields index 0 for an unknown process and
    // would list the first window again.
    QSet<std::int32_t> owners;
    for (const qsizetype index : byUse)
        owners.insert(processIdentifiers[index]);

    QList<std::int32_t> applications;
    QSet<std::int32_t> listed;
    const auto add = [&](std::int32_t pid) {
        if (!listed.contains(pid)) {
            listed.insert(pid);
            applications << pid;
        }
    };
    add(processIdentifiers[byUse.first()]);
    for (const std::int32_t pid : applicationOrder) {
        if (owners.contains(pid))
            add(pid);
    }
    // Owners missing from the history follow in use order, so each owner ends up in the list
    // exactly once.
    for (const qsizetype index : byUse)
        add(processIdentifiers[index]);

    // Each application's most recently used window, then everything else in use order.
    QHash<std::int32_t, qsizetype> frontWindow;
    for (const qsizetype index : byUse) {
        if (!frontWindow.contains(processIdentifiers[index]))
            frontWindow.insert(processIdentifiers[index], index);
    }
    // With owners [1, 1, 2], windows [10, 11, 20], application history [2, 1] and window history
    // [10, 11, 20], the result is [0, 2, 1]: window 20 leads its application and so comes before
    // 11, although 11 was used later.
    QList<qsizetype> ordered;
    ordered.reserve(byUse.size());
    QSet<qsizetype> taken;
    for (const std::int32_t pid : applications) {
        const qsizetype index = frontWindow.value(pid);
        ordered << index;
        taken.insert(index);
    }
    for (const qsizetype index : byUse) {
        if (!taken.contains(index))
            ordered << index;
    }
    return ordered;
}

void PrintTo(const WindowSwitcherHistory &history, std::ostream *os)
{
    *os << "applications [";
    for (qsizetype i = 0; i < history.applicationOrder.size(); ++i)
        *os << (i ? ", " : "") << history.applicationOrder[i];
    *os << "] windows [";
    for (qsizetype i = 0; i < history.windowOrder.size(); ++i)
        *os << (i ? ", " : "") << history.windowOrder[i];
    *os << "]";
}

} // namespace Vorazar
