/*
 * Builds a new window order as a permutation of indices in two passes. The first pass maps each
 * application key to its earliest window, and the second emits the current window, then the
 * promoted windows, then the rest in their old order. Windows and priority entries meet in the
 * hash only because applicationKey() and SwitcherPriorityApp::id() normalise alike, so the two
 * must change together.
 */
#include "Features/WindowSwitcher/SwitcherPriorityPolicy.h"

#include <QHash>

namespace Vorazar::SwitcherPriorityPolicy {

namespace {

// An application key of a window: its bundle identifier trimmed and lowercased; none when it has
// none. A blank identifier counts as none, so it never matches a priority entry.
std::optional<QString> applicationKey(const SwitcherWindowKey &window)
{
    if (!window.bundleIdentifier)
        return std::nullopt;
    QString key = window.bundleIdentifier->trimmed().toLower();
    if (key.isEmpty())
        return std::nullopt;
    return key;
}

} // namespace

QList<qsizetype> orderedIndices(const QList<SwitcherWindowKey> &windows, const QList<SwitcherPriorityApp> &priorityApps)
{
    QList<qsizetype> order;
    order.reserve(windows.size());
    if (windows.size() < 2 || priorityApps.isEmpty()) {
        for (qsizetype i = 0; i < windows.size(); ++i)
            order.append(i);
        return order;
    }

    const SwitcherWindowKey &current = windows.first();
    const std::optional<QString> currentKey = applicationKey(current);

    QHash<QString, qsizetype> firstWindowOfApplication;
    for (qsizetype i = 1; i < windows.size(); ++i) {
        const SwitcherWindowKey &window = windows[i];
        // Skipped by process even when the identifiers differ or are absent; the key test below
        // covers a second process of the current application.
        if (window.processIdentifier == current.processIdentifier)
            continue;
        const std::optional<QString> key = applicationKey(window);
        if (!key || key == currentKey)
            continue;
        if (!firstWindowOfApplication.contains(*key))
            firstWindowOfApplication.insert(*key, i);
    }

    // For windows of applications A, B, A, C, B and priorities C, B the result is 0, 3, 1, 2, 4.
    QList<bool> taken(windows.size(), false);
    order.append(0);
    taken[0] = true;
    for (const auto &app : priorityApps) {
        const QString id = app.id();
        if (id.isEmpty())
            continue;
        const auto it = firstWindowOfApplication.constFind(id);
        // The taken test keeps a priority entry that appears twice from adding its window twice.
        if (it == firstWindowOfApplication.constEnd() || taken[*it])
            continue;
        order.append(*it);
        taken[*it] = true;
    }
    for (qsizetype i = 1; i < windows.size(); ++i) {
        if (!taken[i])
            order.append(i);
    }
    return order;
}

} // namespace Vorazar::SwitcherPriorityPolicy
