#pragma once

#include "Platform/Accessibility.h"
#include "Platform/AXValue.h"

#include <QList>
#include <QString>

#include <iosfwd>
#include <optional>

namespace Vorazar {

// The five attributes of one element of a menu tree, read together.
struct WindowMenuItemAttributes {
    QString role;
    QString title; // empty when the element has none
    bool isEnabled = true; // true when the element does not say
    std::optional<QString> markChar; // the check mark, when the item shows one
    Platform::AXElementList children;

    bool operator==(const WindowMenuItemAttributes &) const = default;

    // The record from one entry per batch attribute (role, title, enabled, mark, children).
    // Nothing unless there are five entries and the role reads as a string; title, enabled
    // and children take their default when unsupported or empty, and any other error or a
    // value of another kind gives nothing. A menu item with children but no title gives
    // nothing too.
    static std::optional<WindowMenuItemAttributes> parse(const QList<Platform::AXReadResult> &entries);
    // One slot of a batch read as (error, value): a slot holding an error gives that error
    // without value, an empty slot "no value", anything else success with the value.
    static Platform::AXReadResult batchRead(const Platform::AXValue &value);
};

// One titled menu item found in a menu walk.
struct WindowMenuItemSnapshot {
    QString title;
    // The child index at each level below the searched menu-bar item: its menu is [0], the
    // menu's items are [0, i], a submenu's items [0, i, 0, j].
    QList<int> path;
    bool isEnabled = true;
    std::optional<QString> markChar;
    // The item has children: it opens a submenu rather than running a command.
    bool opensSubmenu = false;

    bool operator==(const WindowMenuItemSnapshot &) const = default;
};

QString toString(const WindowMenuItemSnapshot &item);
void PrintTo(const WindowMenuItemSnapshot &item, std::ostream *os);

} // namespace Vorazar
