#pragma once

#include "Features/Layouts/NativeWindowLayoutCommand.h"
#include "Features/Layouts/NativeWindowMenuItemSnapshot.h"

#include <QList>

#include <map>

namespace Vorazar {

// Finds an application's own Window-menu tiling items in a flat list of its menu items. Titles
// are never compared, so every language resolves alike: the halves are the one submenu of
// Control-arrow items, fill (Control-F) and centre (Control-C) sit in the menu owning that
// submenu, and the four corners are the plain items between the halves and the group of
// arrangement items. Pure.
namespace NativeWindowMenuResolver {

using Path = QList<int>;

// The path of the item performing each command; unresolved commands are absent, and nothing
// at all resolves without the half items. `items` in the order of the walk that read them.
std::map<NativeWindowLayoutCommand, Path> pathsByCommand(const QList<NativeWindowMenuItemSnapshot> &items);

} // namespace NativeWindowMenuResolver

} // namespace Vorazar
