/*
 * Builds a simulated menu bar on a given application, so that code which looks up and presses
 * native window-tiling items has something to find. The constructor adds the menus in order and,
 * if asked, the tiling items; those that stand for a window action go through one helper that
 * registers a counting press handler and records the element under its action. Tests then read the
 * counters to see which item was pressed. The handlers point back to this object, so it must stay
 * at the same address and outlive any press.
 */
#pragma once

#include "Features/Layouts/WindowAction.h"
#include "Platform/AXNames.h"
#include "Platform/Sim/SimMenus.h"

#include <QHash>

namespace Vorazar::Testing {

// An application's menu bar as the system builds it: File, Edit, a Window menu with the native
// tiling items, and Help. Presses are counted per action.
struct NativeWindowMenus {
    // Accessibility menu modifiers treat 0 as Command alone, so leaving Command out takes a bit of
    // its own: 8 (no Command) + 4 (Control) = 12, and Shift adds 1 to make 13.
    static constexpr std::uint32_t control = 12; // Control, no Command
    static constexpr std::uint32_t controlShift = 13; // Control and Shift, no Command

    SimElement *bar = nullptr;
    SimElement *file = nullptr; // the menus
    SimElement *window = nullptr;
    SimElement *help = nullptr;
    // Stays null when the menus are built without tiling items.
    SimElement *tiling = nullptr; // the submenu of halves, quarters and arrangements
    // Holds ten entries when the tiling items are present: fill, center, four halves and four
    // quarters. Headings and arrangements have no action here and are left out.
    QHash<WindowAction, SimElement *> items;
    // An action that was never pressed has no entry, so read it with value(), which then gives 0.
    QHash<WindowAction, int> presses;

    // Presses answer `pressed` unless scripted.
    explicit NativeWindowMenus(SimApplication &application, bool withTilingItems = true)
    {
        bar = &SimMenus::addMenuBar(application);
        file = &SimMenus::addMenu(*bar, QStringLiteral("File"));
        SimMenus::addItem(*file, {.title = "Close", .virtualKey = 13, .character = "W", .modifiers = 0});
        SimMenus::addItem(SimMenus::addMenu(*bar, QStringLiteral("Edit")), {.title = "Copy"});
        window = &SimMenus::addMenu(*bar, QStringLiteral("Window"));
        SimMenus::addItem(*window, {.title = "Minimize", .virtualKey = 46, .character = "M", .modifiers = 0});
        if (withTilingItems)
            addTilingItems();
        help = &SimMenus::addMenu(*bar, QStringLiteral("Help"));
    }

    void addTilingItems()
    {
        item(*window, WindowAction::maximize,
             {.title = "Fill", .virtualKey = 3, .character = "F", .modifiers = control});
        item(*window, WindowAction::center,
             {.title = "Center", .virtualKey = 8, .character = "C", .modifiers = control});
        SimElement &owner = SimMenus::addItem(*window, {.title = "Move & Resize"});
        tiling = &SimMenus::addSubmenu(owner);
        // Disabled entries act as section headings, so a search through this submenu also meets
        // items that can't be pressed.
        SimMenus::addItem(*tiling, {.title = "Halves", .enabled = false});
        item(*tiling, WindowAction::leftHalf, {.title = "Left", .virtualKey = 123, .modifiers = control});
        item(*tiling, WindowAction::rightHalf, {.title = "Right", .virtualKey = 124, .modifiers = control});
        item(*tiling, WindowAction::topHalf, {.title = "Top", .virtualKey = 126, .modifiers = control});
        item(*tiling, WindowAction::bottomHalf, {.title = "Bottom", .virtualKey = 125, .modifiers = control});
        SimMenus::addItem(*tiling, {.title = "Quarters", .enabled = false});
        // The quarters carry no shortcut, so they can be told apart only by title.
        item(*tiling, WindowAction::topLeft, {.title = "Top Left"});
        item(*tiling, WindowAction::topRight, {.title = "Top Right"});
        item(*tiling, WindowAction::bottomLeft, {.title = "Bottom Left"});
        item(*tiling, WindowAction::bottomRight, {.title = "Bottom Right"});
        SimMenus::addItem(*tiling, {.title = "Arrange", .enabled = false});
        // The arrangements reuse the arrow keys of the halves and differ by Shift: key 123 with 12
        // is Left, with 13 it is Left & Right. A lookup that compared the key alone would confuse
        // them.
        SimMenus::addItem(*tiling, {.title = "Left & Right", .virtualKey = 123, .modifiers = controlShift});
        SimMenus::addItem(*tiling, {.title = "Right & Left", .virtualKey = 124, .modifiers = controlShift});
        SimMenus::addItem(*tiling, {.title = "Top & Bottom", .virtualKey = 126, .modifiers = controlShift});
        SimMenus::addItem(*tiling, {.title = "Bottom & Top", .virtualKey = 125, .modifiers = controlShift});
    }

    SimElement &item(SimElement &menu, WindowAction action, SimMenuItemConfig config)
    {
        SimElement &added = SimMenus::addItem(menu, std::move(config));
        // A press only counts and reports success; it moves no window, so a frame that changes in
        // a test was written by someone else.
        added.setAction(Platform::AXName::pressAction, [this, action] {
            ++presses[action];
            return Platform::AXError::success;
        });
        items.insert(action, &added);
        return added;
    }
};

} // namespace Vorazar::Testing
