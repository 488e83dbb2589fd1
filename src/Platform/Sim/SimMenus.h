#pragma once

#include "Platform/Sim/SimElement.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace Vorazar {

class SimApplication;

struct SimMenuItemConfig {
    QString title;
    bool enabled = true;
    // "AXMenuItemMarkChar", such as "✓" for the window in front.
    std::optional<QString> markChar;
    std::optional<QString> subrole;
    // The keyboard equivalent: "AXMenuItemCmdVirtualKey" (a virtual key code), "AXMenuItemCmdChar"
    // and "AXMenuItemCmdModifiers" (1 Shift, 2 Option, 4 Control, 8 No Command).
    std::optional<int> virtualKey;
    std::optional<QString> character;
    std::optional<std::uint32_t> modifiers;
};

// An application's menu bar as accessibility shows it: the bar ("AXMenuBar", the application's
// "AXMenuBar"), its menu-bar items ("AXMenuBarItem", titled) each holding one menu ("AXMenu"),
// menu items ("AXMenuItem") and the submenus items open:
//
//     auto &bar = SimMenus::addMenuBar(app);
//     auto &window = SimMenus::addMenu(bar, "Window");
//     auto &item = SimMenus::addItem(window, {.title = "Report.txt"});
//     item.setAction("AXPress", [&] { ...; return Platform::AXError::success; });
//
// An item answers "AXPress" with success and does nothing until a test sets its action. An item
// owning a submenu (addSubmenu) lists it as its child; a disabled owner still opens it. Errors
// are scripted on the elements (failAttribute("AXEnabled", ...), an action fault on "AXPress"),
// and setStale() turns an item into an element its application no longer knows.
namespace SimMenus {

SimElement &addMenuBar(SimApplication &application);
// A menu-bar item with its empty menu; returns the menu.
SimElement &addMenu(SimElement &menuBar, const QString &title);
SimElement &addItem(SimElement &menu, SimMenuItemConfig config);
// The submenu an item opens.
SimElement &addSubmenu(SimElement &item);
// The menu-bar item that holds a menu added with addMenu().
SimElement &menuBarItem(SimElement &menu);

} // namespace SimMenus

} // namespace Vorazar
