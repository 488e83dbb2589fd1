#pragma once

#include "Features/WindowSwitcher/SwitcherPriorityApp.h"

#include <QList>
#include <QString>

#include <optional>

namespace Vorazar {

// What the priority ordering needs to know of one switcher window.
struct SwitcherWindowKey {
    qint64 processIdentifier = 0;
    std::optional<QString> bundleIdentifier;
    bool operator==(const SwitcherWindowKey &) const = default;
};

// Moves the most recent window of each priority application forward, right behind the current
// window, in the user's order. The current application is never promoted.
namespace SwitcherPriorityPolicy {

// The new order as indices into `windows`.
QList<qsizetype> orderedIndices(const QList<SwitcherWindowKey> &windows,
                                const QList<SwitcherPriorityApp> &priorityApps);

// The same over any window type; `keyOf` maps a window to its SwitcherWindowKey.
template <typename Window, typename KeyOf>
QList<Window> orderedWindows(const QList<Window> &windows, const QList<SwitcherPriorityApp> &priorityApps, KeyOf keyOf)
{
    QList<SwitcherWindowKey> keys;
    keys.reserve(windows.size());
    for (const auto &window : windows)
        keys.append(keyOf(window));
    QList<Window> ordered;
    ordered.reserve(windows.size());
    for (const qsizetype index : orderedIndices(keys, priorityApps))
        ordered.append(windows[index]);
    return ordered;
}

} // namespace SwitcherPriorityPolicy

} // namespace Vorazar
