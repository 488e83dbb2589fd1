/*
 * Builds an application's menu tree out of simulated accessibility elements. The add functions
 * each put an element under the one passed in and return a reference to go on from, so a tree is
 * built from the bar down.
 */
#include "Platform/Sim/SimMenus.h"

#include "Platform/AXNames.h"
#include "Platform/Sim/SimApplication.h"

namespace Vorazar::SimMenus {

namespace AXName = Platform::AXName;

SimElement &addMenuBar(SimApplication &application) { return application.addChild({.role = AXName::menuBarRole}); }

SimElement &addMenu(SimElement &menuBar, const QString &title)
{
    SimElement &item = menuBar.addChild({.role = AXName::menuBarItemRole, .title = title});
    return item.addChild({.role = AXName::menuRole});
}

SimElement &addItem(SimElement &menu, SimMenuItemConfig config)
{
    SimElement &item = menu.addChild({.role = AXName::menuItemRole, .subrole = config.subrole, .title = config.title});
    item.setAttribute(AXName::enabled, config.enabled);
    // An empty optional sets no attribute at all, which differs from a zero value: modifiers of 0
    // are still written.
    if (config.markChar)
        item.setAttribute(AXName::menuItemMarkChar, *config.markChar);
    if (config.virtualKey)
        item.setAttribute(AXName::menuItemCmdVirtualKey, std::int64_t(*config.virtualKey));
    if (config.character)
        item.setAttribute(AXName::menuItemCmdChar, *config.character);
    if (config.modifiers)
        item.setAttribute(AXName::menuItemCmdModifiers, std::int64_t(*config.modifiers));
    item.setAction(AXName::pressAction, [] { return Platform::AXError::success; });
    return item;
}

SimElement &addSubmenu(SimElement &item) { return item.addChild({.role = AXName::menuRole}); }

// Steps to the parent, which must exist. For a menu from addSubmenu() that is the owning menu
// item.
SimElement &menuBarItem(SimElement &menu) { return *menu.parent(); }

} // namespace Vorazar::SimMenus
