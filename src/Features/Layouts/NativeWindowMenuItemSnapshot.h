#pragma once

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace Vorazar {

// One menu item as read from an application's accessibility tree.
struct NativeWindowMenuItemSnapshot {
    // The child index at every level from the menu bar down to the item; the menu elements
    // between an item and its items count as levels of their own.
    QList<int> path;
    QString role;
    std::optional<QString> subrole;
    QString title; // empty when the item has none
    bool isEnabled = false;
    std::optional<int> virtualKey;
    std::optional<QString> commandCharacter;
    // The accessibility menu-item modifier mask: 1 Shift, 2 Option, 4 Control, 8 No Command.
    std::optional<std::uint32_t> modifiers;
    bool hasChildren = false; // the item owns a submenu

    bool operator==(const NativeWindowMenuItemSnapshot &) const = default;
};

} // namespace Vorazar
